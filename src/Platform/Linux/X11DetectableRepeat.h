#pragma once

struct xcb_connection_t;

namespace velmora::platform {

// Asks the X server to repeat a held key as presses alone, with no release before
// each, for the clients of this connection. False: the server would not, and a
// repeat stays a release and a press of one time stamp.
bool requestDetectableRepeat(xcb_connection_t* connection);

} // namespace velmora::platform
