#include "DesktopUser.h"

#include "TestSupport.h"

#include "Platform/Linux/PortalRemoteDesktop.h"

#include <QTest>

#include <QFileInfo>

using namespace std::chrono_literals;

namespace velmora::test {

QString rigTool(const char* name)
{
    return QStringLiteral(VELMORA_RIG_DIR "/") + QLatin1String(name);
}

bool pressKeys(const QString& keys)
{
    const auto done = runProcess(rigTool("gnome-key"), keys.split(QLatin1Char(' ')), QProcessEnvironment::systemEnvironment(), 10s);
    EXPECT_EQ(done.exitCode, 0) << keys.toStdString() << ": " << done.standardError.toStdString();
    return done.exitCode == 0;
}

bool pressButton(const QString& application, const QString& label, std::chrono::seconds wait)
{
    ProcessResult done;
    const bool pressed = waitUntil([&] {
        done = runProcess(rigTool("press-button"), {application, label}, QProcessEnvironment::systemEnvironment(), 20s);
        return done.exitCode == 0;
    }, wait);
    if (!pressed) {
        const auto tree = runProcess(rigTool("press-button"), {QStringLiteral("--tree")}, QProcessEnvironment::systemEnvironment(), 20s);
        ADD_FAILURE() << label.toStdString() << " in " << application.toStdString() << ": " << done.standardError.toStdString()
                      << "\nthe accessibility bus shows:\n" << tree.standardOutput.toStdString();
    }
    return pressed;
}

void copyAsTheUser(const QString& text)
{
    const auto done = runProcess(QStringLiteral("wl-copy"), {text}, QProcessEnvironment::systemEnvironment(), 10s);
    EXPECT_EQ(done.exitCode, 0) << done.standardError.toStdString();
}

QString pasteAsTheUser()
{
    return QString::fromUtf8(runProcess(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).standardOutput);
}

namespace {
constexpr int controlKeysym = 0xffe3, spaceKeysym = 0x20;
}

PortalKeyboard::PortalKeyboard(const std::function<void()>& answer)
    : m_session(std::make_unique<platform::PortalRemoteDesktop>(
        platform::PortalRemoteDesktop::TokenStore{[] { return QString(); }, [](const QString&) {}}))
{
    m_session->start();
    if (answer)
        answer();
    m_started = waitUntil([&] { return m_session->isStarted(); }, 10s);
}

PortalKeyboard::~PortalKeyboard() = default;

void PortalKeyboard::press()
{
    key(controlKeysym, true), key(spaceKeysym, true);
}

void PortalKeyboard::release()
{
    key(spaceKeysym, false), key(controlKeysym, false);
}

void PortalKeyboard::chord()
{
    press();
    QTest::qWait(50);
    release();
}

void PortalKeyboard::type(const QString& text)
{
    for (const QChar character : text) {
        key(character.unicode(), true);
        key(character.unicode(), false);
    }
}

void PortalKeyboard::key(int keysym, bool down)
{
    EXPECT_TRUE(m_session->sendKeysym(keysym, down)) << keysym;
}

bool showsButton(const QString& application, const QString& label)
{
    return runProcess(rigTool("press-button"), {QStringLiteral("--shows"), application, label},
                      QProcessEnvironment::systemEnvironment(), 20s)
               .exitCode
        == 0;
}

DesktopDictation::DesktopDictation(const QString& said)
    : said(said)
    , bundle(said, said)
{
}

void DesktopDictation::SetUp()
{
    ASSERT_GT(QFileInfo(bundle.spoken).size(), 10000) << "espeak-ng made the speech";
    prepareInsertingUser();
}

void DesktopDictation::TearDown()
{
    quitVelmora();
    for (QProcess& window : windows) {
        window.kill();
        window.waitForFinished(5000);
    }
}

QString DesktopDictation::logSoFar()
{
    return QString::fromUtf8(log += velmora.readAll());
}

void DesktopDictation::startVelmora()
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_MODEL_PATH"), bundle.model);
    velmora.setProcessEnvironment(environment);
    velmora.setProcessChannelMode(QProcess::MergedChannels);
    log.clear(); // a restart's log is its own
    velmora.start(bundle.executable, {});
    ASSERT_TRUE(waitUntil([&] { return logSoFar().contains(QStringLiteral("Velmora is running")); }, 20s)) << log.toStdString();
}

void DesktopDictation::quitVelmora()
{
    velmora.terminate();
    waitUntil([&] { return velmora.state() == QProcess::NotRunning; }, 15s);
    logSoFar();
}

void DesktopDictation::openWindow(const QString& platform, const QString& file)
{
    QProcess& window = windows.emplace_back();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(VELMORA_PASTE_TARGET), {QStringLiteral("window"), file});
    QByteArray shown;
    EXPECT_TRUE(waitUntil([&] { return (shown += window.readAllStandardOutput()).endsWith("active\n")
                                       && !shown.endsWith("inactive\n"); }, 10s))
        << platform.toStdString() << ": " << shown.toStdString();
}

void DesktopDictation::dictate(const std::function<void()>& chord, int dictation)
{
    chord();
    ASSERT_TRUE(waitUntil([&] { return countActivations(QStringLiteral("started")) == dictation; }, 15s))
        << logSoFar().toStdString();
    speak();
    chord();
    ASSERT_TRUE(waitUntil([&] { return countActivations(QStringLiteral("transcriptionStarted")) == dictation; }, 15s))
        << logSoFar().toStdString();
}

void DesktopDictation::holdToTalk(const std::function<void()>& press, const std::function<void()>& release)
{
    press();
    ASSERT_TRUE(waitUntil([&] { return countActivations(QStringLiteral("started")) == 1; }, 10s)) << logSoFar().toStdString();
    speak();
    QTest::qWait(1500); // well into the desktop's repeats
    EXPECT_EQ(countActivations(QStringLiteral("stopRequested")), 0) << "still held";
    release();
    ASSERT_TRUE(waitUntil([&] { return countActivations(QStringLiteral("transcriptionCompleted")) == 1; }, 30s))
        << logSoFar().toStdString();
    EXPECT_EQ(countActivations(QStringLiteral("startRequested"), QStringLiteral("hotKeyHoldStart")), 1);
    EXPECT_EQ(countActivations(QStringLiteral("stopRequested"), QStringLiteral("hotKeyHoldRelease")), 1);
    EXPECT_EQ(countActivations(QStringLiteral("started")), 1);
}

void DesktopDictation::openTerminal(const QStringList& terminal, const QString& file)
{
    QProcess& window = windows.emplace_back();
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(terminal.first(), terminal.mid(1) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                                  QStringLiteral("stty -icanon -echo; exec cat > \"$0\""), file});
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(file); }, 20s)) << terminal.join(' ').toStdString() << " runs";
}

void DesktopDictation::speak()
{
    runProcess(QStringLiteral(VELMORA_RIG_DIR "/feed-mic"), {bundle.spoken}, QProcessEnvironment::systemEnvironment(), 30s);
}

} // namespace velmora::test
