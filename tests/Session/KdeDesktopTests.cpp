// Velmora on a real KDE Plasma session: the rig's KWin with its global
// shortcuts and XWayland, the desktop portal with Plasma's own backend. The
// user's keys come through the portal's RemoteDesktop keyboard, which KWin
// treats as a keyboard: its shortcuts see them first, the window in front gets
// the rest.
#include "HotKeyCore/GlobalHotKeyManager.h"
#include "Platform/Linux/KWinFrontmostApplication.h"
#include "Platform/Linux/PortalGlobalShortcutSource.h"
#include "Platform/Linux/PortalRemoteDesktop.h"

#include "DictationBundle.h"
#include "DesktopUser.h"
#include "HotKeySettingsOnScreen.h"
#include "PortalSessions.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <list>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const QString said = "Dictated on Plasma.";
const QString& dictatedOnPlasma = said; // for fixtures whose own member is called `said`

QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

bool kwinScriptLoaded()
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                       "isScriptLoaded");
    call << QString::fromLatin1(platform::KWinFrontmostApplication::pluginName);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).arguments().value(0).toBool();
}

// Plasma's real GlobalShortcuts backend binds the hot key, the settings say how, and
// the chord from a keyboard presses and lets go of it.
TEST(KdePlasma, ThePortalBindsTheHotKeyTheSettingsSayHowAndTheKeysReachIt)
{
    HotKeyCore::GlobalHotKeyManager manager("VLMR", std::make_unique<platform::PortalGlobalShortcutSource>(), nullptr);
    int presses = 0, releases = 0;
    manager.onHotKeyPressed = [&] { ++presses; };
    manager.onHotKeyReleased = [&] { ++releases; };
    test::HotKeySettingsOnScreen settings(manager);
    QLabel* binding = settings.binding();
    ASSERT_NE(binding, nullptr);

    manager.registerSettings(HotKeyCore::HotKeySettings{});
    ASSERT_TRUE(test::waitUntil([&] { return manager.isRegistered() || manager.registrationError(); }, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return binding->isVisible(); }, 10s))
        << "error: " << (manager.registrationError() ? platform::describe(*manager.registrationError()).toStdString() : "");
    EXPECT_EQ(binding->text(), "Bound by the desktop as Ctrl+Space");
    EXPECT_EQ(manager.registrationError(), std::nullopt);

    test::PortalKeyboard keyboard;
    ASSERT_TRUE(keyboard.isStarted());
    keyboard.press();
    ASSERT_TRUE(test::waitUntil([&] { return presses == 1; }, 5s));
    EXPECT_EQ(releases, 0) << "held";
    keyboard.release();
    ASSERT_TRUE(test::waitUntil([&] { return releases == 1; }, 5s));
    keyboard.chord();
    ASSERT_TRUE(test::waitUntil([&] { return releases == 2; }, 5s));
    EXPECT_EQ(presses, 2);

    // Registered again (the settings applied, the layout changed): a new session, bound again,
    // though Plasma still files the trigger under the session closed a moment ago.
    QSignalSpy rebound(&manager, &HotKeyCore::GlobalHotKeyManager::registrationChanged);
    manager.registerSettings(HotKeyCore::HotKeySettings{});
    ASSERT_TRUE(test::waitUntil([&] { return rebound.count() > 0; }, 10s)) << "the desktop described the new binding";
    EXPECT_TRUE(manager.isRegistered());
    keyboard.chord();
    EXPECT_TRUE(test::waitUntil([&] { return releases == 3; }, 5s))
        << test::readFile(env("XDG_CONFIG_HOME") + "/kglobalshortcutsrc").toStdString();
}

// The built program as a Plasma user runs it, with a whisper-cli that hears `said`.
class KdeDesktop : public ::testing::Test {
protected:
    test::DictationBundle bundle{said, said};
    QProcess velmora;
    QByteArray log;
    QString typed = env("TMPDIR") + "/typed.txt";
    std::list<QProcess> windows;

