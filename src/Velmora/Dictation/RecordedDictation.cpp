#include "RecordedDictation.h"

#include "PartTranscription.h"
#include "RecordingKeeper.h"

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

RecordedDictation::RecordedDictation(quint64 number, DictationContext& context, WhisperConfiguration configuration,
                                     std::optional<KeptRecording> again)
    : DictationSession(number, context)
    , m_configuration(std::move(configuration))
    , m_again(std::move(again))
{
    if (m_again) {
        m_recording = m_again->audioPath;
        m_recordedAt = m_again->recordedAt;
        m_heardDelivered = m_again->heardDelivered;
        // The language the parts were heard in, where the setting leaves it open.
        if (m_configuration.language == WhisperConfiguration::autoLanguage && !m_again->language.isEmpty())
            m_configuration.language = m_again->language;
    }
}

RecordedDictation::~RecordedDictation()
{
    stopWork();
}

void RecordedDictation::stopWork()
{
    // Ending, not only going: a recording whose text is not in is kept, not removed with the files.
    if (hasEnded() && !std::exchange(m_handedOn, true))
        handOnRecording();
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
    if (m_again) {
        keepFile(m_recording);
        setPhase(Phase::transcribing);
        say(QStringLiteral("Transcribing..."));
        return transcribe(m_recording);
    }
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
    connect(m_parts.get(), &PartTranscription::previewChanged, this, &RecordedDictation::noteProgress);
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
    m_recording = std::get<QString>(result);
    keepFile(m_recording);
    if (cancelRequested()) {
        // Cancelled while the microphone opened: stop it, and the stop ends the dictation.
        setPhase(Phase::stopping);
        return stopRecorder();
    }
    recordingBegan(QStringLiteral("Recording..."));
    m_recordedAt = m_context.services.keeper ? m_context.services.keeper->now() : QDateTime::currentDateTime();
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
            m_letGo = true;
            cancelled();
            return end({QStringLiteral("Ready"), std::nullopt});
        }
        // What it holds so far is kept.
        m_reason = KeptRecording::Reason::failed;
        m_failure = error->description();
        microphoneFailed(*error);
        return end({QStringLiteral("Ready"), error->description()});
    }
    const QString file = std::get<QString>(result);
    if (cancelRequested()) {
        // The user threw it away before anything was transcribed.
        keepFile(file);
        m_letGo = true;
        cancelled();
        return end({QStringLiteral("Ready"), std::nullopt});
    }
    // The finished file is what the recording became.
    for (const QString& recorded : files())
        releaseFile(recorded);
    m_recording = file;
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
        if (m_again && m_again->heardThrough > 0 && m_context.services.runPart)
            return transcribeRest(*m_again);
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
    auto done = bind([this](const TranscriptionResult& result) { transcribed(result); });
    // The recording stays until the text is in: a failed run leaves it to try again.
    transcriptionPool().start([cancellation, recording, configuration = m_configuration, vocabulary, run, done] {
        // A cancel that came while the run waited for the pool: the tool never starts.
        TranscriptionResult result = cancellation->isCancelled()
                                         ? TranscriptionResult(WhisperTranscriberError::cancelled())
                                         : run(recording, configuration, vocabulary, cancellation);
        platform::postToMainThread([done, result = std::move(result)] { done(result); });
    });
}

void RecordedDictation::transcribeRest(const KeptRecording& kept)
{
    // The parts heard before are the context, as they would have been had it gone on.
    auto heard = std::make_shared<PartTranscript>();
    heard->add(kept.heardText, std::nullopt);
    const auto terms = VocabularyPrompt::make(m_context.vocabulary());
    PartRequest request;
    request.recording = kept.audioPath;
    request.from = kept.heardThrough;
    request.sampleCount = std::max<qint64>(0, qint64(kept.seconds * 16000) - kept.heardThrough);
    request.modelSamples = request.sampleCount;
    request.prompt = request.sampleCount < PartRunQueue::shortestWithContext ? terms : heard->promptFor(terms);
    request.configuration = m_configuration;
    const PartRunner run = m_context.services.runPart;
    const std::shared_ptr<RunCancellation> cancellation = this->cancellation();
    const bool delivered = kept.heardDelivered;
    auto done = bind([this](const TranscriptionResult& result) { transcribed(result); });
    transcriptionPool().start([cancellation, request, run, heard, terms, delivered, done] {
        const PartResult result = cancellation->isCancelled() ? PartResult(WhisperTranscriberError::cancelled())
                                                              : run(request, cancellation);
        TranscriptionResult text = WhisperTranscriberError::cancelled();
        if (const auto* error = std::get_if<WhisperTranscriberError>(&result)) {
            text = *error;
        } else {
            const QString before = heard->text();
            heard->add(std::get<WhisperOutput>(result).text, terms);
            // Only what is not in the transcript yet.
            text = delivered ? heard->text().mid(before.size()).trimmed() : heard->text();
        }
        platform::postToMainThread([done, text = std::move(text)] { done(text); });
    });
}

