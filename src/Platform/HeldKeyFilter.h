#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::platform {

// Tells a held key's auto-repeat from the user's own presses and releases, from the
// X server's key events of one key (times in the server's milliseconds).
//
// With detectable auto-repeat a held key repeats as presses alone. Without it each
// repeat is a release and a press with one time stamp: a release is only believed
// once the next event (or a moment's quiet, `settle`) shows no press of its time.
class HeldKeyFilter {
public:
    enum class Edge { pressed, released };

    explicit HeldKeyFilter(bool detectableRepeat = true) : m_detectableRepeat(detectableRepeat) {}

    std::vector<Edge> press(std::uint32_t time);
    std::vector<Edge> release(std::uint32_t time);
    // A release still waiting for its repeat: true while one is.
    bool isSettling() const { return m_pendingRelease.has_value(); }
    // No repeat came: the pending release was the user's.
    std::vector<Edge> settle();
    void reset();

private:
    bool m_detectableRepeat;
    bool m_down = false;
    std::optional<std::uint32_t> m_pendingRelease;
};

} // namespace velmora::platform
