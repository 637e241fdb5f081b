// Velmora on the desktops of Debian 13, as their users run it: GNOME 48 and
// Plasma 6.3, whose portals bind a shortcut only for an application they know
// (Velmora registers its installed menu entry's id) and keep the permission to
// type once the user allowed it. Run inside the Debian 13 root by
// scripts/desktop-tests, which names the desktop in VELMORA_DESKTOP.
#include "DesktopUser.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QProcess>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const QString dictated = "Dictated on a newer desktop.";

QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// What scripts/install writes, in the user's applications folder.
// A user who holds the hot key to talk and does not insert: what the key does, alone.
void prepareHoldingUser()
{
    const QString folder = env("XDG_CONFIG_HOME") + "/Velmora";
    test::writeFile(folder + "/preferences.json",
                    QJsonDocument(QJsonObject{{"velmora.hotKeyMode", "hold"}, {"velmora.directInsert", false},
                                              {"velmora.soundEffectsEnabled", false}})
                        .toJson());
}

void installMenuEntry(const QString& executable)
{
    const QString folder = QDir::homePath() + "/.local/share/applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    test::writeFile(folder + "/com.orvane.velmora.desktop",
                    "[Desktop Entry]\nType=Application\nName=Velmora\nExec=" + executable.toUtf8() + "\n");
}

// A test that runs on one desktop, the one scripts/desktop-tests names, and skips the other.
class OnDesktop : public test::DesktopDictation {
protected:
    explicit OnDesktop(const char* desktop) : DesktopDictation(dictated), m_desktop(desktop) {}
    void SetUp() override
    {
        if (env("VELMORA_DESKTOP") != QLatin1String(m_desktop))
            GTEST_SKIP() << "a " << m_desktop << " session (scripts/desktop-tests)";
        DesktopDictation::SetUp();
    }

private:
    const char* m_desktop;
};

class Gnome48 : public OnDesktop {
protected:
    Gnome48() : OnDesktop("gnome48") {}
    // Ctrl+Space from the user's keyboard, around the speech.
    void dictate(int dictation)
    {
        DesktopDictation::dictate([] { ASSERT_TRUE(test::pressKeys("key ctrl+space")); }, dictation);
        EXPECT_EQ(test::countActivations("startRequested", "globalHotKey"), dictation) << "the portal's shortcut";
    }
};

// The first start: GNOME asks once to add the shortcut for Velmora, and once, at the first paste,
// to let it type ("Remember This Selection" is ticked from the start). Started again, neither is asked: the hot key
// works and the text lands at once.
TEST_F(Gnome48, ThePortalBindsForTheInstalledEntryAndEachQuestionIsAskedOnce)
{
    installMenuEntry(bundle.executable);
    startVelmora();
    EXPECT_TRUE(logSoFar().contains("globalShortcutBackend=portal")) << log.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return logSoFar().contains("tray icon registered with the desktop's item host"); }, 10s))
        << "the AppIndicator extension's tray: " << log.toStdString();
    ASSERT_TRUE(test::pressButton("shortcuts", "Add")) << "GNOME's Add Keyboard Shortcuts";
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 10s)) << log.toStdString();

    const QString first = env("TMPDIR") + "/first.txt";
    openWindow("wayland", first);
    test::copyAsTheUser("the user's own words");
    dictate(1);
    ASSERT_TRUE(test::pressButton("portal-gnome", "Allow Remote Interaction"));
    ASSERT_TRUE(test::pressButton("portal-gnome", "Share", 5s));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(first) == said.toUtf8(); }, 30s))
        << test::readFile(first).toStdString() << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::pasteAsTheUser() == "the user's own words"; }, 10s))
        << "the clipboard comes back: " << test::pasteAsTheUser().toStdString();

    quitVelmora();
    startVelmora();
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 10s))
        << "without asking again: " << log.toStdString();
    const QString second = env("TMPDIR") + "/second.txt";
    openWindow("wayland", second);
    dictate(2);
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(second) == said.toUtf8(); }, 30s))
        << "no question this time: " << test::readFile(second).toStdString() << logSoFar().toStdString();
    EXPECT_EQ(test::activationMessages("directInsert"), (QStringList{"inserted", "inserted"}));
}

// Held, GNOME repeats Activated every 30 ms or so after half a second, then one Deactivated:
// one dictation, from the press to the release.
TEST_F(Gnome48, HoldingTheChordTalksUntilItIsLetGo)
{
    prepareHoldingUser();
    installMenuEntry(bundle.executable);
    startVelmora();
    // Asked once per user: only where no earlier test of this session answered it.
    if (!test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 5s))
        ASSERT_TRUE(test::pressButton("shortcuts", "Add"));
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 10s)) << log.toStdString();
    holdToTalk([] { ASSERT_TRUE(test::pressKeys("down ctrl") && test::pressKeys("down space")); },
               [] { ASSERT_TRUE(test::pressKeys("up space") && test::pressKeys("up ctrl")); });
}

