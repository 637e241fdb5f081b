#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QWaitCondition>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace velmora::platform {

// A keyboard-only session of the desktop portal's RemoteDesktop interface (KDE
// Plasma, GNOME), through which Velmora sends its paste keys to Wayland windows.
// The desktop asks the user (GNOME with a dialog of its own); where it gives a restore
// token (GNOME 48, Plasma) the next start is not asked again. GNOME 43's portal gives
// none, so the session is started when a paste first needs it, not at launch, and again
// after the user said no or ended it from the desktop's indicator.
// Started and answered on the main thread; keys may be sent from any thread.
class PortalRemoteDesktop : public QObject {
    Q_OBJECT
public:
    struct TokenStore {
        std::function<QString()> load;
        std::function<void(const QString&)> save;
    };

    explicit PortalRemoteDesktop(TokenStore tokens, QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);
    ~PortalRemoteDesktop() override;

    // The application's one session, made by prepare() on the main thread; started at once
    // only when `startNow` (inserting is on and the desktop gave a token: nobody is asked).
    static PortalRemoteDesktop* shared();
    static void prepare(TokenStore tokens, bool startNow);
    bool hasToken() const;

    void start();
    bool isStarted() const;
    // From a thread that sends keys (never the main one): starts the session if it is not,
    // and waits at most `patience` for the desktop's (or the user's) answer.
    bool startAndWait(std::chrono::milliseconds patience);
    // Presses (true) or releases (false) the key of an X keysym; blocks at most a second.
    bool sendKeysym(int keysym, bool pressed);

signals:
    void started();
    void failed();

private slots:
    void response(uint code, const QVariantMap& results, const QDBusMessage& message);
    // The desktop ended the session (its indicator's Stop, the portal restarting).
    void closed();

private:
    enum class State { idle, starting, started };
    QString request(const QString& method, const QVariantList& arguments, QVariantMap options);
    void settle(State state);
    void forgetSession();
    void fail();

    TokenStore m_tokens;
    QDBusConnection m_bus;
    QString m_createRequest, m_selectRequest, m_startRequest;
    mutable QMutex m_lock;
    QWaitCondition m_settled;
    // guarded: read by the threads that send keys
    QString m_session;
    State m_state = State::idle;
    quint64 m_answers = 0; // starts that came to an end, either way
    int m_waiters = 0;
    bool m_closing = false;
};

} // namespace velmora::platform
