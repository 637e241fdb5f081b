#include "TextDelivery.h"

#include "DesktopSession.h"
#include "LogCategories.h"
#include "MainThread.h"
#include "Linux/DesktopPortal.h"
#include "Linux/AtSpiFrontmostApplication.h"
#include "Linux/FreedesktopNotifications.h"
#include "Linux/KWinFrontmostApplication.h"
#include "Linux/PortalKeyInjector.h"
#include "Linux/PortalRemoteDesktop.h"
#include "Linux/SwayFrontmostApplication.h"
#include "Linux/UinputKeyInjector.h"
#include "Linux/WaylandSelectionOwner.h"
#include "Linux/WaylandSelectionReader.h"
#include "Linux/WlrForeignToplevelFrontmostApplication.h"
#include "Linux/WtypeKeyInjector.h"
#include "Linux/X11FrontmostApplication.h"
#include "Linux/X11KeyInjector.h"
#include "Linux/X11SelectionReader.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <atomic>
#include <future>

namespace velmora::platform {

std::unique_ptr<FrontmostApplicationSource> TextDelivery::frontmostApplication()
{
    // On Wayland the X11 view sees only XWayland windows; the compositor, where it tells, sees every window.
    const auto& session = DesktopSession::backends();
    if (session.frontmost.name == QLatin1String("sway-ipc"))
        return std::make_unique<SwayFrontmostApplication>(qEnvironmentVariable("SWAYSOCK"));
    if (session.frontmost.name == QLatin1String("wlr-foreign-toplevel")) {
        if (auto source = WlrForeignToplevelFrontmostApplication::open())
            return source;
    }
    auto x11 = std::make_unique<X11FrontmostApplication>(session.kind == SessionBackends::Kind::wayland);
    if (session.frontmost.name == QLatin1String("kwin-script"))
        return std::make_unique<KWinFrontmostApplication>(std::move(x11));
    if (session.kind == SessionBackends::Kind::wayland)
        return std::make_unique<AtSpiFrontmostApplication>(std::move(x11));
    return x11;
}

namespace {

std::unique_ptr<FrontmostApplicationSource>& keptFrontmostSource()
{
    static std::unique_ptr<FrontmostApplicationSource> source;
    return source;
}

} // namespace

void TextDelivery::prepareFrontmostApplication()
{
    auto& source = keptFrontmostSource();
    if (source)
        return;
    source = frontmostApplication();
    // Gone with the application object, while the bus and the event loop's pieces still exist.
    if (QCoreApplication::instance())
        qAddPostRoutine([] { keptFrontmostSource().reset(); });
}

std::optional<FrontmostApplication> TextDelivery::currentFrontmostApplication()
{
    prepareFrontmostApplication();
    return keptFrontmostSource() ? keptFrontmostSource()->current() : std::nullopt;
}

std::unique_ptr<NotificationCenter> TextDelivery::notifications()
{
    return std::make_unique<FreedesktopNotifications>();
}

namespace {

bool usesDataControl()
{
    return DesktopSession::backends().clipboard.name == QLatin1String("wayland-data-control");
}

} // namespace

std::unique_ptr<SelectionReader> TextDelivery::selectionReader()
{
    if (usesDataControl())
        return std::make_unique<WaylandSelectionReader>();
    return std::make_unique<X11SelectionReader>();
}

std::unique_ptr<SelectionOwner> TextDelivery::selectionOwner()
{
    if (!usesDataControl())
        return nullptr;
    auto owner = std::make_unique<WaylandSelectionOwner>();
    if (!owner->isAvailable())
        return nullptr;
    return owner;
}

namespace {

// Set on the main thread at start, before any paste: what a portal found later is given.
PortalRemoteDesktop::TokenStore& lateKeyboardTokens()
{
    static PortalRemoteDesktop::TokenStore tokens;
    return tokens;
}

// The portal's keyboard, found after the start; read by paste workers.
std::atomic<bool> lateKeyboardReady = false;

} // namespace

std::unique_ptr<KeyInjector> TextDelivery::keyInjector()
{
    if (lateKeyboardReady.load(std::memory_order_acquire) && PortalRemoteDesktop::shared())
        return std::make_unique<PortalKeyInjector>(PortalRemoteDesktop::shared());
    const QString& backend = DesktopSession::backends().keyInjection.name;
    if (backend == QLatin1String("wtype"))
        return std::make_unique<WtypeKeyInjector>();
    if (backend == QLatin1String("portal"))
        return std::make_unique<PortalKeyInjector>(PortalRemoteDesktop::shared());
    if (backend == QLatin1String("uinput"))
        return std::make_unique<UinputKeyInjector>();
    return std::make_unique<X11KeyInjector>();
}

void TextDelivery::prepareKeyInjection(std::function<QString()> loadToken, std::function<void(const QString&)> saveToken,
                                       bool inserting)
{
    if (DesktopSession::backends().keyInjection.name == QLatin1String("portal"))
        PortalRemoteDesktop::prepare({std::move(loadToken), std::move(saveToken)}, inserting);
    else
        lateKeyboardTokens() = {std::move(loadToken), std::move(saveToken)};
}

bool TextDelivery::lookAgainForPortalKeyboard()
{
    return lookAgainForPortalKeyboard(DesktopSession::backends());
}

bool TextDelivery::lookAgainForPortalKeyboard(const SessionBackends& session)
{
    if (lateKeyboardReady.load(std::memory_order_acquire))
        return true;
    // Only where keys would otherwise go through XWayland alone.
    if (session.kind != SessionBackends::Kind::wayland || session.keyInjection.name != QLatin1String("x11"))
        return false;
    const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
    if (!DesktopPortal::offers(QDBusConnection::sessionBus(), {remoteDesktop}).value(0))
        return false;
    auto made = std::make_shared<std::promise<void>>();
    std::future<void> ready = made->get_future();
    postToMainThread([made] {
        // Inserting is on, or there would be no paste: the first paste asks, as at any start.
        PortalRemoteDesktop::prepare(lateKeyboardTokens(), false);
        lateKeyboardReady.store(PortalRemoteDesktop::shared() != nullptr, std::memory_order_release);
        made->set_value();
    });
    if (ready.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
        return false;
    qCInfo(logging::session) << "the desktop portal came after the start: keys go through its keyboard from now on";
    return lateKeyboardReady.load(std::memory_order_acquire);
}

} // namespace velmora::platform
