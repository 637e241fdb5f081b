// The global shortcut and the paste keys through the desktop portal, against a
// stand-in that speaks the portal's GlobalShortcuts and RemoteDesktop interfaces
// on the rig's session bus.
#include "HotKeyCore/GlobalHotKeyManager.h"
#include "HotKeyCore/ModifierFlags.h"
#include "Platform/FallbackShortcutSource.h"
#include "Platform/Linux/DesktopPortal.h"
#include "Platform/Linux/PortalGlobalShortcutSource.h"
#include "Platform/Linux/PortalKeyInjector.h"
#include "Platform/Linux/PortalRemoteDesktop.h"
#include "Platform/Linux/X11GlobalShortcutSource.h"
#include "Platform/SessionBackends.h"
#include "Platform/ShortcutHold.h"
#include "Platform/TextDelivery.h"


#include "HotKeySettingsOnScreen.h"
#include "Widgets/MessageBanner.h"
#include "PortalStandIn.h"
#include "TestSupport.h"
#include "X11TestClient.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::platform;
using namespace std::chrono_literals;
using HotKeyCore::controlKeyMask;

namespace {

constexpr std::uint32_t space = 49, letterD = 2, f5 = 96;

TEST(PortalGlobalShortcutSource, NamesTheCombinationAsThePortalDoes)
{
    struct Case {
        ShortcutGrab grab;
        std::optional<QString> trigger;
    };
    const Case cases[] = {
        {{1, 1, space, controlKeyMask, 0}, "CTRL+space"},
        {{1, 1, letterD, controlKeyMask | HotKeyCore::optionKeyMask, 0}, "CTRL+ALT+d"},
        {{1, 1, f5, HotKeyCore::commandKeyMask | HotKeyCore::shiftKeyMask, 0}, "SHIFT+LOGO+F5"},
        {{1, 1, 0xFFFF, controlKeyMask, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalGlobalShortcutSource::triggerFor(c.grab), c.trigger) << c.grab.keyCode;
}

// GNOME 48 and Plasma 6 bind only for an application they know: the installed menu entry's id is
// said before each session is made (the first call of the connection decides, whichever part of
// Velmora makes it); a copy that is not installed says nothing.
TEST(PortalGlobalShortcutSource, RegistersTheInstalledApplicationBeforeEachSession)
{
    const struct {
        const char* name;
        std::optional<QString> applicationId;
        bool portalHasRegistry;
        QStringList calls;
        QStringList registered;
    } cases[] = {
        {"installed", QString("com.orvane.velmora"), true,
         {"Register", "CreateSession", "BindShortcuts", "Close", "Register", "CreateSession", "BindShortcuts"},
         {"com.orvane.velmora", "com.orvane.velmora"}},
        {"an older portal", QString("com.orvane.velmora"), false,
         {"CreateSession", "BindShortcuts", "Close", "CreateSession", "BindShortcuts"}, {}},
        {"not installed", std::nullopt, true, {"CreateSession", "BindShortcuts", "Close", "CreateSession", "BindShortcuts"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PortalStandIn portal;
        ASSERT_TRUE(portal.isServing());
        portal.hasRegistry = c.portalHasRegistry;
        PortalGlobalShortcutSource source(QDBusConnection::sessionBus(), c.applicationId);
        QStringList described;
        QObject::connect(&source, &GlobalShortcutSource::bindingDescribed, [&](const QString& d) { described << d; });
        for (int round = 1; round <= 2; ++round) {
            EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
            ASSERT_TRUE(test::waitUntil([&] { return described.size() == round; }, 5s)) << portal.calls.join(' ').toStdString();
            if (round == 1)
                source.release();
        }
        EXPECT_EQ(portal.calls, c.calls);
        EXPECT_EQ(portal.registered, c.registered);
    }
}

TEST(DesktopPortal, FindsTheMenuEntryWhereTheDesktopLooks)
{
    QTemporaryDir user, system;
    const test::ScopedEnvironment home("XDG_DATA_HOME", user.path().toLocal8Bit());
    const test::ScopedEnvironment dirs("XDG_DATA_DIRS", ("/nonexistent:" + system.path()).toLocal8Bit());
    EXPECT_EQ(DesktopPortal::installedApplicationId(), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(system.path() + "/applications") && QDir().mkpath(user.path() + "/applications"));
    test::writeFile(system.path() + "/applications/velmora.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(DesktopPortal::installedApplicationId(), std::nullopt) << "the old entry's name is no valid id";
    test::writeFile(system.path() + "/applications/com.orvane.velmora.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(DesktopPortal::installedApplicationId(), QString("com.orvane.velmora"));
    QFile::remove(system.path() + "/applications/com.orvane.velmora.desktop");
    test::writeFile(user.path() + "/applications/com.orvane.velmora.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(DesktopPortal::installedApplicationId(), QString("com.orvane.velmora"));
}

TEST(PortalGlobalShortcutSource, BindsThroughThePortalAndFollowsActivated)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    PortalGlobalShortcutSource source;
    QStringList described;
    QList<ShortcutGrabError> failed;
    int presses = 0, releases = 0;
    QObject::connect(&source, &GlobalShortcutSource::released, [&](std::uint32_t signature, std::uint32_t id) {
        EXPECT_EQ(signature, 7u);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(releases, presses - 1) << "a release follows its press";
        ++releases;
    });
    QObject::connect(&source, &GlobalShortcutSource::bindingDescribed, [&](const QString& d) { described << d; });
    QObject::connect(&source, &GlobalShortcutSource::grabFailed, [&](ShortcutGrabError e) { failed << e; });
    QObject::connect(&source, &GlobalShortcutSource::pressed, [&](std::uint32_t signature, std::uint32_t id) {
        EXPECT_EQ(signature, 7u);
        EXPECT_EQ(id, 1u);
        ++presses;
    });

    EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !described.isEmpty() || !failed.isEmpty(); }, 5s));
    EXPECT_EQ(described, QStringList{"Ctrl+Space"}) << "the portal's own words";
    EXPECT_EQ(portal.calls, (QStringList{"CreateSession", "BindShortcuts"}));
    ASSERT_EQ(portal.bindRequests.size(), 1);
    EXPECT_EQ(portal.bindRequests.first().id, PortalGlobalShortcutSource::shortcutId);
    EXPECT_EQ(portal.bindRequests.first().properties.value("preferred_trigger").toString(), "CTRL+space");
    EXPECT_FALSE(portal.bindRequests.first().properties.value("description").toString().isEmpty());

    portal.activate(PortalGlobalShortcutSource::shortcutId);
    ASSERT_TRUE(test::waitUntil([&] { return presses == 1; }, 5s));
    portal.deactivate("someone-else");
    portal.deactivate(PortalGlobalShortcutSource::shortcutId, "/org/freedesktop/portal/desktop/session/1_1/other");
    portal.deactivate(PortalGlobalShortcutSource::shortcutId);
    portal.activate("someone-else");
    portal.activate(PortalGlobalShortcutSource::shortcutId, "/org/freedesktop/portal/desktop/session/1_1/other");
    portal.activate(PortalGlobalShortcutSource::shortcutId); // heard after the ones before it
    ASSERT_TRUE(test::waitUntil([&] { return presses >= 2; }, 5s));
    EXPECT_EQ(presses, 2) << "another shortcut or another session is not ours";
    EXPECT_EQ(releases, 1) << "another shortcut's or session's release is not ours";
    // Held, the chord repeats Activated (GNOME, Plasma 6) until its one Deactivated.
    portal.activate(PortalGlobalShortcutSource::shortcutId);
    portal.activate(PortalGlobalShortcutSource::shortcutId);
    portal.deactivate(PortalGlobalShortcutSource::shortcutId);
    ASSERT_TRUE(test::waitUntil([&] { return releases == 2; }, 5s));
    EXPECT_EQ(presses, 2) << "a press while held is no new press";
    portal.activate(PortalGlobalShortcutSource::shortcutId);
    ASSERT_TRUE(test::waitUntil([&] { return presses == 3; }, 5s)) << "let go, the next one is a press";

    // The same combination again (a layout change): the desktop is not asked again; had it
    // been, the calls below would hold a third BindShortcuts, or the last one would be for Space.
    EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
    // A new one is bound in the same session; releasing closes it.
    EXPECT_EQ(source.grab({7, 1, letterD, controlKeyMask, 0}), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return described.size() == 2; }, 5s));
    EXPECT_EQ(portal.calls, (QStringList{"CreateSession", "BindShortcuts", "BindShortcuts"}));
    EXPECT_EQ(portal.bindRequests.last().properties.value("preferred_trigger").toString(), "CTRL+d");
    source.release();
    ASSERT_TRUE(test::waitUntil([&] { return portal.sessions.isEmpty(); }, 5s));
    portal.activate(PortalGlobalShortcutSource::shortcutId, "/gone");
    // The portal's signals arrive in the order it sent them: once another source's
    // session hears its own, the one above has been heard too.
    PortalGlobalShortcutSource witness;
    int witnessed = 0;
    QObject::connect(&witness, &GlobalShortcutSource::pressed, [&] { ++witnessed; });
    EXPECT_EQ(witness.grab({8, 1, space, controlKeyMask, 0}), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return portal.sessions.size() == 1 && portal.bindRequests.size() == 3; }, 5s));
    portal.activate(PortalGlobalShortcutSource::shortcutId);
    ASSERT_TRUE(test::waitUntil([&] { return witnessed == 1; }, 5s));
    EXPECT_EQ(presses, 3) << "a released source hears nothing";
    EXPECT_TRUE(failed.isEmpty());
}

