#include "DesktopPortal.h"
#include <QFileInfo>
#include <QDir>

#include "Platform/LogCategories.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>

#include <atomic>

namespace velmora::platform::DesktopPortal {

namespace {

QString senderPart(const QDBusConnection& bus)
{
    return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

} // namespace

QString requestPath(const QDBusConnection& bus, const QString& token)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderPart(bus), token);
}

QString sessionPath(const QDBusConnection& bus, const QString& token)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2").arg(senderPart(bus), token);
}

std::optional<QString> installedApplicationId()
{
    QStringList folders{qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    folders += qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder + QStringLiteral("/applications/") + applicationId + QStringLiteral(".desktop")))
            return applicationId;
    }
    return std::nullopt;
}

void registerApplication(QDBusConnection& bus, const std::optional<QString>& id, QObject* context, std::function<void()> then)
{
    if (!id)
        return then();
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                       QStringLiteral("Register"));
    call << *id << QVariantMap{};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [then = std::move(then)](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        // Said already on this connection (an earlier session): the portal knows us.
        const QDBusError error = answer->error();
        if (answer->isError() && error.type() != QDBusError::UnknownInterface && error.type() != QDBusError::UnknownMethod
            && !error.message().contains(QLatin1String("already associated")))
            qCWarning(logging::session).noquote() << "the portal did not take Velmora's application id:" << error.message();
        then();
    });
}

QString uniqueToken(const QString& prefix)
{
    static std::atomic<quint32> made{0};
    return prefix + QString::number(++made);
}

QString handleOf(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QString request(QDBusConnection& bus, const QString& interface, const QString& method, QVariantList arguments,
                QVariantMap options, const QString& token, QObject* receiver, const char* responseSlot,
                std::function<void(const QString& error)> refused)
{
    const QString path = requestPath(bus, token);
    bus.connect(service, path, requestInterface, QStringLiteral("Response"), receiver, responseSlot);
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, interface, method);
    call.setArguments(arguments << options);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver, [watcher, refused = std::move(refused)] {
        watcher->deleteLater();
        if (watcher->isError())
            refused(watcher->error().message());
    });
    return path;
}

void forget(QDBusConnection& bus, const QString& path, QObject* receiver, const char* responseSlot)
{
    bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), receiver, responseSlot);
}

QList<bool> offers(const QDBusConnection& bus, const QStringList& interfaces, std::chrono::milliseconds startPatience)
{
    if (!bus.isConnected())
        return QList<bool>(interfaces.size(), false);
    // Right after login the portal is often not running yet: D-Bus starts it on demand and
    // answers once it owns its name, which a short question's timeout would miss.
    int answerWithin = 1000;
    if (QDBusConnectionInterface* names = bus.interface(); names && !names->isServiceRegistered(service)) {
        if (!names->activatableServiceNames().value().contains(service))
            return QList<bool>(interfaces.size(), false);
        QElapsedTimer waited;
        waited.start();
        QDBusMessage start = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
        start << service << 0u;
        const QDBusMessage started = QDBusConnection(bus).call(start, QDBus::Block, int(startPatience.count()));
        qCInfo(logging::session).noquote() << "waited" << waited.elapsed() << "ms for the desktop portal to start"
                                           << (started.type() == QDBusMessage::ErrorMessage ? started.errorMessage() : QString());
        if (started.type() == QDBusMessage::ErrorMessage)
            return QList<bool>(interfaces.size(), false);
        answerWithin = 5000; // its backends may still be loading
    }
    QList<QDBusPendingCall> asked;
    for (const QString& interface : interfaces) {
        QDBusMessage get = QDBusMessage::createMethodCall(service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << QStringLiteral("version");
        asked << bus.asyncCall(get, answerWithin);
    }
    QList<bool> offered;
    for (QDBusPendingCall& call : asked) {
        call.waitForFinished();
        offered << (call.reply().type() == QDBusMessage::ReplyMessage);
    }
    return offered;
}

} // namespace velmora::platform::DesktopPortal
