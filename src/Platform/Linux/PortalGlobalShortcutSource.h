#pragma once

#include "DesktopPortal.h"

#include "Platform/GlobalShortcutSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <optional>

namespace velmora::platform {
namespace portal {
struct Shortcut;
}

// The global shortcut through the desktop portal's GlobalShortcuts interface
// (KDE Plasma, recent GNOME), for Wayland sessions where no X11 grab reaches
// the windows in front. One session per source; the user's combination is the
// preferred trigger, and the desktop (often its own dialog) decides the binding.
class PortalGlobalShortcutSource : public GlobalShortcutSource {
    Q_OBJECT
public:
    static inline const QString shortcutId = QStringLiteral("toggle-dictation");
    // Every session of ours has this name. Plasma 5.27 files the shortcut under it (it is what its
    // settings show), keeps the user's trigger there, and gives a trigger held by one of our
    // closed sessions to no other name: a new name at each registration would bind nothing.
    static inline const QString sessionToken = QStringLiteral("Velmora");

    // `applicationId`: the installed menu entry's id, which GNOME 48 and Plasma 6 bind shortcuts for
    // (registered with the portal first); none for a copy that is not installed.
    explicit PortalGlobalShortcutSource(QDBusConnection bus = QDBusConnection::sessionBus(),
                                        std::optional<QString> applicationId = DesktopPortal::installedApplicationId(),
                                        QObject* parent = nullptr);
    ~PortalGlobalShortcutSource() override;

    // Asks the portal; the outcome arrives as bindingDescribed or grabFailed.
    [[nodiscard]] std::optional<ShortcutGrabError> grab(const ShortcutGrab& shortcut) override;
    void release() override;

    // The portal's form of a combination: "CTRL+SHIFT+space" (the XDG shortcut trigger format).
    static std::optional<QString> triggerFor(const ShortcutGrab& shortcut);

private slots:
    void response(uint code, const QVariantMap& results, const QDBusMessage& message);
    void activated(const QDBusMessage& message);
    void deactivated(const QDBusMessage& message);
    void shortcutsChanged(const QDBusMessage& message);

private:
    void create();
    void closeSession(bool wait);
    QString request(const QString& method, const QVariantList& arguments, QVariantMap options);
    portal::Shortcut ourShortcut() const;
    void bind();
    void bound(const QString& description);
    // The trigger description of our shortcut in a portal's a(sa{sv}) list, if it is there.
    static std::optional<QString> describedIn(const QVariant& shortcuts);
    void fail(ShortcutGrabError error);
    bool isOurs(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    std::optional<QString> m_applicationId;
    quint64 m_attempt = 0;
    std::optional<ShortcutGrab> m_shortcut;
    QString m_trigger;
    QString m_sessionHandle;
    QString m_createRequest;
    QString m_bindRequest;
    bool m_creating = false;
    bool m_bound = false;
    // Between Activated and Deactivated: desktops repeat Activated while the keys are held.
    bool m_held = false;
    std::optional<QString> m_createdBinding; // our shortcut as the session's creation bound it
};

} // namespace velmora::platform
