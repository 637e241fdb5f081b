#include "PartTranscription.h"

#include "Engine/WhisperTranscriber.h"
#include "Platform/Linux/SoundFile.h"
#include "Platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <QPointer>
#include <QThreadPool>

namespace velmora {

PartTranscription::PartTranscription(std::unique_ptr<SpeechActivityMonitor> activity, PartRunner run,
                                     std::shared_ptr<RunCancellation> cancellation, WhisperConfiguration configuration,
                                     std::function<std::optional<QString>()> vocabularyPrompt, QThreadPool& pool,
                                     SpeechPartPlanner::Limits limits)
    : m_activity(std::move(activity))
    , m_run(std::move(run))
    , m_cancellation(std::move(cancellation))
    , m_configuration(std::move(configuration))
    , m_vocabularyPrompt(std::move(vocabularyPrompt))
    , m_pool(pool)
    , m_limits(limits)
    , m_planner(limits)
{
    if (!m_activity)
        return;
    m_following = true;
    QPointer<PartTranscription> self(this);
    m_activity->start(
        [self](const std::vector<SpeechActivityMonitor::Window>& windows) {
            if (self)
                self->heard(windows);
        },
        [self](const QString&) {
            // Nothing more is cut; what is left runs at the stop.
            if (self) {
                self->m_following = false;
                self->m_samples.clear();
            }
        });
}

PartRunner defaultPartRunner(std::shared_ptr<WhisperTranscriber> transcriber)
{
    return [transcriber](const PartRequest& request, const std::shared_ptr<RunCancellation>& cancellation) -> SegmentResult {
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
            return QString();
        const QString file = QDir(transcriber->outputDirectory())
                                 .filePath(QStringLiteral("velmora-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                           + QStringLiteral(".wav"));
        SegmentResult result = platform::SoundFile::writeSpeech(file, samples.data(), samples.size())
                                   ? transcriber->transcribe(file, request.configuration, request.prompt, true, cancellation)
                                   : WhisperTranscriberError::startFailed(QStringLiteral("a part could not be written"));
        QFile::remove(file);
        return result;
    };
}

PartTranscription::~PartTranscription() = default;

void PartTranscription::stop()
{
    m_stopped = true;
    m_following = false;
    if (m_current)
        m_current->cancel();
    m_activity.reset();
    m_samples.clear();
    m_queue.clear();
}

void PartTranscription::hear(const short* samples, size_t count)
{
    if (m_done || m_stopped)
        return;
    m_heard += qint64(count);
    if (!m_following)
        return;
    m_samples.insert(m_samples.end(), samples, samples + count);
    m_activity->hear(samples, count);
}

void PartTranscription::heard(const std::vector<SpeechActivityMonitor::Window>& windows)
{
    for (const auto& window : windows) {
        if (m_done || m_stopped)
            return;
        if (auto part = m_planner.add(window.speechProbability, window.loudness))
            cut(*part);
    }
}

void PartTranscription::cut(const SpeechPart& part)
{
    const qint64 have = m_samplesBegin + qint64(m_samples.size());
    if (part.begin < m_samplesBegin || part.end > have)
        return; // the samples are gone (the monitor failed): the stop runs the rest
    const auto first = m_samples.begin() + (part.begin - m_samplesBegin);
    const auto last = m_samples.begin() + (part.end - m_samplesBegin);
    std::vector<short> samples(first, last);
    m_samples.erase(m_samples.begin(), last);
    m_samplesBegin = part.end;
    m_lastCut = part.end;
    if (!part.heardSpeech || m_partFailed)
        return;
    ++m_partsCut;
    PartRequest request;
    request.samples = std::move(samples);
    m_queue.push_back(std::move(request));
    runNext();
}

void PartTranscription::finish(const QString& recording, std::function<void(const SegmentResult&)> done)
{
    if (m_done || m_stopped)
        return;
    m_done = std::move(done);
    m_finishedRecording = recording;
    m_following = false;
    m_activity.reset();
    PartRequest tail;
    tail.recording = recording;
    tail.from = m_partFailed ? 0 : m_lastCut;
    if (!m_partFailed) {
        // What is not transcribed yet, if it fits in one part, is one run from now: sooner than
        // waiting for the running part and then the tail.
        qint64 left = m_heard - m_lastCut;
        if (m_running)
            left += qint64(m_currentSamples.size());
        for (const PartRequest& part : m_queue)
            left += qint64(part.samples.size());
        const qint64 limit = qint64(m_limits.maximumPart.count()) * SpeechPartPlanner::sampleRate / 1000;
        if ((m_running || !m_queue.empty()) && left <= limit) {
            if (m_running) {
                tail.samples = std::move(m_currentSamples);
                m_superseded = m_runs;
                m_current->cancel();
            }
            for (const PartRequest& part : m_queue)
                tail.samples.insert(tail.samples.end(), part.samples.begin(), part.samples.end());
            m_queue.clear();
        }
    }
    m_samples.clear();
    m_queue.push_back(std::move(tail));
    runNext();
}

void PartTranscription::runNext()
{
    if (m_running || m_queue.empty() || m_stopped)
        return;
    PartRequest request = std::move(m_queue.front());
    m_queue.pop_front();
    // The prompt is made now: the part before has its text by this time.
    const auto terms = m_vocabularyPrompt ? m_vocabularyPrompt() : std::nullopt;
    const bool wholeRecording = request.samples.empty() && request.from == 0;
    request.prompt = wholeRecording ? terms : m_transcript.promptFor(terms);
    request.configuration = m_configuration;
    m_running = true;
    m_currentSamples = request.samples;
    // Its own cancellation, so it can be stopped alone; the dictation's stops it too.
    m_current = std::make_shared<RunCancellation>();
    if (!m_cancellation->bind([own = m_current] { own->cancel(); }))
        m_current->cancel();
    const quint64 number = ++m_runs;
    QPointer<PartTranscription> self(this);
    const auto run = m_run;
    const auto own = m_current;
    m_pool.start([self, run, own, number, request = std::move(request), terms, wholeRecording] {
        SegmentResult result = own->isCancelled() ? SegmentResult(WhisperTranscriberError::cancelled())
                                                  : run(request, own);
        platform::postToMainThread([self, number, terms, wholeRecording, result = std::move(result)] {
            if (self)
                self->ran(number, terms, wholeRecording, result);
        });
    });
}

void PartTranscription::ran(quint64 run, const std::optional<QString>& terms, bool wholeRecording,
                            const SegmentResult& result)
{
    m_running = false;
    m_cancellation->unbind();
    m_current.reset();
    if (m_stopped)
        return;
    // Stopped at the stop to run with what came after it: its answer is not needed.
    if (run == m_superseded)
        return runNext();
    if (const auto* error = std::get_if<WhisperTranscriberError>(&result)) {
        if (wholeRecording || error->kind() == WhisperTranscriberError::Kind::cancelled)
            return report(result);
        // The parts cannot be trusted now: the whole recording runs once it is complete.
        m_partFailed = true;
        m_queue.clear();
        if (m_done) {
            PartRequest whole;
            whole.recording = m_finishedRecording;
            m_queue.push_back(std::move(whole));
            runNext();
        }
        return;
    }
    if (wholeRecording)
        m_transcript = PartTranscript();
    m_transcript.add(std::get<QString>(result), terms);
    if (!m_done) {
        ++m_partsTranscribed;
        emit previewChanged();
    }
    if (!m_queue.empty())
        return runNext();
    report(m_transcript.text());
}

void PartTranscription::report(const SegmentResult& result)
{
    if (!m_done)
        return;
    // Whoever hears it may end the dictation, and with it this object's work.
    const auto done = std::exchange(m_done, [](const SegmentResult&) {});
    m_stopped = true;
    done(result);
}

} // namespace velmora
