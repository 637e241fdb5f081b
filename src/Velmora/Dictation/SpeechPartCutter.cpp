#include "SpeechPartCutter.h"

namespace velmora {

SpeechPartCutter::SpeechPartCutter(std::unique_ptr<SpeechActivityMonitor> activity, SpeechPartPlanner::Limits limits,
                                   Cut cut)
    : m_activity(std::move(activity))
    , m_planner(limits)
    , m_cut(std::move(cut))
{
    if (!m_activity)
        return;
    m_following = true;
    // The monitor is ours: it calls back only while it lives, and it goes with this cutter or at stop().
    m_activity->start([this](const std::vector<SpeechActivityMonitor::Window>& windows) { activityArrived(windows); },
                      [this](const QString&) {
                          // Nothing more is cut; what is left runs at the stop.
                          m_following = false;
                          m_samples.clear();
                      });
}

SpeechPartCutter::~SpeechPartCutter() = default;

void SpeechPartCutter::stop()
{
    m_following = false;
    m_activity.reset();
    m_samples.clear();
}

void SpeechPartCutter::addSamples(const short* samples, size_t count)
{
    m_heard += qint64(count);
    if (!m_following)
        return;
    m_samples.insert(m_samples.end(), samples, samples + count);
    m_activity->hear(samples, count);
}

void SpeechPartCutter::activityArrived(const std::vector<SpeechActivityMonitor::Window>& windows)
{
    for (const auto& window : windows) {
        if (!m_following)
            return;
        if (auto part = m_planner.add(window.speechProbability, window.loudness))
            cutPart(*part);
    }
}

void SpeechPartCutter::cutPart(const SpeechPart& part)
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
    m_cut(std::move(samples), part.heardSpeech, part.modelSamples);
}

qint64 SpeechPartCutter::modelSamplesAfterLastCut() const
{
    const qint64 followed = m_planner.samplesSoFar();
    return m_planner.modelSamplesSoFar() + std::max<qint64>(0, m_heard - m_lastCut - followed);
}

} // namespace velmora
