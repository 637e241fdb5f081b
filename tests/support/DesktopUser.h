#pragma once

#include "DictationBundle.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>

namespace velmora::platform {
class PortalRemoteDesktop;
}

namespace velmora::test {

// A program of the rig (tests/rig).
QString rigTool(const char* name);
// The user's hands on a GNOME session, through Mutter's own keyboard: "key ctrl+space", "type >".
bool pressKeys(const QString& keys);
// A control of a program's window, pressed through the accessibility bus once it shows, as a
// screen reader's user would; on failure the bus's tree goes into the test's log.
bool pressButton(const QString& application, const QString& label, std::chrono::seconds wait = std::chrono::seconds(20));
// Whether a program's window shows that control now: a dialog answered may linger a moment, and a
// press meant for the next one must not land on it.
bool showsButton(const QString& application, const QString& label);

// The user's clipboard, through wl-clipboard as a Wayland program sees it (on GNOME, which has no
// data control, wl-clipboard briefly takes the focus for it).
void copyAsTheUser(const QString& text);
QString pasteAsTheUser();

// The test's own keyboard: a RemoteDesktop session of the real portal, which Plasma 5.27 grants an
// unsandboxed caller without asking; where the desktop asks, `answer` answers its dialog.
class PortalKeyboard {
public:
    explicit PortalKeyboard(const std::function<void()>& answer = {});
    ~PortalKeyboard();
    bool isStarted() const { return m_started; }
    void press();   // Ctrl+Space down
    void release(); // and up
    void chord();
    void type(const QString& text); // Latin-1 text, one keysym a character

private:
    void key(int keysym, bool down);

    std::unique_ptr<platform::PortalRemoteDesktop> m_session;
    bool m_started = false;
};

// The built program as a desktop user runs it, with a whisper-cli that hears `said`, and text
// fields in their own windows to dictate into.
class DesktopDictation : public ::testing::Test {
protected:
    explicit DesktopDictation(const QString& said);
    void SetUp() override;
    void TearDown() override;

    QString logSoFar();
    // Started as at login; returns once it runs.
    void startVelmora();
    void quitVelmora();
    // A text field in its own window, native Wayland ("wayland") or XWayland ("xcb"), in front once this returns.
    void openWindow(const QString& platform, const QString& file);
    // The speech, into the rig's microphone.
    void speak();
    // The hot key (`chord`) around the speech: dictation number `dictation`, up to its transcription.
    void dictate(const std::function<void()>& chord, int dictation);
    // With the hot key set to Hold: held from `press` to `release` well past the desktop's repeats,
    // with speech between, it is one dictation.
    void holdToTalk(const std::function<void()>& press, const std::function<void()>& release);
    // A terminal (its program and options before "--" or "-e") running a reader that writes each key
    // as it comes, unechoed, to `file`: what the terminal passes on is what lands. Returns once it runs.
    void openTerminal(const QStringList& terminal, const QString& file);

    const QString said;
    DictationBundle bundle;
    QProcess velmora;
    QByteArray log;
    std::list<QProcess> windows;
};

} // namespace velmora::test
