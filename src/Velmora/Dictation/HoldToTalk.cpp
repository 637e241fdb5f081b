#include "HoldToTalk.h"

#include "DictationController.h"

#include <utility>

namespace velmora {

HoldToTalk::HoldToTalk(DictationController& dictation, std::function<qint64()> nowMs,
                       std::chrono::milliseconds shortPress)
    : m_dictation(dictation)
    , m_now(nowMs ? std::move(nowMs) : [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    })
    , m_shortPress(shortPress)
{
}

void HoldToTalk::pressed()
{
    // A press while the key is down is the desktop repeating it, not the user.
    if (std::exchange(m_down, true))
        return;
    m_dictation.setHotKeyHeld(true);
    // A press during a dictation is the combination's toggle: it stops what a tap
    // started, and a transcription ignores it. Its release then does nothing.
    m_held.reset();
    if (m_dictation.currentDictation()) {
        m_dictation.toggleRecording(DictationActivationSource::globalHotKey());
        return;
    }
    const qint64 now = m_now();
    m_dictation.startRecording(DictationActivationSource::hotKeyHoldStart());
    if (const auto started = m_dictation.currentDictation())
        m_held = Held{now, *started};
}

void HoldToTalk::released()
{
    if (std::exchange(m_down, false))
        m_dictation.setHotKeyHeld(false);
    const auto held = std::exchange(m_held, std::nullopt);
    if (!held)
        return;
    const qint64 duration = m_now() - held->pressedAtMs;
    if (duration < m_shortPress.count()) {
        m_dictation.noteActivation(QStringLiteral("recordingKept"), DictationActivationSource::hotKeyShortPress(duration));
        return;
    }
    m_dictation.stopDictation(held->dictation, DictationActivationSource::hotKeyHoldRelease(duration));
}

} // namespace velmora