// Backends differ in where they bind: newer ones through BindShortcuts; Plasma 5.27's only
// what CreateSession carried (answering BindShortcuts with that); some only later, through
// ShortcutsChanged, which is also how the user's own change in the desktop's settings arrives.
TEST(PortalGlobalShortcutSource, BoundWhereverTheDesktopSaysSo)
{
    struct Case {
        const char* backend;
        bool onlyAtCreation, bindsNothing;
        uint response;
        QStringList described;
        int failures;
    };
    const Case cases[] = {
        {"binds through BindShortcuts", false, false, 0, {"Ctrl+Space", "Meta+D"}, 0},
        {"binds what CreateSession carried (Plasma 5.27)", true, false, 0, {"Ctrl+Space", "Meta+D"}, 0},
        {"binds later, through ShortcutsChanged", false, true, 0, {"Meta+D"}, 1},
        {"answers 2 with its list (GNOME 48): bound", false, false, 2, {"Ctrl+Space", "Meta+D"}, 0},
        {"answers 2 without a list: refused", false, true, 2, {"Meta+D"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        test::PortalStandIn portal;
        ASSERT_TRUE(portal.isServing());
        portal.bindsOnlyAtCreation = c.onlyAtCreation;
        portal.bindsNothing = c.bindsNothing;
        portal.bindResponse = c.response;
        PortalGlobalShortcutSource source;
        QStringList described;
        int failures = 0, presses = 0;
        QObject::connect(&source, &GlobalShortcutSource::bindingDescribed, [&](const QString& d) { described << d; });
        QObject::connect(&source, &GlobalShortcutSource::grabFailed, [&] { ++failures; });
        QObject::connect(&source, &GlobalShortcutSource::pressed, [&] { ++presses; });
        EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return !described.isEmpty() || failures > 0; }, 5s));
        ASSERT_EQ(portal.createShortcuts.size(), 1) << "the session is made with the shortcut";
        EXPECT_EQ(portal.createShortcuts.first().id, PortalGlobalShortcutSource::shortcutId);
        EXPECT_EQ(portal.createShortcuts.first().properties.value("preferred_trigger").toString(), "CTRL+space");
        // Another shortcut's change is not ours; ours, given another trigger, is (heard after the first).
        portal.changeShortcut("someone-else", "Alt+X");
        portal.changeShortcut(PortalGlobalShortcutSource::shortcutId, "Meta+D");
        ASSERT_TRUE(test::waitUntil([&] { return described.contains("Meta+D"); }, 5s)) << described.join(' ').toStdString();
        EXPECT_EQ(described, c.described);
        EXPECT_EQ(failures, c.failures);
        portal.activate(PortalGlobalShortcutSource::shortcutId);
        EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }, 5s));
    }
}

