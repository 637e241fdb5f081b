#include "PartRunQueue.h"

#include "SpeechPartPlanner.h"

#include "Engine/WhisperTranscriber.h"
#include "Platform/Linux/AnonymousFile.h"
#include "Platform/Linux/SoundFile.h"
#include "Platform/MainThread.h"

#include <QPointer>
#include <QThreadPool>

#include <numeric>

namespace velmora {

PartRunner defaultPartRunner(std::shared_ptr<WhisperTranscriber> transcriber)
{
    return [transcriber](const PartRequest& request, const std::shared_ptr<RunCancellation>& cancellation) -> PartResult {
        if (request.samples.empty() && request.from == 0)
            return transcriber->transcribe(request.recording, request.configuration, request.prompt, true, cancellation);
        std::vector<short> samples = request.samples;
        if (!request.recording.isEmpty()) {
            auto decoded = platform::SoundFile::decode(request.recording, request.from);
            if (!decoded)
                return WhisperTranscriberError::startFailed(QStringLiteral("the recording could not be read"));
            samples.insert(samples.end(), decoded->samples.begin(), decoded->samples.end());
        }
        if (samples.size() < size_t(SpeechPartPlanner::sampleRate / 10))
            return WhisperOutput();
        // Made in memory and handed to the tool as it is: no name in any folder to be swapped or read.
        auto part = platform::AnonymousFile::create(QStringLiteral("velmora-part"));
        if (const auto* error = std::get_if<platform::SystemError>(&part))
            return WhisperTranscriberError::startFailed(QStringLiteral("a part could not be written: ") + error->description());
        const auto& file = std::get<platform::AnonymousFile>(part);
        if (!platform::SoundFile::writeSpeech(file.path(), samples.data(), samples.size()))
            return WhisperTranscriberError::startFailed(QStringLiteral("a part could not be written"));
        return transcriber->transcribe(file.descriptor(), request.configuration, request.prompt, true, cancellation,
                                       request.background);
    };
}

PartRunQueue::PartRunQueue(PartRunner runner, std::shared_ptr<RunCancellation> dictation, WhisperConfiguration configuration,
                           std::function<std::optional<QString>()> vocabularyPrompt, QThreadPool& pool,
                           qint64 mergeLimitSamples)
    : m_runner(std::move(runner))
    , m_dictation(std::move(dictation))
    , m_configuration(std::move(configuration))
    , m_vocabularyPrompt(std::move(vocabularyPrompt))
    , m_pool(pool)
    , m_mergeLimit(mergeLimitSamples)
{
}

PartRunQueue::~PartRunQueue()
{
    stop();
}

void PartRunQueue::stop()
{
    m_stopped = true;
    if (m_runningCancellation)
        m_runningCancellation->cancel();
    m_queue.clear();
}

void PartRunQueue::add(std::vector<short> samples, qint64 modelSamples, qint64 end)
{
    if (m_stopped || m_whenFinished || m_partFailed)
        return;
    // A run is busy: this part joins the one waiting, however long that grows. On a computer slower
    // than speech one run of several windows then takes the backlog, and whisper-cli carries its
    // own context from window to window; a queue of runs would only grow.
    if (!m_queue.empty()) {
        PartRequest& waiting = m_queue.back();
        waiting.samples.insert(waiting.samples.end(), samples.begin(), samples.end());
        waiting.sampleCount = qint64(waiting.samples.size());
        waiting.modelSamples += modelSamples;
        waiting.end = end;
        return;
    }
    PartRequest request;
    request.samples = std::move(samples);
    request.sampleCount = qint64(request.samples.size());
    request.modelSamples = modelSamples;
    request.background = true;
    request.end = end;
    m_queue.push_back(std::move(request));
    startNextRun();
}

void PartRunQueue::finish(const QString& recording, qint64 tailFrom, qint64 tailSamples, qint64 tailModelSamples,
                          std::function<void(const TranscriptionResult&)> done)
{
    if (m_stopped || m_whenFinished)
        return;
    m_whenFinished = std::move(done);
    m_finishedRecording = recording;
    PartRequest tail;
    tail.recording = recording;
    tail.from = m_partFailed ? 0 : tailFrom;
    if (!m_partFailed) {
        // Everything not transcribed yet is one run: each run pays for loading the model and whole
        // windows, so a backlog of parts would keep the user waiting for each of them in turn.
        // Counted as the model gets it: a dictation a little longer than a window, with its
        // pauses, is often one window to the model, and then one run of it all is sooner.
        const qint64 waitingModelSamples = std::accumulate(
            m_queue.begin(), m_queue.end(), qint64(0),
            [](qint64 sum, const PartRequest& part) { return sum + part.modelSamples; });
        const bool runningFits
            = m_running && m_runningModelSamples + tailModelSamples + waitingModelSamples <= m_mergeLimit;
        if (runningFits) {
            // Sooner than waiting for the running part and then the rest.
            tail.samples = std::move(m_runningSamples);
            m_supersededRun = m_runCount;
            m_runningCancellation->cancel();
        }
        for (const PartRequest& part : m_queue)
            tail.samples.insert(tail.samples.end(), part.samples.begin(), part.samples.end());
        m_queue.clear();
        tail.sampleCount = qint64(tail.samples.size()) + tailSamples;
        tail.modelSamples = (runningFits ? m_runningModelSamples : 0) + waitingModelSamples + tailModelSamples;
    }
    m_queue.push_back(std::move(tail));
    startNextRun();
}

void PartRunQueue::startNextRun()
{
    if (m_running || m_queue.empty() || m_stopped)
        return;
    PartRequest request = std::move(m_queue.front());
    m_queue.pop_front();
    // The prompt is made now: the part before has its text by this time.
    const auto terms = m_vocabularyPrompt ? m_vocabularyPrompt() : std::nullopt;
    const bool wholeRecording = request.samples.empty() && request.from == 0;
    // A short stretch gets the terms alone: with the text before it, the model tends to repeat it.
    request.prompt = wholeRecording || request.sampleCount < shortestWithContext ? terms : m_transcript.promptFor(terms);
    request.configuration = m_configuration;
    m_running = true;
    m_runningSamples = request.samples;
    m_runningModelSamples = request.modelSamples;
    // Its own cancellation, so it can be stopped alone; the dictation's stops it too.
    m_runningCancellation = std::make_shared<RunCancellation>();
    if (!m_dictation->bind([own = m_runningCancellation] { own->cancel(); }))
        m_runningCancellation->cancel();
    const quint64 number = ++m_runCount;
    QPointer<PartRunQueue> self(this);
    const auto cut = request.background ? PartTranscript::Cut::whileSpeaking : PartTranscript::Cut::atTheStop;
    const qint64 end = request.end;
    m_pool.start([self, runner = m_runner, own = m_runningCancellation, number, request = std::move(request), terms,
                  wholeRecording, cut, end] {
        PartResult result = own->isCancelled() ? PartResult(WhisperTranscriberError::cancelled()) : runner(request, own);
        platform::postToMainThread([self, number, terms, wholeRecording, cut, end, result = std::move(result)] {
            if (self)
                self->runEnded(number, terms, wholeRecording, cut, end, result);
        });
    });
}

void PartRunQueue::runEnded(quint64 run, const std::optional<QString>& terms, bool wholeRecording,
                            PartTranscript::Cut cut, qint64 end, const PartResult& result)
{
    m_running = false;
    m_dictation->unbind();
    m_runningCancellation.reset();
    if (m_stopped)
        return;
    // Stopped at the finish to run with what came after it: its answer is not needed.
    if (run == m_supersededRun)
        return startNextRun();
    if (const auto* error = std::get_if<WhisperTranscriberError>(&result)) {
        if (wholeRecording || error->kind() == WhisperTranscriberError::Kind::cancelled)
            return report(*error);
        // The parts cannot be trusted now: the whole recording runs once it is complete.
        m_partFailed = true;
        m_queue.clear();
        if (m_whenFinished) {
            PartRequest whole;
            whole.recording = m_finishedRecording;
            m_queue.push_back(std::move(whole));
            startNextRun();
        } else {
            emit previewChanged(); // it says so
        }
        return;
    }
    const WhisperOutput& heard = std::get<WhisperOutput>(result);
    if (wholeRecording)
        m_transcript = PartTranscript();
    const QString before = m_transcript.text();
    m_transcript.add(heard.text, terms, cut);
    if (end > 0)
        m_heardThrough = end;
    // Only a part that said something has a language worth keeping: noise is heard as any.
    if (m_configuration.language == WhisperConfiguration::autoLanguage && !heard.language.isEmpty()
        && heard.language != WhisperConfiguration::autoLanguage && m_transcript.text() != before)
        m_configuration.language = heard.language;
    if (!m_whenFinished)
        emit previewChanged();
    if (!m_queue.empty())
        return startNextRun();
    report(m_transcript.text());
}

void PartRunQueue::report(const TranscriptionResult& result)
{
    if (!m_whenFinished)
        return;
    // Whoever hears it may end the dictation, and with it this object's work.
    const auto done = std::exchange(m_whenFinished, [](const TranscriptionResult&) {});
    m_stopped = true;
    done(result);
}

} // namespace velmora
