#pragma once

#include "GlobalShortcutSource.h"
#include "KeyboardLayoutSource.h"
#include "ModifierTapSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

namespace velmora::platform {

// The one place that picks the session's backend for each input facility.
struct ActivationInput {
    static std::unique_ptr<GlobalShortcutSource> globalShortcuts();
    static std::unique_ptr<ModifierTapSource> modifierTaps();
    static std::unique_ptr<KeyboardLayoutSource> keyboardLayout();
    // Set once the session's shortcut portal said it cannot bind shortcuts here, and the
    // hot key fell back to the desktop's other ways (the X11 grab, GNOME's own shortcuts).
    static std::atomic<bool>& shortcutPortalRefused();
    // The id the shortcut portal knows Velmora by: its installed menu entry's; none for a copy
    // that is not installed.
    static std::optional<QString> portalApplicationId();
    // Whether the session lets Velmora see other clients' modifier keys and post
    // keys of its own: on X11, XInput 2.1 and XTest on the display.
    static bool canWatchAndPostKeys();
    // The classic key code of a toolkit key event's native key code (an X key code).
    static std::optional<std::uint32_t> classicKeyCode(std::uint32_t nativeKeyCode);
};

} // namespace velmora::platform