// Velmora holds a shortcut session and a keyboard session on one bus connection at once:
// neither takes the other's handle, which the portal would refuse.
TEST(PortalGlobalShortcutSource, LivesBesideTheRemoteDesktopKeyboard)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    PortalGlobalShortcutSource source;
    QStringList described;
    QObject::connect(&source, &GlobalShortcutSource::bindingDescribed, [&](const QString& d) { described << d; });
    PortalRemoteDesktop keyboard(PortalRemoteDesktop::TokenStore{[] { return QString(); }, [](const QString&) {}});
    bool keyboardFailed = false;
    QObject::connect(&keyboard, &PortalRemoteDesktop::failed, [&] { keyboardFailed = true; });
    EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
    keyboard.start();
    ASSERT_TRUE(test::waitUntil([&] { return (!described.isEmpty() && keyboard.isStarted()) || keyboardFailed; }, 5s))
        << portal.calls.join(' ').toStdString();
    EXPECT_FALSE(keyboardFailed);
    EXPECT_EQ(portal.sessions.size(), 2);
}

// Let go of while the desktop is still making its session (a hot key re-registered right
// away, or Velmora quitting): that session goes too and binds nothing, or it would hold
// the shortcut for as long as the connection lasts.
TEST(PortalGlobalShortcutSource, ASessionStillBeingMadeIsClosedWhenLetGo)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    {
        PortalGlobalShortcutSource source;
        EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
        source.release(); // the same turn: CreateSession is on its way, its answer is not
        ASSERT_TRUE(test::waitUntil([&] { return portal.calls.contains("Close"); }, 5s)) << portal.calls.join(' ').toStdString();
        EXPECT_TRUE(portal.sessions.isEmpty()) << portal.sessions.join(' ').toStdString();
        // Calls from one connection arrive in order: a bind of the closed session would
        // come before a call made after it.
        {
            PortalGlobalShortcutSource later;
            EXPECT_EQ(later.grab({8, 1, space, controlKeyMask, 0}), std::nullopt);
            ASSERT_TRUE(test::waitUntil([&] { return portal.bindRequests.size() == 1; }, 5s))
                << portal.calls.join(' ').toStdString();
            EXPECT_EQ(portal.calls, (QStringList{"CreateSession", "Close", "CreateSession", "BindShortcuts"}))
                << "nothing bound once let go";
        }
        ASSERT_TRUE(test::waitUntil([&] { return portal.sessions.isEmpty(); }, 5s)) << portal.calls.join(' ').toStdString();
        portal.calls.clear();

        EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
    } // gone while the second session is being made: it is closed before the source is
    EXPECT_TRUE(test::waitUntil([&] { return portal.calls.count("Close") == 1 && portal.sessions.isEmpty(); }, 5s))
        << portal.calls.join(' ').toStdString() << " open: " << portal.sessions.join(' ').toStdString();
}

