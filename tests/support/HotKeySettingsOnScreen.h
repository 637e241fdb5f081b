#pragma once

#include "HotKeyCore/GlobalHotKeyManager.h"
#include "HotKeyCore/ShortcutRecorderController.h"
#include "HotKeys/DoubleTapPermissionState.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Settings/HotKeySettingsSection.h"

#include <QLabel>

namespace velmora::test {

// The hot-key settings on screen, showing what `manager` was bound as.
struct HotKeySettingsOnScreen {
    platform::MemoryPreferencesStore defaults;
    HotKeyCore::ShortcutRecorderController recorder;
    DoubleTapPermissionState permission{[] { return true; }, [] { return DoubleTapPermissionState::Settings{}; }, [] {}};
    HotKeySettingsSection section;

    // `limits`: what the session says the hot key cannot do here.
    explicit HotKeySettingsOnScreen(HotKeyCore::GlobalHotKeyManager& manager, const QString& limits = {})
        : section(defaults, recorder, permission, [] {}, nullptr, limits, &manager)
    {
        section.show();
    }
    // "Bound by the desktop as …", shown once the desktop has said how.
    QLabel* binding() const { return section.findChild<QLabel*>("shortcutBinding"); }
};

} // namespace velmora::test