// GNOME's terminal says on the accessibility bus that it has the keyboard: its paste keys.
TEST_F(Gnome48, AGtkTerminalGetsTheTerminalsPasteKeys)
{
    installMenuEntry(bundle.executable);
    startVelmora();
    if (!test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 5s))
        ASSERT_TRUE(test::pressButton("shortcuts", "Add"));
    const QString file = env("TMPDIR") + "/terminal.txt";
    openTerminal({"gnome-terminal", "--wait", "--"}, file);
    ASSERT_TRUE(test::waitUntil([&] { return test::pressKeys("type >") && test::waitUntil([&] { return !test::readFile(file).isEmpty(); }, 1s); }, 10s));
    ASSERT_EQ(test::readFile(file), ">");
    dictate(1);
    ASSERT_TRUE(test::pressButton("portal-gnome", "Allow Remote Interaction"));
    ASSERT_TRUE(test::pressButton("portal-gnome", "Share", 5s));
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(file) == ">" + said.toUtf8(); }, 30s))
        << "Ctrl+V would have sent \\x16: " << test::readFile(file).toHex(' ').toStdString() << logSoFar().toStdString();
}

class Plasma6 : public OnDesktop {
protected:
    Plasma6() : OnDesktop("plasma6") {}
    // Plasma's shortcut settings: Velmora's entries, by component.
    QString shortcutSettings() { return QString::fromUtf8(test::readFile(env("XDG_CONFIG_HOME") + "/kglobalshortcutsrc")); }
    void dictate(test::PortalKeyboard& keyboard, int dictation)
    {
        DesktopDictation::dictate([&] { keyboard.chord(); }, dictation);
        EXPECT_EQ(test::countActivations("startRequested", "globalHotKey"), dictation)
            << "the portal's shortcut: " << shortcutSettings().toStdString();
    }
};

// Plasma 6 files the shortcut under the application the portal knows, once: started again,
// Velmora's shortcut is the same entry and still fires, and the permission to type, allowed
// once with "restore", is not asked for again.
TEST_F(Plasma6, TheShortcutIsFiledUnderTheApplicationAndKeptAcrossStarts)
{
    installMenuEntry(bundle.executable);
    startVelmora();
    EXPECT_TRUE(logSoFar().contains("globalShortcutBackend=portal")) << log.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 15s)) << log.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return shortcutSettings().contains("[com.orvane.velmora]"); }, 10s))
        << shortcutSettings().toStdString();
    // The user's keys, through a keyboard the desktop asks about once.
    test::PortalKeyboard keyboard([] { test::pressButton("portal-kde", "Share"); });
    ASSERT_TRUE(keyboard.isStarted());

    const QString first = env("TMPDIR") + "/first.txt";
    openWindow("wayland", first);
    test::copyAsTheUser("the user's own words");
    dictate(keyboard, 1);
    ASSERT_TRUE(test::pressButton("portal-kde", "Share"));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(first) == said.toUtf8(); }, 30s))
        << test::readFile(first).toStdString() << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::pasteAsTheUser() == "the user's own words"; }, 10s))
        << "the clipboard comes back: " << test::pasteAsTheUser().toStdString();

    quitVelmora();
    startVelmora();
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 15s)) << log.toStdString();
    const QString second = env("TMPDIR") + "/second.txt";
    openWindow("wayland", second);
    dictate(keyboard, 2);
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(second) == said.toUtf8(); }, 30s))
        << "no question this time: " << test::readFile(second).toStdString() << logSoFar().toStdString();
    const QString settings = shortcutSettings();
    EXPECT_EQ(settings.count("toggle-dictation="), 1) << "one entry, not one per session:\n" << settings.toStdString();
}

// KWin's script names the window in front: foot's process holds the pseudo-terminal, so it gets
// the terminal's paste keys.
TEST_F(Plasma6, AWaylandTerminalGetsTheTerminalsPasteKeys)
{
    installMenuEntry(bundle.executable);
    startVelmora();
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 15s)) << log.toStdString();
    test::PortalKeyboard keyboard([] { test::pressButton("portal-kde", "Share"); });
    ASSERT_TRUE(keyboard.isStarted());
    const QString file = env("TMPDIR") + "/terminal.txt";
    openTerminal({"foot", "--"}, file);
    ASSERT_TRUE(test::waitUntil([&] {
        keyboard.type(">");
        return test::waitUntil([&] { return !test::readFile(file).isEmpty(); }, 1s);
    }, 10s));
    const QByteArray typed = test::readFile(file);
    dictate(keyboard, 1);
    ASSERT_TRUE(test::pressButton("portal-kde", "Share"));
    EXPECT_TRUE(test::waitUntil([&] { return test::readFile(file) == typed + said.toUtf8(); }, 30s))
        << "Ctrl+V would have sent \\x16: " << test::readFile(file).toHex(' ').toStdString() << logSoFar().toStdString();
}

// Held, Plasma repeats Activated 20 to 25 times a second, then one Deactivated: one dictation.
TEST_F(Plasma6, HoldingTheChordTalksUntilItIsLetGo)
{
    prepareHoldingUser();
    installMenuEntry(bundle.executable);
    startVelmora();
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 15s)) << log.toStdString();
    test::PortalKeyboard keyboard([] { test::pressButton("portal-kde", "Share"); });
    ASSERT_TRUE(keyboard.isStarted());
    holdToTalk([&] { keyboard.press(); }, [&] { keyboard.release(); });
}

} // namespace