// The hot-key manager on the portal: registered once the desktop has bound it,
// pressed on Activated, and a declined binding kept visible as its error.
TEST(PortalGlobalShortcutSource, TheHotKeyManagerShowsTheBindingOrItsRefusal)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    {
        HotKeyCore::GlobalHotKeyManager manager("VLMR", std::make_unique<PortalGlobalShortcutSource>(), nullptr);
        int presses = 0;
        manager.onHotKeyPressed = [&] { ++presses; };
        manager.registerSettings(HotKeyCore::HotKeySettings{});
        ASSERT_TRUE(test::waitUntil([&] { return !manager.bindingDescription().isEmpty(); }, 5s));
        EXPECT_TRUE(manager.isRegistered());
        EXPECT_EQ(manager.bindingDescription(), "Ctrl+Space");
        EXPECT_EQ(manager.registrationError(), std::nullopt);
        portal.activate(PortalGlobalShortcutSource::shortcutId);
        EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }, 5s));
    } // its session closes as it goes, so the next one may take the name

    portal.declineBinding = true;
    HotKeyCore::GlobalHotKeyManager refused("VLMR", std::make_unique<PortalGlobalShortcutSource>(), nullptr);
    QSignalSpy changed(&refused, &HotKeyCore::GlobalHotKeyManager::registrationChanged);
    refused.registerSettings(HotKeyCore::HotKeySettings{});
    ASSERT_TRUE(test::waitUntil([&] { return refused.registrationError().has_value(); }, 5s));
    EXPECT_EQ(portal.calls.count("BindShortcuts"), 2) << "the desktop's answer to the binding: " << portal.calls.join(' ').toStdString();
    EXPECT_EQ(refused.registrationError(), ShortcutGrabError::declined);
    EXPECT_FALSE(refused.isRegistered());
    EXPECT_EQ(describe(ShortcutGrabError::declined),
              "The desktop did not bind the hot key (the request was cancelled or refused).");
    EXPECT_GE(changed.count(), 1);
}

