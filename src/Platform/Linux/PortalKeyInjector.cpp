#include "PortalKeyInjector.h"

#include "PortalRemoteDesktop.h"

#include "Platform/LogCategories.h"

#include <QElapsedTimer>
#include <thread>


namespace velmora::platform {
PortalKeyInjector::PortalKeyInjector(PortalRemoteDesktop* session, const ShortcutHold& hotKey)
    : m_session(session)
    , m_hotKey(hotKey)
{
}

bool PortalKeyInjector::canPost()
{
    // The desktop is asked when a paste needs it; until then nothing says it would refuse.
    return m_session != nullptr;
}

std::optional<KeyInjectionError> PortalKeyInjector::paste(PasteChord chord, std::chrono::milliseconds patience,
                                                          const PasteGate& beforeKeys)
{
    // The desktop's keyboard state is shared with the user's: a hot key let go while our
    // chord is on its way would drop our Ctrl with it.
    if (!m_hotKey.waitBeforeKeys())
        qCInfo(logging::hotKey) << "the paste keys wait until the hot key is let go";
    if (!m_hotKey.waitUntilFree(patience))
        return KeyInjectionError::modifiersHeld;
    if (!m_session)
        return KeyInjectionError::unavailable;
    // The user reads the desktop's question (GNOME's dialog) before answering it.
    const bool asked = !m_session->isStarted();
    QElapsedTimer answering;
    answering.start();
    if (!m_session->startAndWait(answerPatience))
        return KeyInjectionError::notAllowed;
    // A dialog that just closed still has the keyboard until the desktop hands it back to
    // the window the user was in: keys sent at once went nowhere (GNOME, 3 of 4 first pastes).
    if (asked && answering.elapsed() >= askedAfter.count())
        std::this_thread::sleep_for(focusReturns);
    if (beforeKeys && !beforeKeys())
        return KeyInjectionError::withdrawn;
    const ChordKeys keys = keysOf(chord);
    const std::vector<std::uint32_t>& held = keys.held;
    const int key = int(keys.key);
    bool sent = true;
    for (const std::uint32_t modifier : held)
        sent = sent && m_session->sendKeysym(int(modifier), true);
    sent = sent && m_session->sendKeysym(key, true) && m_session->sendKeysym(key, false);
    // Whatever went down comes up again, even after a failure on the way.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        m_session->sendKeysym(int(*it), false);
    return sent ? std::nullopt : std::optional(KeyInjectionError::refused);
}

} // namespace velmora::platform
