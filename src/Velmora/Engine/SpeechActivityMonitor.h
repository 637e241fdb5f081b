#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace velmora {

// Follows the speech activity of a recording as its samples are handed in,
// one analysis window (512 samples) at a time. Main thread.
class SpeechActivityMonitor {
public:
    struct Window {
        float speechProbability = 0;
        float loudness = 0;
    };
    using Heard = std::function<void(const std::vector<Window>&)>;
    // Why it stopped following, for the log: nothing is cut after that.
    using Failed = std::function<void(const QString& reason)>;

    virtual ~SpeechActivityMonitor() = default;
    // Calls back on the main thread, never after the monitor is gone.
    virtual void start(Heard heard, Failed failed) = 0;
    // 16 kHz mono signed 16-bit samples, in recording order.
    virtual void hear(const short* samples, size_t count) = 0;
};

} // namespace velmora
