#pragma once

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

    explicit PortalGlobalShortcutSource(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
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
    void closeSession(bool wait);
    QString request(const QString& method, const QVariantList& arguments, QVariantMap options);
    portal::Shortcut ourShortcut() const;
    void bind();
    void bound(const QString& description);
    // The trigger description of our shortcut in a portal's a(sa{sv}) list, if it is there.
    static std::optional<QString> describedIn(const QVariant& shortcuts);
    void fail();
    bool isOurs(const QDBusMessage& message) const;

    QDBusConnection m_bus;
    std::optional<ShortcutGrab> m_shortcut;
    QString m_trigger;
    QString m_sessionHandle;
    QString m_createRequest;
    QString m_bindRequest;
    bool m_creating = false;
    bool m_bound = false;
    // Session names count from 1 in each run: Plasma 5.27 keeps the user's binding under that name.
    quint32 m_tokens = 0;
    QString m_sessionToken; // of the session being made
    std::optional<QString> m_createdBinding; // our shortcut as the session's creation bound it
};

} // namespace velmora::platform