    void SetUp() override
    {
        ASSERT_GT(QFileInfo(bundle.spoken).size(), 10000) << "espeak-ng made the speech";
        test::prepareInsertingUser();
    }
    void TearDown() override
    {
        velmora.terminate();
        test::waitUntil([&] { return velmora.state() == QProcess::NotRunning; }, 15s);
        for (QProcess& window : windows) {
            window.kill();
            window.waitForFinished(5000);
        }
    }
    QString logSoFar() { return QString::fromUtf8(log += velmora.readAll()); }
    void startVelmora()
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_MODEL_PATH", bundle.model);
        velmora.setProcessEnvironment(environment);
        velmora.setProcessChannelMode(QProcess::MergedChannels);
        velmora.start(bundle.executable, {});
        ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("Velmora is running"); }, 20s)) << log.toStdString();
        // Without a tray Velmora shows its window once; the user then goes back to work.
        ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("popover opened"); }, 20s)) << log.toStdString();
        // Bound once kglobalaccel has written it down.
        ASSERT_TRUE(test::waitUntil([&] {
            return test::readFile(env("XDG_CONFIG_HOME") + "/kglobalshortcutsrc").contains("toggle-dictation=Ctrl+Space");
        }, 20s)) << logSoFar().toStdString();
    }
    // A text field in its own window, native Wayland or XWayland, in front once this returns.
    QProcess& openWindow(const QString& platform, const QString& file)
    {
        QProcess& window = windows.emplace_back();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", platform);
        window.setProcessEnvironment(environment);
        window.start(VELMORA_PASTE_TARGET, {"window", file});
        QByteArray said;
        EXPECT_TRUE(test::waitUntil([&] { return (said += window.readAllStandardOutput()).endsWith("active\n")
                                                 && !said.endsWith("inactive\n"); }, 10s))
            << platform.toStdString() << ": " << said.toStdString();
        return window;
    }
    void speak()
    {
        test::runProcess(env("VELMORA_RIG_FEED_MIC"), {bundle.spoken}, QProcessEnvironment::systemEnvironment(), 30s);
    }
};

// The hot key through Plasma's portal, the paste keys through its RemoteDesktop, the
// window in front from the KWin script: the text lands in a native Wayland window and
// in an XWayland one, and quitting closes the portal's session and unloads the script.
TEST_F(KdeDesktop, TheHotKeyDictatesIntoWaylandAndXWaylandWindows)
{
    // The rig's keyboards are not readable: double tap sees only X11 windows, and says so.
    const QString dump = QString::fromUtf8(
        test::runProcess(bundle.executable, {"--dump-runtime"}, QProcessEnvironment::systemEnvironment()).standardOutput);
    EXPECT_TRUE(dump.contains("doubleTapAccess=x11-windows-only\n")) << dump.toStdString();
    startVelmora();
    for (const char* chosen : {"compositor=kde", "globalShortcutBackend=portal", "keyInjectionBackend=portal",
                               "frontmostBackend=kwin-script"})
        EXPECT_TRUE(logSoFar().contains(chosen)) << chosen << "\n" << log.toStdString();
    EXPECT_EQ(test::remoteKeyboardSessions(), 0) << "nothing asked of the desktop before a paste needs it";
    test::PortalKeyboard keyboard;
    ASSERT_TRUE(keyboard.isStarted());

    int dictations = 0;
    for (const QString platform : {"wayland", "xcb"}) {
        SCOPED_TRACE(platform.toStdString());
        const QString file = env("TMPDIR") + "/typed-" + platform + ".txt";
        openWindow(platform, file);
        keyboard.chord();
        ++dictations;
        ASSERT_TRUE(test::waitUntil([&] {
            return test::countActivations("startRequested", "globalHotKey") == dictations
                   && test::countActivations("started") == dictations;
        }, 10s)) << logSoFar().toStdString();
        speak();
        keyboard.chord();
        ASSERT_TRUE(test::waitUntil([&] { return test::readFile(file) == said.toUtf8(); }, 30s))
            << test::readFile(file).toStdString() << logSoFar().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("transcriptionCompleted") == dictations; }, 10s));
    }
    EXPECT_EQ(test::activationMessages("directInsert"), (QStringList{"inserted", "inserted"}));
    EXPECT_EQ(test::remoteKeyboardSessions(), 2) << "the test's keyboard and the one the first paste asked for";

    const int othersOpen = int(test::portalSessions().size());
    EXPECT_TRUE(kwinScriptLoaded());
    velmora.terminate();
    ASSERT_TRUE(test::waitUntil([&] { return velmora.state() == QProcess::NotRunning; }, 15s));
    EXPECT_EQ(velmora.exitCode(), 0) << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::portalSessions().size() == othersOpen - 2; }, 5s))
        << "Velmora's shortcut and keyboard sessions are closed: " << test::portalSessions().join(' ').toStdString();
    EXPECT_FALSE(kwinScriptLoaded()) << "the script is unloaded";
}