// The hot-key settings say how the desktop bound the combination.
TEST(PortalGlobalShortcutSource, TheSettingsShowTheDesktopsDescription)
{
    test::PortalStandIn portal;
    portal.triggerDescription = "Press Ctrl and Space";
    HotKeyCore::GlobalHotKeyManager manager("VLMR", std::make_unique<PortalGlobalShortcutSource>(), nullptr);
    test::HotKeySettingsOnScreen settings(manager);
    QLabel* binding = settings.binding();
    ASSERT_NE(binding, nullptr);
    EXPECT_FALSE(binding->isVisible()) << "nothing bound yet";
    manager.registerSettings(HotKeyCore::HotKeySettings{});
    ASSERT_TRUE(test::waitUntil([&] { return binding->isVisible(); }, 5s));
    EXPECT_EQ(binding->text(), "Bound by the desktop as Press Ctrl and Space");
}

// A copy with no menu entry warns that the desktop may keep no shortcut, until the desktop binds it anyway.
TEST(PortalGlobalShortcutSource, TheWarningOfAMissingMenuEntryGoesOnceBound)
{
    test::PortalStandIn portal;
    SessionFacts facts{"wayland", "KDE", true, true};
    facts.portalGlobalShortcuts = true;
    facts.menuEntryInstalled = false;
    const QString limits = SessionBackends::choose(facts).globalShortcut.limits;
    HotKeyCore::GlobalHotKeyManager manager("VLMR", std::make_unique<PortalGlobalShortcutSource>(), nullptr);
    test::HotKeySettingsOnScreen settings(manager, limits);
    auto* banner = settings.section.findChild<MessageBanner*>("hotKeySessionBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->message(), limits);
    manager.registerSettings(HotKeyCore::HotKeySettings{});
    ASSERT_TRUE(test::waitUntil([&] { return settings.binding()->isVisible(); }, 5s));
    EXPECT_FALSE(banner->isVisible());
}

// A paste from a worker, as the inserter sends it, while this thread answers as the portal.
std::optional<KeyInjectionError> pasteFromAWorker(PortalKeyInjector&& injector, PasteChord chord)
{
    std::optional<KeyInjectionError> error = KeyInjectionError::noKey;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        error = injector.paste(chord, 500ms);
        done = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 10s));
    sender.join();
    return error;
}

std::optional<KeyInjectionError> pasteFromAWorker(PortalKeyInjector& injector, PasteChord chord)
{
    return pasteFromAWorker(std::move(injector), chord);
}