void RecordedDictation::transcribed(const TranscriptionResult& result)
{
    if (const auto* error = std::get_if<WhisperTranscriberError>(&result)) {
        log(QStringLiteral("transcriptionFailed"), std::nullopt, error->description());
        m_reason = KeptRecording::Reason::failed;
        m_failure = error->description();
        keepHeardText();
        transcriptionFailed(*error);
        const QString missing = m_heardDelivered ? QStringLiteral("\n") + keptRecording(m_reason).missing() : QString();
        return end({QStringLiteral("Ready"), error->description() + missing});
    }
    // Corrected with the list as it is now: a change that arrived during the run counts.
    m_corrections.clear();
    const QString text = VocabularyCorrector(m_context.vocabulary()).apply(std::get<QString>(result), &m_corrections);
    m_text = text;
    // Into the transcript on its way out of here: the recording may go with the dictation.
    m_letGo = true;
    setPhase(Phase::delivering);
    // A browser hears its text first: the delivery may end the dictation before it returns.
    textHandedOn(text);
    emit textReady(text);
}

bool RecordedDictation::cancelTranscription()
{
    if (phase() != Phase::transcribing)
        return false;
    // Ending it stops its run, queued or started; the recording stays to try again.
    m_reason = KeptRecording::Reason::canceled;
    keepHeardText();
    cancelled();
    end({QStringLiteral("Transcription canceled"), m_heardDelivered ? keptRecording(m_reason).missing() : QString()});
    return true;
}

HistoryEntry RecordedDictation::historyEntry() const
{
    HistoryEntry entry;
    entry.when = m_recordedAt;
    entry.seconds = m_again ? m_again->seconds : m_parts ? double(m_parts->samplesHeard()) / 16000 : elapsedSeconds();
    entry.mode = QStringLiteral("batch");
    entry.trigger = trigger();
    entry.text = m_text;
    entry.corrections = m_corrections;
    entry.model = QFileInfo(m_configuration.modelPath).fileName();
    entry.language = m_parts ? m_parts->language() : m_configuration.language;
    return entry;
}

QString RecordedDictation::handOverRecording()
{
    releaseFile(m_recording);
    return m_recording;
}

void RecordedDictation::keepHeardText()
{
    if (m_heardDelivered)
        return;
    const QString heard = m_parts ? m_parts->preview() : m_again ? m_again->heardText : QString();
    const QString text = VocabularyCorrector(m_context.vocabulary()).apply(heard).trimmed();
    if (text.isEmpty())
        return;
    m_heardDelivered = true;
    emit heardTextKept(text);
}

KeptRecording RecordedDictation::keptRecording(KeptRecording::Reason reason) const
{
    KeptRecording kept;
    kept.audioPath = m_recording;
    kept.recordedAt = m_recordedAt;
    kept.seconds = m_again ? m_again->seconds : elapsedSeconds();
    kept.reason = reason;
    kept.failure = reason == KeptRecording::Reason::failed ? m_failure : QString();
    kept.heardDelivered = m_heardDelivered;
    if (m_parts) {
        // What the recorder wrote, which the clock only approaches.
        kept.seconds = double(m_parts->samplesHeard()) / 16000;
        kept.heardText = m_parts->preview();
        kept.heardThrough = m_parts->heardThrough();
        if (m_parts->language() != WhisperConfiguration::autoLanguage)
            kept.language = m_parts->language();
    } else if (m_again) {
        kept.heardText = m_again->heardText;
        kept.heardThrough = m_again->heardThrough;
        kept.language = m_again->language;
    }
    return kept;
}

void RecordedDictation::handOnRecording()
{
    RecordingKeeper* keeper = m_context.services.keeper;
    if (m_letGo || m_recording.isEmpty() || !keeper)
        return;
    // Not removed with the files: the keeper holds it until it is transcribed or let go.
    releaseFile(m_recording);
    keeper->keep(keptRecording(m_reason));
}

void RecordedDictation::noteProgress()
{
    // What the parts heard survives a crash: only the rest runs again.
    RecordingKeeper* keeper = m_context.services.keeper;
    if (!keeper || !m_parts || m_recording.isEmpty() || m_parts->heardThrough() <= m_notedThrough)
        return;
    m_notedThrough = m_parts->heardThrough();
    KeptRecording progress = keptRecording(KeptRecording::Reason::interrupted);
    progress.keptAt = QDateTime(); // counted from when a later launch finds it
    keeper->note(progress);
}

} // namespace velmora
