#include "PortalRemoteDesktop.h"

#include "DesktopPortal.h"

#include "Platform/LogCategories.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDeadlineTimer>

namespace velmora::platform {
namespace {

const QString interface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;

PortalRemoteDesktop* sharedSession = nullptr;

} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(TokenStore tokens, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_tokens(std::move(tokens))
    , m_bus(std::move(bus))
{
}

PortalRemoteDesktop::~PortalRemoteDesktop()
{
    if (sharedSession == this)
        sharedSession = nullptr;
    QMutexLocker locker(&m_lock);
    // A paste still waiting for the user's answer gives up, and is out before this goes.
    m_closing = true;
    m_settled.wakeAll();
    while (m_waiters > 0)
        m_settled.wait(&m_lock);
    if (!m_session.isEmpty() && m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(DesktopPortal::service, m_session,
                                                       QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
}

PortalRemoteDesktop* PortalRemoteDesktop::shared()
{
    return sharedSession;
}

void PortalRemoteDesktop::prepare(TokenStore tokens, bool startNow)
{
    if (sharedSession)
        return;
    sharedSession = new PortalRemoteDesktop(std::move(tokens), QDBusConnection::sessionBus(), QCoreApplication::instance());
    if (startNow && sharedSession->hasToken())
        sharedSession->start();
    else
        qCInfo(logging::session) << "the desktop is asked to let Velmora type when a paste first needs it";
}

bool PortalRemoteDesktop::hasToken() const
{
    return m_tokens.load && !m_tokens.load().isEmpty();
}

void PortalRemoteDesktop::start()
{
    {
        const QMutexLocker locker(&m_lock);
        if (m_state != State::idle)
            return;
        m_state = State::starting;
    }
    if (!m_bus.isConnected())
        return fail();
    DesktopPortal::registerApplication(m_bus, DesktopPortal::installedApplicationId(), this, [this] {
        {
            const QMutexLocker locker(&m_lock);
            if (m_state != State::starting || m_closing)
                return;
        }
        m_createRequest = request(QStringLiteral("CreateSession"), {},
                                  {{QStringLiteral("session_handle_token"), DesktopPortal::uniqueToken(QStringLiteral("velmora_keys"))}});
    });
}

bool PortalRemoteDesktop::isStarted() const
{
    const QMutexLocker locker(&m_lock);
    return m_state == State::started;
}

bool PortalRemoteDesktop::startAndWait(std::chrono::milliseconds patience)
{
    QMutexLocker locker(&m_lock);
    if (m_state == State::started)
        return true;
    if (m_closing)
        return false;
    const quint64 asked = m_answers;
    if (m_state == State::idle)
        QMetaObject::invokeMethod(this, &PortalRemoteDesktop::start, Qt::QueuedConnection);
    ++m_waiters;
    QDeadlineTimer deadline(patience);
    while (!m_closing && m_answers == asked && m_settled.wait(&m_lock, deadline)) {
    }
    --m_waiters;
    m_settled.wakeAll();
    return !m_closing && m_state == State::started;
}

void PortalRemoteDesktop::settle(State state)
{
    const QMutexLocker locker(&m_lock);
    m_state = state;
    if (state == State::idle)
        m_session.clear();
    ++m_answers;
    m_settled.wakeAll();
}

QString PortalRemoteDesktop::request(const QString& method, const QVariantList& arguments, QVariantMap options)
{
    return DesktopPortal::request(m_bus, interface, method, arguments, std::move(options),
                                  DesktopPortal::uniqueToken(QStringLiteral("velmora_request")), this,
                                  SLOT(response(uint, QVariantMap, QDBusMessage)), [this, method](const QString& error) {
                                      qCWarning(logging::session).noquote() << "the portal refused" << method << error;
                                      fail();
                                  });
}

void PortalRemoteDesktop::response(uint code, const QVariantMap& results, const QDBusMessage& message)
{
    const QString path = message.path();
    DesktopPortal::forget(m_bus, path, this, SLOT(response(uint, QVariantMap, QDBusMessage)));
    if (code != 0)
        return fail(); // the user said no, or the desktop could not
    if (path == m_createRequest) {
        const QString session = DesktopPortal::handleOf(results.value(QStringLiteral("session_handle")));
        {
            const QMutexLocker locker(&m_lock);
            m_session = session;
        }
        m_bus.connect(DesktopPortal::service, session, QStringLiteral("org.freedesktop.portal.Session"),
                      QStringLiteral("Closed"), this, SLOT(closed()));
        QVariantMap options{{QStringLiteral("types"), keyboardDevice}, {QStringLiteral("persist_mode"), persistUntilRevoked}};
        if (const QString token = m_tokens.load ? m_tokens.load() : QString(); !token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
        m_selectRequest = request(QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(session))}, options);
    } else if (path == m_selectRequest) {
        QString session;
        {
            const QMutexLocker locker(&m_lock);
            session = m_session;
        }
        m_startRequest = request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session)), QString()}, {});
    } else if (path == m_startRequest) {
        if (!(results.value(QStringLiteral("devices")).toUInt() & keyboardDevice))
            return fail();
        // Kept for the next start, which then is not asked again (where the desktop gives one).
        if (const QString token = results.value(QStringLiteral("restore_token")).toString(); !token.isEmpty() && m_tokens.save)
            m_tokens.save(token);
        settle(State::started);
        emit started();
    }
}

void PortalRemoteDesktop::closed()
{
    qCInfo(logging::session) << "the desktop ended Velmora's permission to type: it is asked again at the next paste";
    forgetSession();
    settle(State::idle);
}

void PortalRemoteDesktop::forgetSession()
{
    QString session;
    {
        const QMutexLocker locker(&m_lock);
        session = m_session;
    }
    if (!session.isEmpty())
        m_bus.disconnect(DesktopPortal::service, session, QStringLiteral("org.freedesktop.portal.Session"),
                         QStringLiteral("Closed"), this, SLOT(closed()));
}

void PortalRemoteDesktop::fail()
{
    // A session the user turned down is closed, so the next paste asks anew.
    QString session;
    {
        const QMutexLocker locker(&m_lock);
        session = m_session;
    }
    forgetSession();
    if (!session.isEmpty() && m_bus.isConnected())
        m_bus.asyncCall(QDBusMessage::createMethodCall(DesktopPortal::service, session,
                                                       QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    settle(State::idle);
    emit failed();
}

bool PortalRemoteDesktop::sendKeysym(int keysym, bool pressed)
{
    QString session;
    {
        const QMutexLocker locker(&m_lock);
        if (m_state != State::started)
            return false;
        session = m_session;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(DesktopPortal::service, DesktopPortal::desktopPath, interface,
                                                         QStringLiteral("NotifyKeyboardKeysym"));
    notify << QVariant::fromValue(QDBusObjectPath(session)) << QVariantMap{} << keysym << uint(pressed ? 1 : 0);
    return m_bus.call(notify, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
}

} // namespace velmora::platform
