#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace velmora::platform {

// Whether the hot key a desktop service binds for us is held, as the service tells
// (press and release). Where the keyboard itself cannot be read (a portal on Wayland),
// the paste keys wait on it: a Ctrl the user lets go between our Ctrl and our V turns
// the paste into a typed "v". The hot key's other key often trails its release a little,
// so the keys also wait `settle` after it.
class ShortcutHold {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds settle{150};

    // The one the desktop's shortcut source and the paste keys share across threads.
    static ShortcutHold& shared();

    void pressed();
    void released(Clock::time_point now = Clock::now());
    // How long the keys should still wait: nothing while the hot key is held.
    [[nodiscard]] std::optional<std::chrono::milliseconds> waitBeforeKeys(Clock::time_point now = Clock::now()) const;
    // Sleeps on the calling (never the GUI) thread until the keys may go; false when the
    // hot key is still held once `patience` ran out.
    bool waitUntilFree(std::chrono::milliseconds patience) const;

private:
    mutable std::mutex m_lock;
    bool m_held = false;
    std::optional<Clock::time_point> m_releasedAt;
};

} // namespace velmora::platform