// The paste keys through the portal's RemoteDesktop keyboard: the desktop is asked when
// the first paste needs it, not before; the chord goes as keysyms, every key up again,
// and the desktop's permission is kept so the next start is not asked again.
TEST(PortalKeyInjector, PastesThroughTheRemoteDesktopKeyboardAndKeepsThePermission)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    QString stored;
    const PortalRemoteDesktop::TokenStore tokens{[&] { return stored; }, [&](const QString& t) { stored = t; }};

    auto first = std::make_unique<PortalRemoteDesktop>(tokens);
    PortalKeyInjector injector(first.get());
    EXPECT_TRUE(injector.canPost()) << "the desktop is there to be asked";
    QTest::qWait(100);
    EXPECT_TRUE(portal.calls.isEmpty()) << "nothing asked before a paste";

    struct Case {
        PasteChord chord;
        QList<std::pair<int, uint>> keys;
    };
    const Case cases[] = {
        {PasteChord::controlV, {{0xffe3, 1}, {0x76, 1}, {0x76, 0}, {0xffe3, 0}}},
        {PasteChord::controlShiftV, {{0xffe3, 1}, {0xffe1, 1}, {0x76, 1}, {0x76, 0}, {0xffe1, 0}, {0xffe3, 0}}},
        {PasteChord::shiftInsert, {{0xffe1, 1}, {0xff63, 1}, {0xff63, 0}, {0xffe1, 0}}},
    };
    for (const Case& c : cases) {
        portal.keys.clear();
        EXPECT_EQ(pasteFromAWorker(injector, c.chord), std::nullopt);
        EXPECT_EQ(portal.keys, c.keys) << int(c.chord);
    }
    EXPECT_EQ(portal.calls.mid(0, 3), (QStringList{"CreateSession", "SelectDevices", "Start"})) << "asked once";
    EXPECT_EQ(portal.calls.count("CreateSession"), 1);
    ASSERT_EQ(portal.deviceSelections.size(), 1);
    EXPECT_EQ(portal.deviceSelections.first().value("types").toUInt(), 1u) << "the keyboard only";
    EXPECT_EQ(portal.deviceSelections.first().value("persist_mode").toUInt(), 2u);
    EXPECT_FALSE(portal.deviceSelections.first().contains("restore_token")) << "nothing to restore the first time";
    EXPECT_EQ(stored, "token-1");
    first.reset();
    ASSERT_TRUE(test::waitUntil([&] { return portal.sessions.isEmpty(); }, 5s)) << "the session is closed";

    // The next start hands the permission back; a desktop that says no leaves the keys unsent.
    portal.calls.clear();
    portal.declineRemoteDesktop = true;
    PortalRemoteDesktop second(tokens);
    EXPECT_EQ(pasteFromAWorker(PortalKeyInjector(&second), PasteChord::controlV), KeyInjectionError::notAllowed);
    ASSERT_EQ(portal.deviceSelections.size(), 2);
    EXPECT_EQ(portal.deviceSelections.last().value("restore_token").toString(), "token-1");
    EXPECT_FALSE(second.isStarted());
    EXPECT_EQ(stored, "token-1") << "a refusal keeps the old permission";
}

// Turned down, or ended later from the desktop's indicator: the next paste asks again and,
// allowed this time, its keys go.
TEST(PortalKeyInjector, AsksAgainAfterARefusalOrASessionTheDesktopEnded)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    PortalRemoteDesktop keyboard(PortalRemoteDesktop::TokenStore{[] { return QString(); }, [](const QString&) {}});
    PortalKeyInjector injector(&keyboard);

    portal.declineRemoteDesktop = true;
    EXPECT_EQ(pasteFromAWorker(injector, PasteChord::controlV), KeyInjectionError::notAllowed);
    EXPECT_TRUE(portal.keys.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return portal.sessions.isEmpty(); }, 5s)) << "the refused session is closed";

    portal.declineRemoteDesktop = false;
    EXPECT_EQ(pasteFromAWorker(injector, PasteChord::controlV), std::nullopt);
    EXPECT_EQ(portal.keys.size(), 4);
    EXPECT_EQ(portal.calls.count("CreateSession"), 2) << "asked again";

    ASSERT_EQ(portal.sessions.size(), 1);
    portal.endSession(portal.sessions.first());
    ASSERT_TRUE(test::waitUntil([&] { return !keyboard.isStarted(); }, 5s));
    portal.keys.clear();
    EXPECT_EQ(pasteFromAWorker(injector, PasteChord::controlV), std::nullopt);
    EXPECT_EQ(portal.keys.size(), 4);
    EXPECT_EQ(portal.calls.count("CreateSession"), 3) << "asked again after the desktop ended it";
}

