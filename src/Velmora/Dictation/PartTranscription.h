#pragma once

#include "PartRunQueue.h"
#include "SpeechPartCutter.h"
#include "SpeechPartPlanner.h"

#include "Engine/SpeechActivityMonitor.h"

#include <QObject>

#include <memory>

namespace velmora {

// A recording transcribed while it is made: the cutter cuts it in the user's
// pauses and the queue runs the parts. Belongs to one dictation.
class PartTranscription final : public QObject {
    Q_OBJECT
public:
    PartTranscription(std::unique_ptr<SpeechActivityMonitor> activity, PartRunner runner,
                      std::shared_ptr<RunCancellation> cancellation, WhisperConfiguration configuration,
                      std::function<std::optional<QString>()> vocabularyPrompt, QThreadPool& pool,
                      SpeechPartPlanner::Limits limits = SpeechPartPlanner::Limits());
    ~PartTranscription() override;

    // Samples as the recorder wrote them, on the main thread.
    void addSamples(const short* samples, size_t count);
    // The recording is complete: what came after the last cut runs after the parts,
    // then `done` gets the joined text as heard (the caller corrects it) or the failure.
    void finish(const QString& recording, std::function<void(const TranscriptionResult&)> done);
    // The dictation ended: nothing more is followed, run or reported.
    void stop();

    const QString& preview() const { return m_queue.preview(); }
    // How much of the recording, from its start, the preview covers.
    qint64 heardThrough() const { return m_queue.heardThrough(); }
    const QString& language() const { return m_queue.language(); }
    // Samples of the recording followed so far.
    qint64 samplesHeard() const { return m_cutter.samplesHeard(); }
    // A part failed: the whole recording is transcribed at the stop instead.
    bool hasFailed() const { return m_queue.hasFailed(); }
    // Runs waiting behind the running one.
    int waitingRuns() const { return m_queue.waitingRuns(); }

signals:
    void previewChanged();

private:
    PartRunQueue m_queue;
    SpeechPartCutter m_cutter;
    bool m_finishing = false;
};

} // namespace velmora
