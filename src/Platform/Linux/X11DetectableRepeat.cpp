#include "X11DetectableRepeat.h"

#include "X11Keymap.h"

#include <xcb/xcb.h>
// The keyboard-extension header names a field "explicit"; C++ reserves the word.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace velmora::platform {

bool requestDetectableRepeat(xcb_connection_t* connection)
{
    if (!connection || !X11Keymap::setUpExtension(connection))
        return false;
    constexpr std::uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0),
        nullptr);
    const bool granted = reply && (reply->value & detectable);
    std::free(reply);
    return granted;
}

} // namespace velmora::platform
