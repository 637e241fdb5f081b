#include "OwnApplicationFocus.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace velmora {

bool ownApplicationHasFocus()
{
    // Only a shown window counts: on XWayland, a dialog closed while the user goes on to a
    // Wayland window (one X11 never sees) can leave Qt's focus and state behind it.
    if (const QWindow* focus = QGuiApplication::focusWindow(); focus && focus->isVisible())
        return true;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWindow* window) { return window->isVisible() && window->isActive(); });
}

} // namespace velmora
