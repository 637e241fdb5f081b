#pragma once

#include <QString>

namespace velmora::test {

// The app_id of the window the rig's sway has focused (empty for none or an XWayland window).
QString swayFocusedAppId();
// The focused window's title, for X11 windows too (they have no app_id).
QString swayFocusedTitle();

} // namespace velmora::test
