#pragma once

#include "Platform/KeyInjector.h"
#include "Platform/ShortcutHold.h"

namespace velmora::platform {

class PortalRemoteDesktop;

// Paste keys through the desktop portal's RemoteDesktop keyboard, as keysyms,
// so the layout does not matter. Nothing is sent before the user allowed it: the
// first paste that needs the session asks for it and waits for the answer.
class PortalKeyInjector : public KeyInjector {
public:
    static constexpr std::chrono::minutes answerPatience{2};
    // A start that took this long was a question the user answered; the keys then wait for the
    // focus to come back from the dialog.
    static constexpr std::chrono::milliseconds askedAfter{250};
    static constexpr std::chrono::milliseconds focusReturns{600};

    explicit PortalKeyInjector(PortalRemoteDesktop* session, const ShortcutHold& hotKey = ShortcutHold::shared());

    bool canPost() override;
    [[nodiscard]] std::optional<KeyInjectionError> paste(PasteChord chord, std::chrono::milliseconds patience,
                                                         const PasteGate& beforeKeys = {}) override;

private:
    PortalRemoteDesktop* m_session;
    const ShortcutHold& m_hotKey;
};

} // namespace velmora::platform
