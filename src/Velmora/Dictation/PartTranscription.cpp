#include "PartTranscription.h"

namespace velmora {

PartTranscription::PartTranscription(std::unique_ptr<SpeechActivityMonitor> activity, PartRunner runner,
                                     std::shared_ptr<RunCancellation> cancellation, WhisperConfiguration configuration,
                                     std::function<std::optional<QString>()> vocabularyPrompt, QThreadPool& pool,
                                     SpeechPartPlanner::Limits limits)
    : m_queue(std::move(runner), std::move(cancellation), std::move(configuration), std::move(vocabularyPrompt), pool,
             qint64(limits.maximumPart.count()) * SpeechPartPlanner::sampleRate / 1000)
    , m_cutter(std::move(activity), limits,
               [this](std::vector<short> samples, bool heardSpeech, qint64 modelSamples) {
                   // A part that heard nothing is not worth a run of the model.
                   if (heardSpeech)
                       m_queue.add(std::move(samples), modelSamples, m_cutter.lastCut());
               })
{
    connect(&m_queue, &PartRunQueue::previewChanged, this, &PartTranscription::previewChanged);
}

PartTranscription::~PartTranscription() = default;

void PartTranscription::addSamples(const short* samples, size_t count)
{
    if (!m_finishing)
        m_cutter.addSamples(samples, count);
}

void PartTranscription::finish(const QString& recording, std::function<void(const TranscriptionResult&)> done)
{
    if (std::exchange(m_finishing, true))
        return;
    m_cutter.stop();
    m_queue.finish(recording, m_cutter.lastCut(), m_cutter.samplesHeard() - m_cutter.lastCut(),
                   m_cutter.modelSamplesAfterLastCut(), std::move(done));
}

void PartTranscription::stop()
{
    m_finishing = true;
    m_cutter.stop();
    m_queue.stop();
}

} // namespace velmora
