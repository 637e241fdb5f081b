#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

class DictationController;

// The hot key held to talk: its press starts a dictation and its release stops
// that one. A press let go sooner than `shortPress` leaves the recording running,
// so a tap toggles as the plain combination does and one key serves both habits.
// A press while the key is already down (a desktop's repeat) is no new press.
class HoldToTalk {
public:
    static constexpr std::chrono::milliseconds defaultShortPress{300};

    explicit HoldToTalk(DictationController& dictation, std::function<qint64()> nowMs = {},
                        std::chrono::milliseconds shortPress = defaultShortPress);

    void pressed();
    void released();

private:
    struct Held {
        qint64 pressedAtMs;
        quint64 dictation;
    };

    DictationController& m_dictation;
    std::function<qint64()> m_now;
    std::chrono::milliseconds m_shortPress;
    std::optional<Held> m_held;
    bool m_down = false;
};

} // namespace velmora
