// Velmora on a real GNOME Shell 43 session, as a user of Debian 12's GNOME runs
// it: the tray is the AppIndicator extension, the hot key is the custom
// shortcut Velmora offers to add (GNOME's portal binds none), the paste keys go
// through the RemoteDesktop portal, whose dialog the test answers through the
// accessibility bus as a screen reader's user would. The user's keys come from
// Mutter's own remote-desktop keyboard (tests/rig/gnome-keys).
#include "DesktopUser.h"
#include "PortalSessions.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <list>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const QString dictated = "Dictated on GNOME.";
const QString portalDialogs = "xdg-desktop-portal-gnome";

QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// GNOME's question whether Velmora may type, answered as a user does: the switch that lets
// it type, then Share.
bool allowTyping()
{
    return test::pressButton(portalDialogs, "Allow remote interaction") && test::pressButton(portalDialogs, "Share", 5s);
}

// The X11 window the desktop has in front (Velmora's windows are XWayland ones).
QString activeX11Window()
{
    return QString::fromUtf8(test::runProcess("xdotool", {"getactivewindow", "getwindowname"}).standardOutput).trimmed();
}

QString gnomeCustomShortcuts()
{
    return QString::fromUtf8(test::runProcess("gsettings", {"get", "org.gnome.settings-daemon.plugins.media-keys",
                                                             "custom-keybindings"}).standardOutput);
}

class GnomeDesktop : public test::DesktopDictation {
protected:
    GnomeDesktop() : DesktopDictation(dictated) {}

    // Started as at login, with the offer of GNOME's shortcut answered Yes from the keyboard, as
    // a user does, and the confirmation closed.
    void startVelmoraAndAcceptTheShortcut()
    {
        startVelmora();
        for (const char* chosen : {"compositor=gnome", "globalShortcutBackend=x11", "keyInjectionBackend=portal"})
            EXPECT_TRUE(logSoFar().contains(chosen)) << chosen << "\n" << log.toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return logSoFar().contains("tray icon registered with the desktop's item host"); }, 10s))
            << log.toStdString();

        ASSERT_TRUE(test::waitUntil([&] { return activeX11Window() == "Velmora"; }, 20s))
            << "the offer is in front: " << activeX11Window().toStdString() << "\n" << logSoFar().toStdString();
        ASSERT_TRUE(test::pressKeys("key return"));
        ASSERT_TRUE(test::waitUntil([&] { return gnomeCustomShortcuts().contains("velmora"); }, 10s))
            << gnomeCustomShortcuts().toStdString() << logSoFar().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return activeX11Window() == "Velmora"; }, 10s)) << "the confirmation";
        ASSERT_TRUE(test::pressKeys("key return"));
        ASSERT_TRUE(test::waitUntil([&] { return activeX11Window() != "Velmora"; }, 10s)) << "closed";
    }

    // Ctrl+Space, which GNOME turns into `velmora --toggle`, around the speech.
    void dictate(int dictation)
    {
        DesktopDictation::dictate([] { ASSERT_TRUE(test::pressKeys("key ctrl+space")); }, dictation);
    }
};

// The first start on GNOME: the shortcut offer, answered once, is what starts and stops
// dictations in every window; the desktop is asked to let Velmora type only at the first
// paste, once; the text lands in a native Wayland window and in an XWayland one. In the tray
// of the AppIndicator extension the answered offer must not leave Velmora thinking it is in
// front (every dictation was skipped as pasted into Velmora itself).
TEST_F(GnomeDesktop, TheOfferedShortcutDictatesAndThePasteAsksOnce)
{
    startVelmoraAndAcceptTheShortcut();
    EXPECT_EQ(test::remoteKeyboardSessions(), 0) << "nothing asked of the desktop before a paste needs it";

    const QString wayland = env("TMPDIR") + "/typed-wayland.txt";
    openWindow("wayland", wayland);
    test::copyAsTheUser("the user's own words");
    dictate(1);
    ASSERT_TRUE(allowTyping());
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(wayland) == said.toUtf8(); }, 30s))
        << test::readFile(wayland).toStdString() << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::pasteAsTheUser() == "the user's own words"; }, 10s))
        << "the clipboard comes back: " << test::pasteAsTheUser().toStdString();
    EXPECT_EQ(test::remoteKeyboardSessions(), 1);

    const QString xwayland = env("TMPDIR") + "/typed-xwayland.txt";
    openWindow("xcb", xwayland);
    dictate(2);
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(xwayland) == said.toUtf8(); }, 30s))
        << "no second question: " << test::readFile(xwayland).toStdString() << logSoFar().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("directInsert") == 2; }, 10s));
    EXPECT_EQ(test::activationMessages("directInsert"), (QStringList{"inserted", "inserted"}));
    EXPECT_EQ(test::remoteKeyboardSessions(), 1) << "the one keyboard is kept";
    EXPECT_EQ(test::readFile(wayland), said.toUtf8()) << "pasted once";
}

// The desktop's question cancelled: the text stays on the clipboard, the status says what
// happened in GNOME's words, and the next paste asks again instead of failing for good.
TEST_F(GnomeDesktop, ACancelledQuestionIsAskedAgainAtTheNextPaste)
{
    startVelmoraAndAcceptTheShortcut();
    const QString file = env("TMPDIR") + "/typed.txt";
    openWindow("wayland", file);
    dictate(1);
    ASSERT_TRUE(test::pressButton(portalDialogs, "Cancel"));
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("directInsert") == 1; }, 30s)) << logSoFar().toStdString();
    EXPECT_EQ(test::activationMessages("directInsert"),
              QStringList{"skipped: paste (typing was not allowed; you are asked again next time)"});
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(test::remoteKeyboardSessions(), 0);
    ASSERT_TRUE(test::waitUntil([] { return !test::showsButton(portalDialogs, "Share"); }, 10s)) << "the question is gone";

    dictate(2);
    ASSERT_TRUE(allowTyping());
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(file) == said.toUtf8(); }, 30s))
        << test::readFile(file).toStdString() << logSoFar().toStdString();
    EXPECT_EQ(test::activationMessages("directInsert").value(1), "inserted");
}

// GNOME does not say which Wayland window is in front, but the terminal's own widget tells
// the accessibility bus that it has the keyboard: the paste keys are the terminal's, not a
// Ctrl+V it would pass on as a control character.
TEST_F(GnomeDesktop, AGtkTerminalGetsTheTerminalsPasteKeys)
{
    startVelmoraAndAcceptTheShortcut();
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("following the focus on the accessibility bus"); }, 10s))
        << log.toStdString();
    const QString file = env("TMPDIR") + "/terminal.txt";
    openTerminal({"gnome-terminal", "--wait", "--"}, file);
    // The user's first key shows the terminal has the keyboard.
    ASSERT_TRUE(test::waitUntil([&] { return test::pressKeys("type >") && test::waitUntil([&] { return !test::readFile(file).isEmpty(); }, 1s); }, 10s));
    ASSERT_EQ(test::readFile(file), ">");

    dictate(1);
    ASSERT_TRUE(allowTyping());
    ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("directInsert") == 1; }, 30s)) << logSoFar().toStdString();
    EXPECT_EQ(test::activationMessages("directInsert"), QStringList{"inserted"}) << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(file) == ">" + said.toUtf8(); }, 10s))
        << "Ctrl+V would have sent \\x16: " << test::readFile(file).toHex(' ').toStdString() << logSoFar().toStdString();
}

} // namespace
