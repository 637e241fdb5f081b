#include "PortalSessions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

namespace velmora::test {

QStringList portalSessions()
{
    const auto children = [](const QString& path) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), path,
                                                           QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                           QStringLiteral("Introspect"));
        const QString xml = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).arguments().value(0).toString();
        QStringList names;
        static const QRegularExpression node(QStringLiteral(R"re(<node name="([^"]+)")re"));
        for (auto match = node.globalMatch(xml); match.hasNext();)
            names << match.next().captured(1);
        return names;
    };
    QStringList open;
    const QString root = QStringLiteral("/org/freedesktop/portal/desktop/session");
    for (const QString& sender : children(root))
        for (const QString& session : children(root + QLatin1Char('/') + sender))
            open << sender + QLatin1Char('/') + session;
    return open;
}

int remoteKeyboardSessions()
{
    return int(portalSessions().filter(QStringLiteral("velmora_keys")).size());
}

} // namespace velmora::test
