#pragma once

#include <QStringList>

namespace velmora::test {

// The sessions the real desktop portal holds open now, as "sender/token" of the objects it serves.
QStringList portalSessions();
// Those of them that are RemoteDesktop keyboards made by Velmora's own code (on Plasma the test's keyboard is one).
int remoteKeyboardSessions();

} // namespace velmora::test
