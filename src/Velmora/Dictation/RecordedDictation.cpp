#include "RecordedDictation.h"

#include "PartTranscription.h"

#include "Preferences/AppPreferences.h"
#include "Vocabulary/VocabularyCorrector.h"
#include "Vocabulary/VocabularyPrompt.h"

#include "Platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace velmora {

namespace {

const QString partFailedNote =
    QStringLiteral("(A part could not be transcribed; the whole recording will be when you stop.)");

QThreadPool& transcriptionPool()
{
    // One run at a time; its own pool, so the tool never waits behind other work.
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

RecordedDictation::RecordedDictation(quint64 number, DictationContext& context, WhisperConfiguration configuration)
    : DictationSession(number, context)
    , m_configuration(std::move(configuration))
{
}

RecordedDictation::~RecordedDictation()
{
    stopWork();
}

void RecordedDictation::stopWork()
{
    // Its runs stop now; it may be the caller, so it goes later.
    if (m_parts) {
        m_parts->stop();
        m_parts.release()->deleteLater();
    }
}

QString RecordedDictation::preview() const
{
    if (!m_parts)
        return QString();
    // Corrected as the final text will be, so what the user reads does not change at the stop.
    QString text = VocabularyCorrector(m_context.vocabulary()).apply(m_parts->preview());
    if (m_parts->hasFailed())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + partFailedNote;
    return text;
}

void RecordedDictation::start()
{
    say(QStringLiteral("Requesting microphone..."));
    // A tray application is never "activated": a change made on another computer is
    // looked for now, so it is in place by the stop.
    auto& services = m_context.services;
    if (services.refreshVocabulary)
        services.refreshVocabulary();
    const auto device = services.captureDevice ? services.captureDevice() : std::nullopt;
    services.recorder->startRecording(
        device, bind([this](const DictationRecorder::Result& result) { recorderStarted(result); }), startParts());
}

DictationRecorder::SampleTap RecordedDictation::startParts()
{
    auto& services = m_context.services;
    if (!m_context.preferences.transcribeWhileSpeaking() || !services.makeActivityMonitor || !services.runPart)
        return {};
    auto monitor = services.makeActivityMonitor();
    if (!monitor)
        return {};
    m_parts = std::make_unique<PartTranscription>(
        std::move(monitor), services.runPart, cancellation(), m_configuration,
        [vocabulary = m_context.vocabulary] { return VocabularyPrompt::make(vocabulary()); }, transcriptionPool(),
        services.partLimits);
    connect(m_parts.get(), &PartTranscription::previewChanged, this, &RecordedDictation::previewChanged);
    // The capture thread hands each stretch over; the parts live on the main thread.
    return [parts = QPointer<PartTranscription>(m_parts.get())](const short* samples, size_t count) {
        platform::postToMainThread([parts, copy = std::vector<short>(samples, samples + count)] {
            if (parts)
                parts->addSamples(copy.data(), copy.size());
        });
    };
}

void RecordedDictation::recorderStarted(const DictationRecorder::Result& result)
{
    if (const auto* error = std::get_if<AudioRecorderError>(&result)) {
        log(QStringLiteral("startFailed"), std::nullopt, error->description());
        microphoneFailed(*error);
        return end({QStringLiteral("Ready"), error->description()});
    }
    keepFile(std::get<QString>(result));
    if (cancelRequested()) {
        // Cancelled while the microphone opened: stop it, and the stop ends the dictation.
        setPhase(Phase::stopping);
        return stopRecorder();
    }
    recordingBegan(QStringLiteral("Recording..."));
    recording();
    if (auto stop = std::exchange(m_deferredStop, std::nullopt))
        this->stop(*stop);
}

void RecordedDictation::stop(const DictationActivationSource& source)
{
    if (phase() == Phase::starting) {
        if (!m_deferredStop)
            log(QStringLiteral("stopDeferred"), source, QStringLiteral("the microphone is still opening"));
        m_deferredStop = source;
        return;
    }
    if (phase() != Phase::recording)
        return;
    log(QStringLiteral("stopRequested"), source);
    setPhase(Phase::stopping);
    // The window in front now is where the text goes, if it is still in front then.
    if (pastesIntoWindow() && m_context.services.frontmost)
        m_target = m_context.services.frontmost();
    stopRecorder();
}

void RecordedDictation::stopRecorder()
{
    m_context.services.recorder->stopRecording(
        bind([this](const DictationRecorder::Result& result) { recorderStopped(result); }));
}

void RecordedDictation::recorderStopped(const DictationRecorder::Result& result)
{
    stopClock();
    if (const auto* error = std::get_if<AudioRecorderError>(&result)) {
        // The recorder has let go of the recording: nothing is left to stop, so the
        // dictation ends here rather than asking for a stop that cannot work.
        log(QStringLiteral("stopFailed"), std::nullopt, error->description());
        if (cancelRequested()) {
            cancelled();
            return end({QStringLiteral("Ready"), std::nullopt});
        }
        microphoneFailed(*error);
        return end({QStringLiteral("Ready"), error->description()});
    }
    const QString file = std::get<QString>(result);
    if (cancelRequested()) {
        keepFile(file);
        cancelled();
        return end({QStringLiteral("Ready"), std::nullopt});
    }
    // The finished file is what the recording became.
    for (const QString& recorded : files())
        releaseFile(recorded);
    keepFile(file);
    setPhase(Phase::transcribing);
    log(QStringLiteral("stopped"));
    m_context.play(DictationSound::stop);
    say(QStringLiteral("Transcribing..."));
    transcribe(file);
}

void RecordedDictation::transcribe(const QString& recording)
{
    auto& services = m_context.services;
    if (services.cancelWarmUp)
        services.cancelWarmUp();
    transcribing();
    log(QStringLiteral("transcriptionStarted"), std::nullopt, QFileInfo(recording).fileName());
    // The vocabulary read at launch, or when this recording started, may still be on
    // its way: the prompt waits for it, a little.
    auto begun = std::make_shared<bool>(false);
    const auto begin = bind([this, recording, begun] {
        if (std::exchange(*begun, true))
            return;
        if (!m_parts)
            return transcribeWhole(recording);
        // The parts cut so far run first, then what came after the last cut.
        m_parts->finish(recording, bind([this](const TranscriptionResult& result) { transcribed(result); }));
    });
    if (!services.whenVocabularyCurrent)
        return begin();
    services.whenVocabularyCurrent(this, begin);
    QTimer::singleShot(services.vocabularyWait, this, begin);
}

void RecordedDictation::transcribeWhole(const QString& recording)
{
    const QList<VocabularyEntry> vocabulary = m_context.vocabulary();
    const RecordingTranscriber run = m_context.services.transcribeRecording;
    const std::shared_ptr<RunCancellation> cancellation = this->cancellation();
    auto remove = m_context.services.removeFile;
    auto done = bind([this](const TranscriptionResult& result) { transcribed(result); });
    releaseFile(recording);
    transcriptionPool().start([cancellation, recording, configuration = m_configuration, vocabulary, run, remove, done] {
        // A cancel that came while the run waited for the pool: the tool never starts.
        TranscriptionResult result = cancellation->isCancelled()
                                         ? TranscriptionResult(WhisperTranscriberError::cancelled())
                                         : run(recording, configuration, vocabulary, cancellation);
        // The recording goes once its run has ended, whatever happened to its dictation.
        if (remove)
            remove(recording);
        platform::postToMainThread([done, result = std::move(result)] { done(result); });
    });
}

void RecordedDictation::transcribed(const TranscriptionResult& result)
{
    if (const auto* error = std::get_if<WhisperTranscriberError>(&result)) {
        log(QStringLiteral("transcriptionFailed"), std::nullopt, error->description());
        transcriptionFailed(*error);
        return end({QStringLiteral("Ready"), error->description()});
    }
    // Corrected with the list as it is now: a change that arrived during the run counts.
    const QString text = VocabularyCorrector(m_context.vocabulary()).apply(std::get<QString>(result));
    setPhase(Phase::delivering);
    // A browser hears its text first: the delivery may end the dictation before it returns.
    textHandedOn(text);
    emit textReady(text);
}

bool RecordedDictation::cancelTranscription()
{
    if (phase() != Phase::transcribing)
        return false;
    // Ending it stops its run, queued or started.
    cancelled();
    end({QStringLiteral("Transcription canceled"), QString()});
    return true;
}

} // namespace velmora
