#include "AtSpiFrontmostApplication.h"

#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace velmora::platform {
namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString focusEvent = QStringLiteral("object:state-changed:focused");

// The accessibility bus's own address, from the session bus; connected off the main thread.
std::optional<QString> connectToAccessibilityBus(const QString& connectionName)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage answer = QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000);
    const QString address = answer.arguments().value(0).toString();
    if (answer.type() != QDBusMessage::ReplyMessage || address.isEmpty())
        return answer.errorMessage().isEmpty() ? QStringLiteral("no address") : answer.errorMessage();
    if (!QDBusConnection::connectToBus(address, connectionName).isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName);
        return QStringLiteral("cannot connect to %1").arg(address);
    }
    return std::nullopt;
}

} // namespace

AtSpiFrontmostApplication::AtSpiFrontmostApplication(std::unique_ptr<FrontmostApplicationSource> fallback)
    : m_fallback(std::move(fallback))
    , m_connectionName(QStringLiteral("velmora-accessibility-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QThreadPool::globalInstance()->start([self = QPointer(this), name = m_connectionName] {
        const auto error = connectToAccessibilityBus(name);
        postToMainThread([self, name, error] {
            if (!self) {
                QDBusConnection::disconnectFromBus(name);
                return;
            }
            if (error) {
                qCInfo(logging::session).noquote() << "the accessibility bus does not answer:" << *error;
                return;
            }
            self->listen(name);
        });
    });
}

AtSpiFrontmostApplication::~AtSpiFrontmostApplication()
{
    if (m_bus) {
        m_bus->disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                          this, SLOT(stateChanged(QDBusMessage)));
        m_bus->disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                          SLOT(ownerChanged(QString, QString, QString)));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

void AtSpiFrontmostApplication::listen(const QString& connectionName)
{
    m_bus = QDBusConnection(connectionName);
    const bool events = m_bus->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                       QStringLiteral("StateChanged"), this, SLOT(stateChanged(QDBusMessage)));
    m_bus->connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                   SLOT(ownerChanged(QString, QString, QString)));
    // Programs send focus events only once someone has asked the registry for them.
    QDBusMessage ask = QDBusMessage::createMethodCall(registryService, QStringLiteral("/org/a11y/atspi/registry"),
                                                      QStringLiteral("org.a11y.atspi.Registry"),
                                                      QStringLiteral("RegisterEvent"));
    ask << focusEvent;
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(ask, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, events](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (!events || call->isError()) {
            qCInfo(logging::session).noquote() << "the accessibility bus does not report focus:" << call->error().message();
            return;
        }
        m_following = true;
        qCInfo(logging::session) << "following the focus on the accessibility bus";
        emit following();
    });
}

void AtSpiFrontmostApplication::stateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.value(0).toString() != QLatin1String("focused"))
        return;
    const bool focused = arguments.value(1).toInt() != 0;
    if (!focused) {
        if (m_focus && m_focus->sender == message.service() && m_focus->path == message.path())
            m_focus.reset();
        return;
    }
    m_focus = Focus{message.service(), message.path(), std::nullopt, std::nullopt, std::nullopt};
    describe(message.service(), message.path());
}

void AtSpiFrontmostApplication::describe(const QString& sender, const QString& path)
{
    // Each answer lands only while the same control is still the focused one.
    const auto still = [this, sender, path] { return m_focus && m_focus->sender == sender && m_focus->path == path; };
    const auto ask = [this](QDBusMessage call, auto use) {
        auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, 3000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [use](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            if (!answer->isError())
                use(answer->reply());
        });
    };
    ask(QDBusMessage::createMethodCall(sender, path, accessibleInterface, QStringLiteral("GetRole")),
        [this, still](const QDBusMessage& reply) {
            if (still())
                m_focus->role = reply.arguments().value(0).toUInt();
        });
    QDBusMessage pid = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    pid << sender;
    ask(pid, [this, still](const QDBusMessage& reply) {
        if (still())
            m_focus->processId = qint32(reply.arguments().value(0).toUInt());
    });
    QDBusMessage name = QDBusMessage::createMethodCall(sender, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    name << accessibleInterface << QStringLiteral("Name");
    ask(name, [this, still](const QDBusMessage& reply) {
        const QString application = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
        if (still() && !application.isEmpty())
            m_focus->applicationName = application;
    });
}

void AtSpiFrontmostApplication::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    // A program that quits sends no focus-out.
    if (m_focus && newOwner.isEmpty() && m_focus->sender == name)
        m_focus.reset();
}

std::optional<FrontmostApplication> AtSpiFrontmostApplication::current()
{
    return combine(m_fallback ? m_fallback->current() : std::nullopt, m_focus);
}

std::optional<FrontmostApplication> AtSpiFrontmostApplication::combine(std::optional<FrontmostApplication> fallback,
                                                                       const std::optional<Focus>& focus)
{
    // X11 knows its own windows better; only an unseen Wayland window is described.
    if (!fallback || fallback->window != FrontmostApplication::unseenWaylandWindow || !focus)
        return fallback;
    if (focus->processId)
        fallback->processId = focus->processId;
    if (focus->applicationName)
        fallback->name = focus->applicationName;
    if (focus->role)
        fallback->focusedTerminal = *focus->role == terminalRole;
    return fallback;
}

} // namespace velmora::platform
