#include "PortalGlobalShortcutSource.h"

#include "DesktopPortal.h"
#include "KeysymNames.h"

#include "Platform/LogCategories.h"
#include "Platform/ShortcutHold.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>

#include <utility>


namespace velmora::platform::portal {

// One entry of a(sa{sv}): a shortcut's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

} // namespace velmora::platform::portal

Q_DECLARE_METATYPE(velmora::platform::portal::Shortcut)

namespace velmora::platform {
namespace portal {

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace portal

namespace {

using DesktopPortal::desktopPath;
using DesktopPortal::handleOf;
using DesktopPortal::service;
const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

} // namespace

PortalGlobalShortcutSource::PortalGlobalShortcutSource(QDBusConnection bus, std::optional<QString> applicationId,
                                                       QObject* parent)
    : GlobalShortcutSource(parent)
    , m_bus(std::move(bus))
    , m_applicationId(std::move(applicationId))
{
    qDBusRegisterMetaType<portal::Shortcut>();
    qDBusRegisterMetaType<QList<portal::Shortcut>>();
    if (m_bus.isConnected()) {
        m_bus.connect(service, desktopPath, interface, QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
        m_bus.connect(service, desktopPath, interface, QStringLiteral("Deactivated"), this,
                      SLOT(deactivated(QDBusMessage)));
        m_bus.connect(service, desktopPath, interface, QStringLiteral("ShortcutsChanged"), this,
                      SLOT(shortcutsChanged(QDBusMessage)));
    }
}

PortalGlobalShortcutSource::~PortalGlobalShortcutSource()
{
    // At quit: a moment's wait, so the message leaves before the connection closes.
    closeSession(true);
}

std::optional<QString> PortalGlobalShortcutSource::triggerFor(const ShortcutGrab& shortcut)
{
    const auto key = keysymNameOf(shortcut.keyCode);
    if (!key)
        return std::nullopt;
    QStringList parts;
    const std::uint32_t held = shortcut.modifiers | shortcut.levelModifiers;
    for (const auto& [mask, name] : {std::pair{0x1000u, "CTRL"}, std::pair{0x800u, "ALT"}, std::pair{0x200u, "SHIFT"},
                                     std::pair{0x100u, "LOGO"}})
        if (held & mask)
            parts << QLatin1String(name);
    parts << *key;
    return parts.join(QLatin1Char('+'));
}

std::optional<ShortcutGrabError> PortalGlobalShortcutSource::grab(const ShortcutGrab& shortcut)
{
    if (!m_bus.isConnected())
        return ShortcutGrabError::unavailable;
    const auto trigger = triggerFor(shortcut);
    if (!trigger)
        return ShortcutGrabError::unknownKey;
    // Binding again may put the desktop's dialog in front of the user: only for a new combination.
    if (m_bound && m_shortcut && *trigger == m_trigger) {
        m_shortcut = shortcut;
        return std::nullopt;
    }
    m_shortcut = shortcut;
    m_trigger = *trigger;
    m_bound = false;
    if (!m_sessionHandle.isEmpty()) {
        bind();
    } else if (!m_creating) {
        m_creating = true;
        // A release in between ends this attempt; a new grab makes its own.
        DesktopPortal::registerApplication(m_bus, m_applicationId, this, [this, attempt = ++m_attempt] {
            if (m_creating && attempt == m_attempt)
                create();
        });
    }
    return std::nullopt;
}

void PortalGlobalShortcutSource::create()
{
    // Plasma 5.27's backend registers only the shortcuts named here, and binds nothing through
    // BindShortcuts; newer backends ignore this option.
    m_createRequest = request(QStringLiteral("CreateSession"), {},
                              {{QStringLiteral("session_handle_token"), sessionToken},
                               {QStringLiteral("shortcuts"), QVariant::fromValue(QList<portal::Shortcut>{ourShortcut()})}});
}


void PortalGlobalShortcutSource::release()
{
    closeSession(false);
}

void PortalGlobalShortcutSource::closeSession(bool wait)
{
    m_shortcut.reset();
    m_bound = false;
    if (std::exchange(m_held, false))
        ShortcutHold::shared().released();
    m_createdBinding.reset();
    QString session = std::exchange(m_sessionHandle, QString());
    ++m_attempt;
    if (m_creating) {
        // Still being made: its answer is no longer wanted, and the session itself goes too.
        // The portal takes our calls in order, so it exists by the time the Close arrives.
        DesktopPortal::forget(m_bus, m_createRequest, this, SLOT(response(uint, QVariantMap, QDBusMessage)));
        m_creating = false;
        m_createRequest.clear();
        session = DesktopPortal::sessionPath(m_bus, sessionToken);
    }
    if (session.isEmpty() || !m_bus.isConnected())
        return;
    // Closing the session withdraws its shortcuts.
    const QDBusMessage close = QDBusMessage::createMethodCall(
        service, session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    if (wait)
        m_bus.call(close, QDBus::Block, 300);
    else
        m_bus.asyncCall(close);
}

QString PortalGlobalShortcutSource::request(const QString& method, const QVariantList& arguments, QVariantMap options)
{
    return DesktopPortal::request(m_bus, interface, method, arguments, std::move(options),
                                  DesktopPortal::uniqueToken(QStringLiteral("velmora_request")), this,
                                  SLOT(response(uint, QVariantMap, QDBusMessage)), [this, method](const QString& error) {
                                      qCWarning(logging::hotKey).noquote() << "the portal refused" << method << error;
                                      fail(ShortcutGrabError::unavailable);
                                  });
}

portal::Shortcut PortalGlobalShortcutSource::ourShortcut() const
{
    return {shortcutId,
            {{QStringLiteral("description"), QStringLiteral("Start or stop a dictation")},
             {QStringLiteral("preferred_trigger"), m_trigger}}};
}

void PortalGlobalShortcutSource::bind()
{
    if (!m_shortcut)
        return;
    m_bindRequest = request(QStringLiteral("BindShortcuts"),
                            {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)),
                             QVariant::fromValue(QList<portal::Shortcut>{ourShortcut()}), QString()},
                            {});
}

std::optional<QString> PortalGlobalShortcutSource::describedIn(const QVariant& shortcuts)
{
    // Newer backends answer CreateSession without a list.
    if (shortcuts.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    QList<portal::Shortcut> listed;
    shortcuts.value<QDBusArgument>() >> listed;
    for (const portal::Shortcut& shortcut : listed)
        if (shortcut.id == shortcutId)
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    return std::nullopt;
}

void PortalGlobalShortcutSource::bound(const QString& description)
{
    m_bound = true;
    m_createdBinding.reset();
    qCInfo(logging::hotKey).noquote() << "the desktop bound the hot key:" << description;
    emit bindingDescribed(description);
}

void PortalGlobalShortcutSource::fail(ShortcutGrabError error)
{
    m_creating = false;
    m_bound = false;
    emit grabFailed(error);
}

void PortalGlobalShortcutSource::response(uint code, const QVariantMap& results, const QDBusMessage& message)
{
    const QString path = message.path();
    DesktopPortal::forget(m_bus, path, this, SLOT(response(uint, QVariantMap, QDBusMessage)));
    if (path == m_createRequest) {
        m_creating = false;
        m_sessionHandle = code == 0 ? handleOf(results.value(QStringLiteral("session_handle"))) : QString();
        // No session at all: this portal cannot bind shortcuts here (another desktop's backend).
        if (m_sessionHandle.isEmpty())
            return fail(code == 1 ? ShortcutGrabError::declined : ShortcutGrabError::unavailable);
        // Bound by the session itself (Plasma 5.27); BindShortcuts still asks the newer backends.
        m_createdBinding = describedIn(results.value(QStringLiteral("shortcuts")));
        bind();
        return;
    }
    if (path != m_bindRequest)
        return;
    if (code == 1)
        return fail(ShortcutGrabError::declined); // the user cancelled the desktop's dialog
    // GNOME 48 answers 2 even when it bound them: its list is what tells.
    if (const auto description = describedIn(results.value(QStringLiteral("shortcuts"))))
        return bound(*description);
    if (code != 0)
        return fail(ShortcutGrabError::unavailable);
    if (const auto description = m_createdBinding)
        return bound(*description);
    fail(ShortcutGrabError::declined); // answered, but without our shortcut; a later ShortcutsChanged may still bind it
}

void PortalGlobalShortcutSource::shortcutsChanged(const QDBusMessage& message)
{
    // The desktop bound our shortcut late, or the user gave it another trigger in its settings.
    const QVariantList arguments = message.arguments();
    if (!m_shortcut || m_sessionHandle.isEmpty() || arguments.size() < 2 || handleOf(arguments.at(0)) != m_sessionHandle)
        return;
    if (const auto description = describedIn(arguments.at(1)))
        bound(*description);
}

bool PortalGlobalShortcutSource::isOurs(const QDBusMessage& message) const
{
    const QVariantList arguments = message.arguments();
    return m_shortcut && arguments.size() >= 2 && handleOf(arguments.at(0)) == m_sessionHandle
           && arguments.at(1).toString() == shortcutId;
}

void PortalGlobalShortcutSource::activated(const QDBusMessage& message)
{
    // GNOME repeats Activated about every 30 ms once the chord is held, Plasma 20 times a
    // second: a press while held is no new press.
    if (!isOurs(message) || std::exchange(m_held, true))
        return;
    ShortcutHold::shared().pressed();
    emit pressed(m_shortcut->signature, m_shortcut->id);
}

void PortalGlobalShortcutSource::deactivated(const QDBusMessage& message)
{
    if (!isOurs(message) || !std::exchange(m_held, false))
        return;
    ShortcutHold::shared().released();
    emit released(m_shortcut->signature, m_shortcut->id);
}

} // namespace velmora::platform
