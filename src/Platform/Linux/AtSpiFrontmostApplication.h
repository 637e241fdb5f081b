#pragma once

#include "Platform/FrontmostApplicationSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::platform {

// Where the desktop tells nothing of its Wayland windows (GNOME), the
// accessibility bus still knows which control has the keyboard: GTK programs
// report every focus change there, with the control's role (a terminal says it
// is one) and their process. With a Wayland window in front, the control
// focused last, while it still says it is focused, describes the application;
// elsewhere, and where the bus is silent (most Qt programs, some terminals),
// `fallback` answers alone. Nothing waits: events are followed as they come.
class AtSpiFrontmostApplication final : public QObject, public FrontmostApplicationSource {
    Q_OBJECT
public:
    explicit AtSpiFrontmostApplication(std::unique_ptr<FrontmostApplicationSource> fallback);
    ~AtSpiFrontmostApplication() override;

    std::optional<FrontmostApplication> current() override;
    // Connected to the accessibility bus and listening.
    bool isFollowing() const { return m_following; }

    // The focused control as events describe it, apart from the bus: what `current` adds.
    struct Focus {
        QString sender; // the application's name on the accessibility bus
        QString path;   // the control's object
        std::optional<quint32> role;
        std::optional<qint32> processId;
        std::optional<QString> applicationName;
    };
    static constexpr quint32 terminalRole = 60; // ATSPI_ROLE_TERMINAL
    // What the fallback's answer becomes with `focus` known; pure.
    static std::optional<FrontmostApplication> combine(std::optional<FrontmostApplication> fallback,
                                                       const std::optional<Focus>& focus);

Q_SIGNALS:
    void following();

private Q_SLOTS:
    void stateChanged(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void listen(const QString& connectionName);
    void describe(const QString& sender, const QString& path);

    std::unique_ptr<FrontmostApplicationSource> m_fallback;
    std::optional<QDBusConnection> m_bus;
    QString m_connectionName;
    bool m_following = false;
    std::optional<Focus> m_focus;
};

} // namespace velmora::platform
