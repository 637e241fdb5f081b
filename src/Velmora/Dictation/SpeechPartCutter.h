#pragma once

#include "SpeechPartPlanner.h"

#include "Engine/SpeechActivityMonitor.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Cuts a recording into parts while it is made: hands its samples to the speech
// activity monitor, keeps those after the last cut, and gives each part the
// planner cuts in a pause to `cut`. Main thread. Once the monitor fails or the
// cutter stops, nothing more is cut and the samples are let go.
class SpeechPartCutter {
public:
    // A part's samples, whether any speech was heard in them, and how many of them the model gets.
    using Cut = std::function<void(std::vector<short> samples, bool heardSpeech, qint64 modelSamples)>;

    SpeechPartCutter(std::unique_ptr<SpeechActivityMonitor> activity, SpeechPartPlanner::Limits limits, Cut cut);
    ~SpeechPartCutter();

    // Samples as the recorder wrote them.
    void addSamples(const short* samples, size_t count);
    void stop();

    // Every sample handed in, and where the ones not yet cut begin, both from the recording's start.
    qint64 samplesHeard() const { return m_heard; }
    qint64 lastCut() const { return m_lastCut; }
    // How much of what came after the last cut the model will get: the pauses the activity
    // monitor has heard shrink, the rest counts whole.
    qint64 modelSamplesAfterLastCut() const;

private:
    void activityArrived(const std::vector<SpeechActivityMonitor::Window>& windows);
    void cutPart(const SpeechPart& part);

    std::unique_ptr<SpeechActivityMonitor> m_activity;
    SpeechPartPlanner m_planner;
    Cut m_cut;
    bool m_following = false;
    std::vector<short> m_samples;
    qint64 m_samplesBegin = 0;
    qint64 m_heard = 0;
    qint64 m_lastCut = 0;
};

} // namespace velmora
