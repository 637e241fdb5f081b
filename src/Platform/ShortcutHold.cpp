#include "ShortcutHold.h"

#include <algorithm>
#include <utility>
#include <thread>

namespace velmora::platform {

ShortcutHold& ShortcutHold::shared()
{
    static ShortcutHold hold;
    return hold;
}

void ShortcutHold::pressed()
{
    const std::lock_guard locker(m_lock);
    m_held = true;
}

void ShortcutHold::released(Clock::time_point now)
{
    const std::lock_guard locker(m_lock);
    if (std::exchange(m_held, false))
        m_releasedAt = now;
}

std::optional<std::chrono::milliseconds> ShortcutHold::waitBeforeKeys(Clock::time_point now) const
{
    const std::lock_guard locker(m_lock);
    if (m_held)
        return std::nullopt;
    if (!m_releasedAt)
        return std::chrono::milliseconds(0);
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_releasedAt);
    return std::clamp(settle - since, std::chrono::milliseconds(0), settle);
}

bool ShortcutHold::waitUntilFree(std::chrono::milliseconds patience) const
{
    const auto deadline = Clock::now() + patience;
    while (true) {
        const auto now = Clock::now();
        if (const auto wait = waitBeforeKeys(now)) {
            std::this_thread::sleep_for(*wait);
            return true;
        }
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace velmora::platform
