#pragma once

#include "PartTranscript.h"
#include "RecordingTranscriber.h"

#include "Engine/RunCancellation.h"
#include "Engine/WhisperConfiguration.h"
#include "Engine/WhisperOutput.h"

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
    // How much audio it holds, the recording's part included: below five seconds it gets no context.
    qint64 sampleCount = 0;
    // How much of it the model gets once whisper-cli's voice-activity step has shrunk the pauses.
    qint64 modelSamples = 0;
    std::optional<QString> prompt;
    WhisperConfiguration configuration;
    // Cut while the user speaks: run at the background priority, so the user's own work comes first.
    bool background = false;
    // Where it ends in the recording, for a part cut while the user speaks.
    qint64 end = 0;
};
// The text heard and the language it was heard in, or the failure.
using PartResult = std::variant<WhisperOutput, WhisperTranscriberError>;
// Blocks: runs off the main thread. The cancellation stops the tool. Any file it
// writes for the tool is its own to remove.
using PartRunner = std::function<PartResult(const PartRequest&, const std::shared_ptr<RunCancellation>&)>;

// whisper-cli with the shipped VAD model; a part's samples go to a private file
// beside the transcriber's output for the run, and a tail of less than a tenth
// of a second is nothing said.
PartRunner defaultPartRunner(std::shared_ptr<WhisperTranscriber> transcriber);

// Runs the parts of one recording one at a time, in order, each with the end of
// the text so far as context (none for less than five seconds of audio, which the
// model tends to fill with its prompt). With the language on "auto", the first part
// that says something fixes it for the rest: one detection, not one a part, and no
// paragraph in another language in the middle. Parts cut while a run is busy join into the
// one run waiting, so no backlog of runs builds up on a slow computer. At
// the finish everything not yet transcribed runs as one run after the running part;
// when that part fits in the same run, it is stopped and runs in it, so the user
// waits for one run at most.
// If a part fails, the finish transcribes the whole recording in one run instead,
// so nothing said is lost. Its runs stop with the dictation's cancellation, and
// nothing it started calls back once it is gone.
class PartRunQueue final : public QObject {
    Q_OBJECT
public:
    // Below this a part or tail gets the user's terms only, not the text so far.
    static constexpr qint64 shortestWithContext = 5 * 16000;

    // `mergeLimitSamples`: the running part is stopped at the finish to run again with the rest
    // only when all the model gets of them fits in this (one model window).
    PartRunQueue(PartRunner runner, std::shared_ptr<RunCancellation> dictation, WhisperConfiguration configuration,
                 std::function<std::optional<QString>()> vocabularyPrompt, QThreadPool& pool, qint64 mergeLimitSamples);
    ~PartRunQueue() override;

    // A part cut while the user speaks, how much of it the model gets, and where it ends in the recording.
    void add(std::vector<short> samples, qint64 modelSamples, qint64 end = 0);
    // The recording is complete, and `tailSamples` of it after `tailFrom` were never cut, of
    // which the model gets `tailModelSamples`: `done` gets the joined text as heard (the caller
    // corrects it) or the failure.
    void finish(const QString& recording, qint64 tailFrom, qint64 tailSamples, qint64 tailModelSamples,
                std::function<void(const TranscriptionResult&)> done);
    // The dictation ended: nothing more is run or reported.
    void stop();

    // A part failed: parts are no longer worth cutting, and the whole recording runs at the finish.
    bool hasFailed() const { return m_partFailed; }
    int waitingRuns() const { return int(m_queue.size()); }
    // The parts' text so far, for a preview while the user speaks.
    const QString& preview() const { return m_transcript.text(); }
    // How much of the recording, from its start, that text covers.
    qint64 heardThrough() const { return m_heardThrough; }
    // The language the parts are run in: on "auto", the first part that said something fixed it.
    const QString& language() const { return m_configuration.language; }

signals:
    void previewChanged();

private:
    void startNextRun();
    void runEnded(quint64 run, const std::optional<QString>& terms, bool wholeRecording, PartTranscript::Cut cut,
                  qint64 end, const PartResult& result);
    void report(const TranscriptionResult& result);

    PartRunner m_runner;
    std::shared_ptr<RunCancellation> m_dictation;
    WhisperConfiguration m_configuration;
    std::function<std::optional<QString>()> m_vocabularyPrompt;
    QThreadPool& m_pool;
    qint64 m_mergeLimit;
    PartTranscript m_transcript;

    std::deque<PartRequest> m_queue;
    bool m_running = false;
    // The running part: its own cancellation, its samples and its number.
    std::shared_ptr<RunCancellation> m_runningCancellation;
    std::vector<short> m_runningSamples;
    qint64 m_runningModelSamples = 0;
    quint64 m_runCount = 0;
    quint64 m_supersededRun = 0;
    bool m_partFailed = false;
    bool m_stopped = false;
    qint64 m_heardThrough = 0;
    QString m_finishedRecording;
    // Set by finish(): who gets the text.
    std::function<void(const TranscriptionResult&)> m_whenFinished;
};

} // namespace velmora
