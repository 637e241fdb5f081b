#pragma once

#include "HotKeyMode.h"

#include "HotKeyCore/HotKeySettings.h"
#include "Platform/SessionBackends.h"

#include <QString>

#include <functional>
#include <optional>

namespace velmora::platform {
class PreferencesStore;
}

namespace velmora {

// On GNOME's Wayland sessions no service binds a global shortcut for another
// program, and no X11 grab reaches Wayland windows: Velmora offers, once, to
// add its hot key to GNOME's own keyboard shortcuts, running `velmora --toggle`.
namespace DesktopShortcutOffer {

// `portalRefused`: the session's shortcut portal said it cannot bind shortcuts here.
bool shouldOffer(const platform::SessionBackends& session, bool offeredBefore, const HotKeyCore::HotKeySettings& settings,
                 HotKeyMode mode, bool portalRefused = false);
// The command GNOME runs, quoted as its shortcut settings parse it.
QString toggleCommand(const QString& executable);
// Asks the user (without waiting for the answer) when shouldOffer says so, and remembers having asked.
void offerIfUseful(platform::PreferencesStore& defaults, const QString& executable);

// What GNOME's entry should be once the user added it: the hot key's accelerator while it
// is on and a combination, nothing (the entry goes) otherwise.
std::optional<QString> wantedBinding(const HotKeyCore::HotKeySettings& settings, HotKeyMode mode);
// Keeps the entry the user let Velmora add in step with Velmora's hot-key settings, off the
// main thread; `done` runs on the main thread once it is.
void keepInStep(platform::PreferencesStore& defaults, const QString& executable, std::function<void()> done = {});

} // namespace DesktopShortcutOffer

} // namespace velmora