// The desktop's hot key still held when the text is ready: the keys wait until it is let
// go (the user's Ctrl coming up mid-chord would strip ours), and give up past the patience.
TEST(PortalKeyInjector, WaitsWhileThePortalsHotKeyIsHeld)
{
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    PortalGlobalShortcutSource source;
    QStringList described;
    QObject::connect(&source, &GlobalShortcutSource::bindingDescribed, [&](const QString& d) { described << d; });
    EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !described.isEmpty(); }, 5s));
    const QString shortcuts = portal.sessions.last();
    PortalRemoteDesktop keyboard(PortalRemoteDesktop::TokenStore{[] { return QString(); }, [](const QString&) {}});
    PortalKeyInjector injector(&keyboard);
    EXPECT_EQ(pasteFromAWorker(injector, PasteChord::controlV), std::nullopt) << "started, nothing held";

    const struct {
        const char* name;
        std::chrono::milliseconds patience;
        bool letGo;
        std::optional<KeyInjectionError> error;
        int keys;
    } cases[] = {
        {"let go in time", 5000ms, true, std::nullopt, 4},
        {"held past the patience", 300ms, false, KeyInjectionError::modifiersHeld, 0},
    };
    for (const auto& c : cases) {
        portal.keys.clear();
        portal.activate(PortalGlobalShortcutSource::shortcutId, shortcuts);
        ASSERT_TRUE(test::waitUntil([] { return !ShortcutHold::shared().waitBeforeKeys(); }, 5s)) << c.name;
        std::optional<KeyInjectionError> error = KeyInjectionError::noKey;
        std::atomic<bool> done = false;
        std::thread sender([&] {
            error = injector.paste(PasteChord::controlV, c.patience);
            done = true;
        });
        QTest::qWait(200);
        EXPECT_TRUE(portal.keys.isEmpty()) << c.name << ": nothing while held";
        if (c.letGo)
            portal.deactivate(PortalGlobalShortcutSource::shortcutId, shortcuts);
        EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 10s)) << c.name;
        sender.join();
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(portal.keys.size(), c.keys) << c.name;
        if (!c.letGo)
            portal.deactivate(PortalGlobalShortcutSource::shortcutId, shortcuts);
    }
}

// A shortcut portal that cannot bind shortcuts here (GNOME with another desktop's backend
// answers CreateSession with 2) leaves the hot key to Velmora's own X11 grab, which a key
// then reaches; a user who cancelled the desktop's dialog is taken at their word.
TEST(FallbackShortcutSource, APortalThatCannotBindFallsBackToTheX11Grab)
{
    const struct {
        const char* name;
        uint createResponse;
        bool declineBinding;
        bool fallsBack;
    } cases[] = {
        {"CreateSession answers 2", 2, false, true},
        {"the user cancels the desktop's dialog", 0, true, false},
    };
    for (const auto& c : cases) {
        test::PortalStandIn portal;
        ASSERT_TRUE(portal.isServing());
        portal.createResponse = c.createResponse;
        portal.declineBinding = c.declineBinding;
        FallbackShortcutSource source(std::make_unique<PortalGlobalShortcutSource>(),
                                      [] { return std::make_unique<X11GlobalShortcutSource>(); });
        QSignalSpy fell(&source, &FallbackShortcutSource::fellBack);
        QList<ShortcutGrabError> failures;
        QStringList described;
        int presses = 0;
        QObject::connect(&source, &GlobalShortcutSource::grabFailed, [&](ShortcutGrabError e) { failures << e; });
        QObject::connect(&source, &GlobalShortcutSource::bindingDescribed, [&](const QString& d) { described << d; });
        QObject::connect(&source, &GlobalShortcutSource::pressed, [&] { ++presses; });
        EXPECT_EQ(source.grab({7, 1, space, controlKeyMask, 0}), std::nullopt) << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return !described.isEmpty() || !failures.isEmpty(); }, 5s)) << c.name;
        EXPECT_EQ(fell.count(), c.fallsBack ? 1 : 0) << c.name;
        if (c.fallsBack) {
            EXPECT_TRUE(failures.isEmpty()) << c.name;
            EXPECT_EQ(described, QStringList{QString()}) << c.name << ": bound, with no words of the desktop's";
            test::X11TestClient keyboard;
            keyboard.chord({test::keys::control}, test::keys::space);
            EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }, 5s)) << c.name;
        } else {
            EXPECT_EQ(failures, QList<ShortcutGrabError>{ShortcutGrabError::declined}) << c.name;
        }
        source.release();
    }
}

