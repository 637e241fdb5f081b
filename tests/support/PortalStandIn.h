#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

namespace velmora::test {

// The desktop portal's GlobalShortcuts and RemoteDesktop interfaces as its
// documentation defines them (requests answered by a Response on a request
// object, Activated sent on the desktop object), served on the session bus from
// this process through a connection of its own. It records what it was asked,
// and binds, starts or declines.
class PortalStandIn : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct Bound {
        QString id;
        QVariantMap properties;
    };

    PortalStandIn();
    ~PortalStandIn() override;

    bool isServing() const { return m_serving; }
    QStringList calls;           // method names, in order
    QList<Bound> bindRequests;   // the shortcuts asked for, as sent
    QString triggerDescription = QStringLiteral("Ctrl+Space");
    bool declineBinding = false; // answers BindShortcuts with response 1 (the user cancelled)
    // As Plasma 5.27's backend: binds only the shortcuts CreateSession's options carry, and answers
    // BindShortcuts with those, whatever it asked.
    bool bindsOnlyAtCreation = false;
    bool bindsNothing = false;          // answers BindShortcuts with an empty list
    uint bindResponse = 0;              // GNOME 48 answers 2 even when it bound the shortcuts
    uint createResponse = 0;            // 2: GlobalShortcuts' CreateSession fails (another desktop's backend)
    QList<Bound> createShortcuts;       // the shortcuts CreateSession's options carried, as sent
    QStringList sessions;        // handles made, closed ones removed
    // org.freedesktop.host.portal.Registry, which portals before 1.18 lack
    bool hasRegistry = true;
    QStringList registered;      // the application ids Register was given

    // RemoteDesktop
    bool declineRemoteDesktop = false;  // answers Start with response 1 (the user said no)
    QList<QVariantMap> deviceSelections; // SelectDevices' options, as sent
    QList<std::pair<int, uint>> keys;    // (keysym, state) of every NotifyKeyboardKeysym
    int restoreTokensGiven = 0;

    // Sends Activated for a shortcut of the newest session (or of `session`).
    void activate(const QString& shortcutId, const QString& session = {});
    // Sends Deactivated likewise: the shortcut was let go.
    void deactivate(const QString& shortcutId, const QString& session = {});
    // Ends a session as the desktop does (its indicator's Stop): Closed on the session's object.
    void endSession(QString session); // a copy: it may name an entry of `sessions`
    // Sends ShortcutsChanged for the newest session: `shortcutId` now has `description`.
    void changeShortcut(const QString& shortcutId, const QString& description);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QString& requestPath, uint code, const QVariantMap& results);
    void sendShortcutSignal(const char* name, const QString& shortcutId, const QString& session);

    QList<Bound> describedAsBound(const QList<Bound>& asked) const;

    QDBusConnection m_bus;
    bool m_serving = false;
    QHash<QString, QList<Bound>> m_createdWith; // session: the shortcuts its creation bound
};

} // namespace velmora::test
