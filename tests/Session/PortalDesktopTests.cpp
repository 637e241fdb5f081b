// Velmora on the desktops of Debian 13, as their users run it: GNOME 48 and
// Plasma 6.3, whose portals bind a shortcut only for an application they know
// (Velmora registers its installed menu entry's id) and keep the permission to
// type once the user allowed it. Run inside the Debian 13 root by
// scripts/desktop-tests, which names the desktop in VELMORA_DESKTOP.
#include "DesktopUser.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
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
void installMenuEntry(const QString& executable)
{
    const QString folder = QDir::homePath() + "/.local/share/applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    test::writeFile(folder + "/com.orvane.velmora.desktop",
                    "[Desktop Entry]\nType=Application\nName=Velmora\nExec=" + executable.toUtf8() + "\n");
}

// The user's clipboard, through wl-clipboard as a Wayland program sees it (GNOME has no data
// control: wl-clipboard briefly takes the focus for it).
void copyAsTheUser(const QString& text)
{
    QProcess copy;
    copy.start("wl-copy", {text});
    ASSERT_TRUE(copy.waitForFinished(10000));
    ASSERT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
}

QString pasteAsTheUser()
{
    return QString::fromUtf8(test::runProcess("wl-paste", {"--no-newline"}).standardOutput);
}

class Gnome48 : public test::DesktopDictation {
protected:
    Gnome48() : DesktopDictation(dictated) {}
    void SetUp() override
    {
        if (env("VELMORA_DESKTOP") != "gnome48")
            GTEST_SKIP() << "a GNOME 48 session (scripts/desktop-tests)";
        DesktopDictation::SetUp();
    }
    // Ctrl+Space from the user's keyboard, around the speech.
    void dictate(int dictation)
    {
        ASSERT_TRUE(test::pressKeys("key ctrl+space"));
        ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("started") == dictation; }, 15s))
            << logSoFar().toStdString();
        EXPECT_EQ(test::countActivations("startRequested", "globalHotKey"), dictation) << "the portal's shortcut";
        speak();
        ASSERT_TRUE(test::pressKeys("key ctrl+space"));
        ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("transcriptionStarted") == dictation; }, 15s))
            << logSoFar().toStdString();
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
    ASSERT_TRUE(test::pressButton("shortcuts", "Add")) << "GNOME's Add Keyboard Shortcuts";
    ASSERT_TRUE(test::waitUntil([&] { return logSoFar().contains("the desktop bound the hot key"); }, 10s)) << log.toStdString();

    const QString first = env("TMPDIR") + "/first.txt";
    openWindow("wayland", first);
    copyAsTheUser("the user's own words");
    dictate(1);
    ASSERT_TRUE(test::pressButton("portal-gnome", "Allow Remote Interaction"));
    ASSERT_TRUE(test::pressButton("portal-gnome", "Share", 5s));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(first) == said.toUtf8(); }, 30s))
        << test::readFile(first).toStdString() << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return pasteAsTheUser() == "the user's own words"; }, 10s))
        << "the clipboard comes back: " << pasteAsTheUser().toStdString();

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

class Plasma6 : public test::DesktopDictation {
protected:
    Plasma6() : DesktopDictation(dictated) {}
    void SetUp() override
    {
        if (env("VELMORA_DESKTOP") != "plasma6")
            GTEST_SKIP() << "a Plasma 6 session (scripts/desktop-tests)";
        DesktopDictation::SetUp();
    }
    // Plasma's shortcut settings: Velmora's entries, by component.
    QString shortcutSettings() { return QString::fromUtf8(test::readFile(env("XDG_CONFIG_HOME") + "/kglobalshortcutsrc")); }
    void dictate(test::PortalKeyboard& keyboard, int dictation)
    {
        keyboard.chord();
        ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("started") == dictation; }, 15s))
            << logSoFar().toStdString() << shortcutSettings().toStdString();
        EXPECT_EQ(test::countActivations("startRequested", "globalHotKey"), dictation) << "the portal's shortcut";
        speak();
        keyboard.chord();
        ASSERT_TRUE(test::waitUntil([&] { return test::countActivations("transcriptionStarted") == dictation; }, 15s))
            << logSoFar().toStdString();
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
    copyAsTheUser("the user's own words");
    dictate(keyboard, 1);
    ASSERT_TRUE(test::pressButton("portal-kde", "Share"));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(first) == said.toUtf8(); }, 30s))
        << test::readFile(first).toStdString() << logSoFar().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return pasteAsTheUser() == "the user's own words"; }, 10s))
        << "the clipboard comes back: " << pasteAsTheUser().toStdString();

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

} // namespace
