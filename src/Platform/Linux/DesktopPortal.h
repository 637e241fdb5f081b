#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QVariant>

#include <chrono>
#include <functional>

namespace velmora::platform::DesktopPortal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal answers a request made with `token`: known before the call,
// so the answer is listened for before it can come.
QString requestPath(const QDBusConnection& bus, const QString& token);
// The handle the portal gives a session asked for with this session_handle_token.
QString sessionPath(const QDBusConnection& bus, const QString& token);
// The id of Velmora's menu entry where one is installed (its file name without ".desktop"),
// looked for where the desktop looks: the user's and the system's applications folders.
inline const QString applicationId = QStringLiteral("com.orvane.velmora");
std::optional<QString> installedApplicationId();
// GNOME 48 and Plasma 6 serve some calls only for an application they know, and learn which
// from the first call of a connection: before a session is made, the connection says its id
// (`Register`, which portals before 1.18 lack and need not), then `then` runs in `context`,
// whatever the answer. Without an id, `then` runs at once.
void registerApplication(QDBusConnection& bus, const std::optional<QString>& id, QObject* context,
                         std::function<void()> then);
// A handle token no other request or session of this process has: every portal user of the
// process shares one bus connection, and the portal refuses a session path already in use.
QString uniqueToken(const QString& prefix);
// A session or request handle, sent as an object path or a string.
QString handleOf(const QVariant& value);
// Calls `method` of `interface` with `options` plus a handle token made from `token`, having first
// connected the answer (org.freedesktop.portal.Request.Response) to `receiver`'s `responseSlot`;
// `refused` runs on the main thread if the call itself fails. The request's path.
QString request(QDBusConnection& bus, const QString& interface, const QString& method, QVariantList arguments,
                QVariantMap options, const QString& token, QObject* receiver, const char* responseSlot,
                std::function<void(const QString& error)> refused);
// Stops listening for the answer at `path` (one answer per request).
void forget(QDBusConnection& bus, const QString& path, QObject* receiver, const char* responseSlot);
// Whether the portal offers each of `interfaces` (its version property answers): asked all at
// once. A portal not running yet (a session that just came up) is started through D-Bus
// activation and waited for, at most `startPatience`, until it owns its name.
QList<bool> offers(const QDBusConnection& bus, const QStringList& interfaces,
                   std::chrono::milliseconds startPatience = std::chrono::seconds(10));

} // namespace velmora::platform::DesktopPortal
