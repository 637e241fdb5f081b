#include "LiveDictation.h"

#include "DictationTranscript.h"

#include "Engine/TranscriptFormatter.h"
#include "Engine/WhisperStreamTranscriber.h"
#include "Vocabulary/VocabularyCorrector.h"

namespace velmora {

LiveDictation::LiveDictation(quint64 number, DictationContext& context, DictationTranscript& transcript,
                             WhisperConfiguration configuration)
    : DictationSession(number, context)
    , m_transcript(transcript)
    , m_configuration(std::move(configuration))
{
}

LiveDictation::~LiveDictation()
{
    stopWork();
}

void LiveDictation::stopWork()
{
    // The tool is killed and reaped now, so the next dictation's tool never finds it
    // running; the transcriber itself may be the caller, so it goes later.
    if (m_stream) {
        m_stream->abort();
        m_stream.release()->deleteLater();
    }
}

void LiveDictation::start()
{
    auto& services = m_context.services;
    say(QStringLiteral("Starting live transcription..."));
    const auto executable = services.streamExecutable ? services.streamExecutable() : std::nullopt;
    if (!executable || !services.makeStream)
        return end({QStringLiteral("Ready"), QStringLiteral("whisper-stream not found in app bundle.")});
    m_stream = services.makeStream();
    const auto device = services.captureDeviceIndex ? services.captureDeviceIndex(*executable) : std::nullopt;
    m_stream->start(*executable, m_configuration.modelPath, m_configuration.language, device);
    if (const auto error = m_stream->errorMessage())
        return end({QStringLiteral("Ready"), *error});
    if (services.cancelWarmUp)
        services.cancelWarmUp();
    recordingBegan(QStringLiteral("Live transcribing..."));
    m_base = m_transcript.text();
    if (services.refreshVocabulary)
        services.refreshVocabulary();
    // Taken now: vocabulary changes apply to the next dictation.
    m_corrector = std::make_unique<VocabularyCorrector>(m_context.vocabulary());
    connect(m_stream.get(), &WhisperStreamTranscriber::liveTextChanged, this, bind([this] { show(); }));
    connect(&m_transcript, &DictationTranscript::edited, this, bind([this](const QString& text) { userEdited(text); }));
    // The tool ended on its own (it crashed, or lost its microphone): what it heard is
    // kept and why it ended shows, as at a stop. Queued, so its exit has been judged.
    connect(m_stream.get(), &WhisperStreamTranscriber::isRunningChanged, this, bind([this] {
                if (phase() == Phase::recording && !m_stream->isRunning()) {
                    log(QStringLiteral("liveToolEnded"), std::nullopt, m_stream->errorMessage().value_or(QString()));
                    stopListening();
                }
            }),
            Qt::QueuedConnection);
}

QString LiveDictation::withLive(const QString& live) const
{
    if (m_inBase.isEmpty())
        return TranscriptFormatter::appending(m_base, m_corrector->apply(live));
    // After the user's edit only what the tool said since is new; where it changed its
    // mind about words the edit already holds, what the user kept stands.
    const QString heard = live.trimmed();
    if (!heard.startsWith(m_inBase))
        return m_base;
    return m_base + m_corrector->apply(heard.mid(m_inBase.size()));
}

void LiveDictation::show()
{
    const QString live = m_stream->liveText();
    if (phase() != Phase::recording || live.isEmpty())
        return;
    m_transcript.setText(withLive(live));
}

void LiveDictation::userEdited(const QString& text)
{
    if (phase() != Phase::recording && phase() != Phase::transcribing)
        return;
    m_base = text;
    m_inBase = m_stream ? m_stream->liveText().trimmed() : QString();
}

void LiveDictation::stop(const DictationActivationSource& source)
{
    if (phase() != Phase::recording)
        return;
    log(QStringLiteral("stopRequested"), source);
    stopListening();
}

void LiveDictation::stopListening()
{
    setPhase(Phase::transcribing);
    stopClock();
    log(QStringLiteral("stopped"));
    m_context.play(DictationSound::stop);
    say(QStringLiteral("Finishing live transcription..."));
    m_stream->stop(bind([this] { finish(); }));
}

bool LiveDictation::cancelTranscription()
{
    if (phase() != Phase::transcribing)
        return false;
    end({QStringLiteral("Transcription canceled"), QString()});
    return true;
}

void LiveDictation::finish()
{
    const QString harvested = m_stream->harvestTranscript();
    if (!harvested.isEmpty())
        m_transcript.setText(withLive(harvested));
    const auto error = m_stream->errorMessage();
    setPhase(Phase::delivering);
    emit finished(error);
}

} // namespace velmora
