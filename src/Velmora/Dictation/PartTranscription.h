#pragma once

#include "PartTranscript.h"
#include "SegmentProducer.h"
#include "SpeechPartPlanner.h"

#include "Engine/RunCancellation.h"
#include "Engine/SpeechActivityMonitor.h"
#include "Engine/WhisperConfiguration.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace velmora {

class WhisperTranscriber;

// One stretch of a recording for the speech model: its own samples, then, when
// a recording is named, that recording from `from` on (all of it: the whole
// recording, in one run as without parts).
struct PartRequest {
    std::vector<short> samples;
    QString recording;
    qint64 from = 0;
    std::optional<QString> prompt;
    WhisperConfiguration configuration;
};
// Blocks: runs off the main thread. The cancellation stops the tool. Any file it
// writes for the tool is its own to remove.
using PartRunner = std::function<SegmentResult(const PartRequest&, const std::shared_ptr<RunCancellation>&)>;

// whisper-cli with the shipped VAD model; a part's samples go to a private file
// beside the transcriber's output for the run, and a tail of less than a tenth
// of a second is nothing said.
PartRunner defaultPartRunner(std::shared_ptr<WhisperTranscriber> transcriber);

// Transcribes a recording while it is made: the parts the planner cuts in the
// user's pauses run one at a time, in order, each with the end of the text so
// far as context. At the stop only what came after the last cut is left; when
// that and the parts not yet transcribed fit in one part, they run as one (the
// part running then is stopped), so the user waits for one run at most. If a
// part fails, the stop transcribes the whole recording in one run instead, so
// nothing said is lost. Belongs to one dictation: its runs stop with that
// dictation's cancellation, and nothing it started calls back once it is gone.
class PartTranscription final : public QObject {
    Q_OBJECT
public:
    PartTranscription(std::unique_ptr<SpeechActivityMonitor> activity, PartRunner run,
                      std::shared_ptr<RunCancellation> cancellation, WhisperConfiguration configuration,
                      std::function<std::optional<QString>()> vocabularyPrompt, QThreadPool& pool,
                      SpeechPartPlanner::Limits limits = SpeechPartPlanner::Limits());
    ~PartTranscription() override;

    // Samples as the recorder wrote them, on the main thread.
    void hear(const short* samples, size_t count);
    // The recording is complete: what came after the last cut runs after the parts,
    // then `done` gets the joined text as heard (the caller corrects it) or the failure.
    void finish(const QString& recording, std::function<void(const SegmentResult&)> done);
    // The dictation ended: nothing more is followed, run or reported.
    void stop();

    // The parts' text so far, for a preview while the user speaks.
    const QString& preview() const { return m_transcript.text(); }
    int partsCut() const { return m_partsCut; }
    // Parts whose text has come back (empty or not) before the stop.
    int partsTranscribed() const { return m_partsTranscribed; }

signals:
    void previewChanged();

private:
    void heard(const std::vector<SpeechActivityMonitor::Window>& windows);
    void cut(const SpeechPart& part);
    void runNext();
    void ran(quint64 run, const std::optional<QString>& prompt, bool wholeRecording, const SegmentResult& result);
    void report(const SegmentResult& result);

    std::unique_ptr<SpeechActivityMonitor> m_activity;
    PartRunner m_run;
    std::shared_ptr<RunCancellation> m_cancellation;
    WhisperConfiguration m_configuration;
    std::function<std::optional<QString>()> m_vocabularyPrompt;
    QThreadPool& m_pool;
    SpeechPartPlanner::Limits m_limits;
    SpeechPartPlanner m_planner;
    PartTranscript m_transcript;

    QString m_finishedRecording;
    bool m_following = false;
    // The samples after the last cut, and where in the recording they begin.
    std::vector<short> m_samples;
    qint64 m_samplesBegin = 0;
    qint64 m_heard = 0;
    qint64 m_lastCut = 0;
    int m_partsCut = 0;
    int m_partsTranscribed = 0;

    std::deque<PartRequest> m_queue;
    bool m_running = false;
    // The running part: its own cancellation and samples, and its number.
    std::shared_ptr<RunCancellation> m_current;
    std::vector<short> m_currentSamples;
    quint64 m_runs = 0;
    quint64 m_superseded = 0;
    bool m_partFailed = false;
    bool m_stopped = false;
    std::function<void(const SegmentResult&)> m_done;
};

} // namespace velmora