// The stop chord still held when the text is ready: the paste keys wait until it is let
// go, so the user's Ctrl coming up cannot strip ours (the XWayland window would get "v").
TEST_F(KdeDesktop, TextReadyWhileTheStopChordIsHeldLandsOnceItIsLetGo)
{
    const QString gate = env("TMPDIR") + "/transcribe-while-held";
    bundle.hear(said, gate);
    const auto openGate = qScopeGuard([&] { QFile::remove(gate); });
    startVelmora();
    test::PortalKeyboard keyboard;
    ASSERT_TRUE(keyboard.isStarted());
    const QString file = env("TMPDIR") + "/held.txt";
    openWindow("xcb", file);
    keyboard.chord();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("started") == 1; }, 10s)) << logSoFar().toStdString();
    speak();
    keyboard.press();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("transcriptionStarted") == 1; }, 10s))
        << logSoFar().toStdString();
    test::writeFile(gate, "");
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("wait until the hot key is let go"); }, 30s))
        << logSoFar().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file)) << "nothing is typed while the chord is held";
    keyboard.release();
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(file) == said.toUtf8(); }, 10s))
        << test::readFile(file).toStdString() << logSoFar().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("directInsert") == 1; }, 10s));
    EXPECT_EQ(test::activationMessages("directInsert"), QStringList{"inserted"}) << logSoFar().toStdString();
}

// With inserting off, Velmora never asks the desktop to let it type: the text is only copied.
TEST_F(KdeDesktop, InsertingOffAsksTheDesktopForNothing)
{
    test::writeFile(env("XDG_CONFIG_HOME") + "/Velmora/preferences.json",
                    QJsonDocument(QJsonObject{{"velmora.directInsert", false}, {"velmora.soundEffectsEnabled", false}}).toJson());
    startVelmora();
    test::PortalKeyboard keyboard;
    ASSERT_TRUE(keyboard.isStarted());
    const QString file = env("TMPDIR") + "/not-typed.txt";
    openWindow("wayland", file);
    keyboard.chord();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("started") == 1; }, 10s)) << logSoFar().toStdString();
    speak();
    keyboard.chord();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("transcriptionCompleted") == 1; }, 30s))
        << logSoFar().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(test::remoteKeyboardSessions(), 1) << "the test's keyboard only: " << test::portalSessions().join(' ').toStdString();
}

// KWin's script tells Velmora which native window is in front: the text of a dictation
// stopped in one is not pasted into another that came in front while it was transcribed.
TEST_F(KdeDesktop, AnotherNativeWindowInFrontIsNotPastedInto)
{
    const QString gate = env("TMPDIR") + "/transcribe-now";
    bundle.hear(said, gate);
    const auto openGate = qScopeGuard([&] { QFile::remove(gate); });
    startVelmora();
    test::PortalKeyboard keyboard;
    ASSERT_TRUE(keyboard.isStarted());
    const QString first = env("TMPDIR") + "/first.txt", second = env("TMPDIR") + "/second.txt";
    openWindow("wayland", first);
    keyboard.chord();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("started") == 1; }, 10s)) << logSoFar().toStdString();
    speak();
    keyboard.chord();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("transcriptionStarted") == 1; }, 10s))
        << logSoFar().toStdString();
    openWindow("wayland", second);
    test::writeFile(gate, "");
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("directInsert") == 1; }, 30s)) << logSoFar().toStdString();
    EXPECT_EQ(test::activationMessages("directInsert"), QStringList{"skipped: targetChanged"})
        << "the switch is seen between two Wayland windows\n" << logSoFar().toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

// A native Wayland terminal on Plasma 5.27 (GNOME's: foot dies on KWin's virtual output): KWin's
// script names it, so it gets the terminal's paste keys (Ctrl+V would reach it as \x16); and the
// user's own clipboard, copied before, is theirs again after the paste.
class Plasma5 : public test::DesktopDictation {
protected:
    Plasma5() : DesktopDictation(dictatedOnPlasma) {}
};

TEST_F(Plasma5, AWaylandTerminalGetsItsPasteKeysAndTheClipboardComesBack)
{
    startVelmora();
    // Without a tray Velmora shows its window once; the user then goes back to work.
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("popover opened"); }, 20s)) << log.toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        return test::readFile(env("XDG_CONFIG_HOME") + "/kglobalshortcutsrc").contains("toggle-dictation=Ctrl+Space");
    }, 20s)) << logSoFar().toStdString();
    test::PortalKeyboard keyboard;
    ASSERT_TRUE(keyboard.isStarted());
    const QString file = env("TMPDIR") + "/terminal.txt";
    openTerminal({"gnome-terminal", "--wait", "--"}, file);
    ASSERT_TRUE(test::waitUntil([&] {
        keyboard.type(">");
        return test::waitUntil([&] { return !test::readFile(file).isEmpty(); }, 1s);
    }, 10s)) << "the terminal is in front";
    const QByteArray typed = test::readFile(file);
    test::copyAsTheUser("the user's own words");
    dictate([&] { keyboard.chord(); }, 1);
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(file) == typed + said.toUtf8(); }, 30s))
        << test::readFile(file).toHex(' ').toStdString() << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::pasteAsTheUser() == "the user's own words"; }, 10s))
        << "the clipboard comes back: " << test::pasteAsTheUser().toStdString();
}

} // namespace