// Right after login the portal is not running yet: D-Bus starts it on the first question and
// it owns its name only seconds later. The probe waits for it instead of calling it absent
// (and sending keys through X11 that no Wayland window receives).
TEST(DesktopPortal, APortalStillStartingIsWaitedFor)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_FALSE(bus.interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value());
    const QString services = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services";
    ASSERT_TRUE(QDir().mkpath(services));
    const QString file = services + "/org.freedesktop.portal.Desktop.service";
    test::writeFile(file, "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=" VELMORA_LATE_PORTAL " 2500\n");
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "ReloadConfig"));
    QElapsedTimer waited;
    waited.start();
    const QList<bool> offered = DesktopPortal::offers(bus, {"org.freedesktop.portal.GlobalShortcuts",
                                                            "org.freedesktop.portal.RemoteDesktop"});
    EXPECT_EQ(offered, (QList<bool>{true, true}));
    EXPECT_GE(waited.elapsed(), 2000) << "it was started, not already there";

    const uint pid = bus.interface()->servicePid("org.freedesktop.portal.Desktop").value();
    QFile::remove(file);
    if (pid != 0)
        ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(test::waitUntil([&] { return !bus.interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value(); }, 5s));
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "ReloadConfig"));
}

} // namespace

namespace {

// Last in this program: once found, the portal's keyboard is the program's for good.
// Right after login the portal may come after Velmora; a paste that meets a Wayland
// window asks for it again instead of giving up on keys for the whole run.
TEST(TextDelivery, APortalMissedAtStartIsFoundAtAPaste)
{
    SessionBackends missed;
    missed.kind = SessionBackends::Kind::wayland;
    missed.keyInjection = {"x11", "there the text is only copied"};
    SessionBackends virtualKeyboard = missed;
    virtualKeyboard.keyInjection = {"wtype", {}};
    SessionBackends x11 = missed;
    x11.kind = SessionBackends::Kind::x11;
    const auto lookFromAWorker = [](const SessionBackends& session) {
        std::atomic<int> found = -1;
        std::thread worker([&] { found = TextDelivery::lookAgainForPortalKeyboard(session); });
        const bool answered = test::waitUntil([&] { return found >= 0; }, 10s);
        worker.join();
        return answered && found == 1;
    };
    const auto typesThroughThePortal = [] {
        return dynamic_cast<PortalKeyInjector*>(TextDelivery::keyInjector().get()) != nullptr;
    };

    EXPECT_FALSE(lookFromAWorker(missed)) << "no portal on the bus yet";
    EXPECT_FALSE(typesThroughThePortal());
    test::PortalStandIn portal;
    ASSERT_TRUE(portal.isServing());
    EXPECT_FALSE(lookFromAWorker(virtualKeyboard)) << "keys reach Wayland windows already";
    EXPECT_FALSE(lookFromAWorker(x11)) << "X11 keys reach every window";
    EXPECT_FALSE(typesThroughThePortal());
    EXPECT_TRUE(lookFromAWorker(missed));
    EXPECT_TRUE(typesThroughThePortal());
    EXPECT_TRUE(portal.calls.isEmpty()) << "nobody is asked before a paste needs it: " << portal.calls.join(' ').toStdString();
}

} // namespace
