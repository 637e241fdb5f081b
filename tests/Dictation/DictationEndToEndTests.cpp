// A batch dictation through the real parts: the sound server's TestMic, the
// transcriber with a whisper-cli that answers a known text, the X clipboard, XTest
// and another client in front.
#include "Audio/AudioRecorderService.h"
#include "BrowserBridge/BrowserBridge.h"
#include "BrowserBridge/BrowserBridgeCodec.h"
#include "BrowserBridge/BrowserBridgeCoordinator.h"
#include "BrowserBridge/LineDecoder.h"
#include "Dictation/DictationController.h"
#include "Dictation/DictationStack.h"
#include "Dictation/KeptRecordingFolder.h"
#include "Dictation/RecordingKeeper.h"
#include "Dictation/PartTranscription.h"
#include "Engine/VoiceActivityTool.h"
#include "Vocabulary/VocabularyStore.h"
#include "Vocabulary/VocabularySync.h"
#include "Engine/BundledWhisperRuntime.h"
#include "Engine/WhisperStreamTranscriber.h"
#include "Engine/WhisperTranscriber.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Platform/TextDelivery.h"
#include "Preferences/PreferenceKeys.h"
#include "TextDelivery/DirectInserter.h"
#include "TextDelivery/OwnApplicationFocus.h"
#include "TextDelivery/SystemPasteboard.h"
#include "TextDelivery/TranscriptionNotificationService.h"
#include "Platform/Linux/FreedesktopNotifications.h"
#include "Platform/Linux/MainBundle.h"
#include "Platform/Linux/SoundFile.h"
#include "Platform/Linux/WorkFolder.h"

#include "NotificationBus.h"
#include "PartServices.h"
#include "PartStandIns.h"
#include "TestSupport.h"
#include "X11TestClient.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <csignal>

using namespace velmora;

namespace {

// The speech tools the built bundle ships.
std::optional<BundledWhisperRuntime> shippedRuntime()
{
    return BundledWhisperRuntime::current(
        platform::MainBundle::forExecutable(test::bundleDir() + "/bin/velmora", std::nullopt));
}

// Another application's text field, in front as the user works in it; what it is given goes into `typed`.
::testing::AssertionResult frontTarget(QProcess& target, const QString& typed,
                                       const std::shared_ptr<platform::FrontmostApplicationSource>& frontmost)
{
    target.start(VELMORA_PASTE_TARGET, {"window", typed});
    if (!target.waitForReadyRead(10000))
        return ::testing::AssertionFailure() << "the target window did not start";
    const bool inFront = test::waitUntil([&] {
        const auto now = frontmost->current();
        return now && now->processId == target.processId();
    }, std::chrono::seconds(10));
    return inFront ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the target is not in front";
}

// What the user says in the dictations spoken into TestMic.
const QStringList workPhrases{"The quarterly report is due on Friday, please send your numbers before noon.",
                              "We moved the meeting with the design team to Thursday afternoon.",
                              "Remember to book the train tickets for the conference in March.",
                              "Could you ask the landlord whether the heating will be repaired this week?"};

} // namespace

TEST(DictationEndToEnd, SpeakStopAndTheTextIsEverywhereItShouldBe)
{
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    namespace Keys = PreferenceKeys;
    (void)defaults.setBool(Keys::directInsert, true);
    (void)defaults.setBool(Keys::autoCopyToClipboard, true);
    (void)defaults.setBool(Keys::notifyOnTranscriptionComplete, true);
    (void)defaults.setBool(Keys::autoClearTranscript, false);
    (void)defaults.setBool(Keys::soundEffectsEnabled, false);
    ASSERT_TRUE(test::setKeyboardLayout("us"));
    // A session bus with a notification server that writes down what it is told.
    test::PrivateBus bus;
    test::RecordingServer server;
    ASSERT_TRUE(server.serveOn(bus.connect("server")));
    TranscriptionNotificationService notices(
        std::make_unique<platform::FreedesktopNotifications>(bus.connect("velmora")));

    // The tool checks that it was given a real recording, then answers.
    const QString heard = dir.path() + "/heard.wav";
    const QString cli = test::writeScript(dir.path() + "/whisper-cli",
                                          "cat > '" + heard.toUtf8() + "'\n"
                                          "[ $(wc -c < '" + heard.toUtf8() + "') -gt 32000 ] || exit 3\n"
                                          + test::answerAsWhisper("printf 'We ship kubernetis on Friday.'"));
    test::writeFile(dir.path() + "/model.bin", "model");

    QDir().mkpath(dir.path() + "/recordings");
    AudioRecorderService recorder(test::privateFolder(dir.path() + "/recordings"));
    auto transcriber = std::make_shared<WhisperTranscriber>(
        [](const WhisperConfiguration&) { return std::optional<QString>(); },
        [] { return std::optional<BundledWhisperRuntime>(); });
    SystemPasteboard clipboard(platform::Selection::clipboard), primary(platform::Selection::primary);
    DirectInserter inserter(clipboard, primary);
    const auto frontmost = std::shared_ptr(platform::TextDelivery::frontmostApplication());
    std::vector<QString> removed;

    DictationServices services;
    services.defaults = &defaults;
    services.recorder = &recorder;
    services.transcribeRecording = defaultRecordingTranscriber(transcriber);
    services.inserter = &inserter;
    services.clipboard = &clipboard;
    services.canPostKeys = [] { return platform::TextDelivery::keyInjector()->canPost(); };
    services.frontmost = [frontmost] { return frontmost->current(); };
    services.ownFocus = &ownApplicationHasFocus;
    services.logger.emplace(dir.path() + "/activation.log", 1'000'000);
    services.notices = &notices;
    services.removeFile = [&removed](const QString& path) {
        removed.push_back(path);
        QFile::remove(path);
    };
    services.loadVocabulary = [] {
        return QList<VocabularyEntry>{{QUuid::createUuid(), "Kubernetes", {"kubernetis"}}};
    };
    DictationController controller(std::move(services), {cli, dir.path() + "/model.bin", "en"});

    // Another application in front, as the user works in it.
    QProcess target;
    const QString typed = dir.path() + "/typed.txt";
    ASSERT_TRUE(frontTarget(target, typed, frontmost));

    controller.transcript().setText("Earlier words.");
    controller.toggleRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return controller.isRecording(); }, std::chrono::seconds(10)))
        << controller.errorMessage().toStdString();
    // The user speaks into TestMic.
    const QString spoken = dir.path() + "/spoken.wav";
    ASSERT_EQ(test::runProcess("espeak-ng", {"-w", spoken, "We ship Kubernetes on Friday."}).exitCode, 0);
    QProcess feed;
    feed.start(QString::fromLocal8Bit(qgetenv("VELMORA_RIG_FEED_MIC")), {spoken});
    ASSERT_TRUE(feed.waitForFinished(15000));
    controller.toggleRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isRecording() && !controller.isTranscribing(); },
                                std::chrono::seconds(20)))
        << controller.errorMessage().toStdString();
    ASSERT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();

    EXPECT_EQ(controller.transcript().text(), "Earlier words.\nWe ship Kubernetes on Friday.");
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(typed) == "We ship Kubernetes on Friday."; }))
        << test::readFile(typed).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return controller.statusMessage() == "Transcription complete · Inserted & copied"; }))
        << controller.statusMessage().toStdString();
    EXPECT_GT(QFileInfo(heard).size(), 1000) << "the tool got the recording";
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(removed[0])) << "the recording is gone";

    QStringList actions;
    for (const QByteArray& line : test::readFile(dir.path() + "/activation.log").split('\n'))
        if (!line.isEmpty())
            actions << QJsonDocument::fromJson(line).object().value("action").toString();
    EXPECT_EQ(actions, (QStringList{"startRequested", "started", "stopRequested", "stopped", "transcriptionStarted",
                                    "directInsert", "transcriptionCompleted"}));
    ASSERT_TRUE(test::waitUntil([&] { return !server.calls.empty(); }));
    EXPECT_EQ(server.calls[0].body, "Transcription complete and copied to clipboard.");
    target.kill();
    target.waitForFinished();
}

TEST(DictationStack, RealServicesWiredToTheController)
{
    QTemporaryDir dir;
    auto defaults = std::make_shared<platform::MemoryPreferencesStore>();
    (void)defaults->setString(PreferenceKeys::cloudFolder, dir.path() + "/Sync");
    QDir().mkpath(dir.path() + "/Sync/Velmora");
    const auto bundle = platform::MainBundle::forExecutable(test::bundleDir() + "/bin/velmora", std::nullopt);
    DictationStack stack(defaults, platform::WorkFolder::at(dir.path()), test::bundleDir() + "/Resources/sounds", bundle);
    DictationController& controller = stack.controller();

    // The shipped tool, and the managed model while no other is set.
    EXPECT_EQ(controller.engine().executablePath(), test::bundleDir() + "/Resources/WhisperRuntime/bin/whisper-cli");
    EXPECT_TRUE(controller.engine().usesDownloadedModel());

    // A list edited on another computer reaches the controller and is not written back.
    const VocabularyEntry entry{QUuid::createUuid(), "Velmora", {"vel mora"}};
    test::writeFile(dir.path() + "/Sync/Velmora/vocabulary.json", VocabularyStore::encode({entry}));
    stack.vocabulary().refresh();
    ASSERT_TRUE(test::waitUntil([&] { return controller.vocabulary() == QList<VocabularyEntry>{entry}; }));
    EXPECT_FALSE(stack.vocabulary().hasPendingEdit());

}

TEST(DictationEndToEnd, ALiveSessionWithTheRealWhisperStream)
{
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    (void)defaults.setString(PreferenceKeys::dictationMode, "stream");
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    (void)defaults.setBool(PreferenceKeys::notifyOnTranscriptionComplete, false);
    const auto runtime = shippedRuntime();
    ASSERT_TRUE(runtime && runtime->streamExecutablePath) << "no whisper-stream in the bundle; run scripts/setup";

    DictationServices services;
    services.defaults = &defaults;
    services.makeStream = [] { return std::make_unique<WhisperStreamTranscriber>(); };
    services.streamExecutable = [runtime] { return runtime->streamExecutablePath; };
    services.logger.emplace(dir.path() + "/activation.log", 1'000'000);
    DictationController controller(std::move(services), {runtime->executablePath, test::testModel(), "en"});

    controller.startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(controller.isRecording()) << controller.errorMessage().toStdString();
    EXPECT_EQ(controller.statusMessage(), "Live transcribing...");
    QTest::qWait(1500); // the tool listens to TestMic; the test model's words mean nothing
    controller.stopRecording(DictationActivationSource::globalHotKey());
    EXPECT_FALSE(controller.isRecording());
    EXPECT_TRUE(controller.isTranscribing());
    EXPECT_EQ(controller.statusMessage(), "Finishing live transcription...");
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isTranscribing(); }, std::chrono::seconds(15)));
    const QString status = controller.statusMessage();
    EXPECT_TRUE(status == "Ready" || status == "Copied to clipboard") << status.toStdString();
    EXPECT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();
    EXPECT_TRUE(test::waitUntil([] { return test::childProcesses().isEmpty(); })) << "whisper-stream is gone";
}

namespace {

// A browser's native-messaging host: the real velmora executable in host mode.
class BrowserHost {
public:
    BrowserHost()
    {
        m_process.start(test::velmoraExecutable(), {BrowserBridge::allowedOrigin});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~BrowserHost() { kill(); }
    void send(const char* type, const char* session)
    {
        m_process.write(NativeMessagingFrameDecoder::frame(QByteArray("{\"session\":\"") + session + "\",\"type\":\"" + type
                                                           + "\",\"v\":1}"));
    }
    // Waits for the events so far to include `count` of them.
    QList<QByteArray> events(int count)
    {
        test::waitUntil([&] {
            m_process.waitForReadyRead(10);
            const auto got = m_decoder.feed(m_process.readAllStandardOutput());
            if (std::holds_alternative<QList<QByteArray>>(got))
                m_frames += std::get<QList<QByteArray>>(got);
            return m_frames.size() >= count;
        }, std::chrono::seconds(20));
        return m_frames;
    }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    NativeMessagingFrameDecoder m_decoder{1 << 20};
    QList<QByteArray> m_frames;
};

QByteArray event(const BrowserBridgeEvent& e)
{
    return BrowserBridgeCodec::encode(e);
}

} // namespace

TEST(DictationEndToEnd, BrowserSessionsThroughARealHostProcess)
{
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    (void)defaults.setBool(PreferenceKeys::notifyOnTranscriptionComplete, false);
    const QString cli = test::writeScript(dir.path() + "/whisper-cli",
                                          test::answerAsWhisper("printf 'Grüße aus dem Browser'", "de"));
    test::writeFile(dir.path() + "/model.bin", "model");
    QDir().mkpath(dir.path() + "/recordings");
    AudioRecorderService recorder(test::privateFolder(dir.path() + "/recordings"));
    auto transcriber = std::make_shared<WhisperTranscriber>(
        [](const WhisperConfiguration&) { return std::optional<QString>(); },
        [] { return std::optional<BundledWhisperRuntime>(); });
    std::vector<QString> removed;
    DictationServices services;
    services.defaults = &defaults;
    services.recorder = &recorder;
    services.transcribeRecording = defaultRecordingTranscriber(transcriber);
    services.removeFile = [&removed](const QString& path) {
        removed.push_back(path);
        QFile::remove(path);
    };
    WhisperModelState modelState = WhisperModelState::ready();
    services.managedModelPath = dir.path() + "/model.bin";
    services.modelState = [&modelState] { return modelState; };
    DictationController controller(std::move(services), {cli, dir.path() + "/model.bin", "de"});
    BrowserBridgeCoordinator bridge(&defaults, dir.path(), std::optional<QString>(), std::nullopt, false);
    bridge.setController(&controller);
    bridge.apply();
    ASSERT_TRUE(bridge.isListening());

    BrowserHost a;
    a.send("start", "a");
    ASSERT_EQ(a.events(1).value(0), event(BrowserBridgeEvent::recording("a")));
    ASSERT_TRUE(controller.isRecording());

    BrowserHost b; // another tab while A dictates
    b.send("start", "b");
    EXPECT_EQ(b.events(1).value(0),
              event(BrowserBridgeEvent::failed("b", BrowserBridgeFailureCode::busy, "Velmora diktiert gerade bereits.")));

    a.send("stop", "a");
    const auto frames = a.events(3);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[1], event(BrowserBridgeEvent::transcribing("a")));
    EXPECT_EQ(frames[2], event(BrowserBridgeEvent::completed("a", "Grüße aus dem Browser")));
    EXPECT_EQ(controller.transcript().text(), "Grüße aus dem Browser");
    EXPECT_EQ(removed.size(), 1u);

    // The owner going away while it records cancels its session; the recording is thrown away.
    b.send("start", "c");
    ASSERT_EQ(b.events(2).value(1), event(BrowserBridgeEvent::recording("c")));
    b.kill();
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isRecording() && !controller.hasBrowserSession(); },
                                std::chrono::seconds(10)));
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(controller.transcript().text(), "Grüße aus dem Browser") << "nothing added";

    // A cancel through the host while it records.
    BrowserHost c;
    c.send("start", "e");
    ASSERT_EQ(c.events(1).value(0), event(BrowserBridgeEvent::recording("e")));
    c.send("cancel", "e");
    ASSERT_EQ(c.events(2).value(1), event(BrowserBridgeEvent::canceled("e")));
    EXPECT_FALSE(controller.isRecording());

    // The managed model not there yet: refused with the model's own words.
    modelState = WhisperModelState::downloading(250, 1000);
    c.send("start", "f");
    EXPECT_EQ(c.events(3).value(2), event(BrowserBridgeEvent::failed(
                                        "f", BrowserBridgeFailureCode::modelUnavailable,
                                        "The speech model is downloading (25 %). Recording works once it is done.")));
    modelState = WhisperModelState::ready();

    // Live mode refuses browsers.
    (void)defaults.setString(PreferenceKeys::dictationMode, "stream");
    a.send("start", "d");
    EXPECT_EQ(a.events(4).value(3), event(BrowserBridgeEvent::failed("d", BrowserBridgeFailureCode::liveMode,
                                                                      "Velmora ist im Live-Modus. Bitte auf Standard umstellen.")));
}

TEST(DictationEndToEnd, TheRealWhisperCliOnTheTestModel)
{
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    (void)defaults.setBool(PreferenceKeys::notifyOnTranscriptionComplete, false);
    (void)defaults.setBool(PreferenceKeys::autoCopyToClipboard, false);
    const auto runtime = shippedRuntime();
    ASSERT_TRUE(runtime);
    QDir().mkpath(dir.path() + "/recordings");
    AudioRecorderService recorder(test::privateFolder(dir.path() + "/recordings"));
    const auto shipped = [runtime] { return runtime; };
    auto transcriber = std::make_shared<WhisperTranscriber>(WhisperTranscriber::defaultVadModelPathResolver(shipped), shipped);
    int removed = 0;
    DictationServices services;
    services.defaults = &defaults;
    services.recorder = &recorder;
    services.transcribeRecording = defaultRecordingTranscriber(transcriber);
    services.removeFile = [&removed](const QString& path) { removed += QFile::remove(path); };
    DictationController controller(std::move(services), {runtime->executablePath, test::testModel(), "en"});
    controller.startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return controller.isRecording(); }, std::chrono::seconds(10)));
    QTest::qWait(500);
    controller.stopRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isRecording() && !controller.isTranscribing(); },
                                std::chrono::seconds(60)));
    // The test model's words mean nothing; the run must simply end well, its file gone.
    EXPECT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();
    EXPECT_EQ(controller.statusMessage(), "Transcription complete");
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(test::childProcesses().isEmpty());
}

// Paste Again from the history: the text goes into the window in front through the
// usual paste, the user's clipboard comes back, and the transcript is not touched.
TEST(DictationEndToEnd, PasteAgainInsertsIntoTheWindowInFront)
{
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    (void)defaults.setBool(PreferenceKeys::directInsert, true);
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    SystemPasteboard clipboard(platform::Selection::clipboard), primary(platform::Selection::primary);
    DirectInserter inserter(clipboard, primary, {}, {}, {}, std::chrono::milliseconds(300));
    const auto frontmost = std::shared_ptr(platform::TextDelivery::frontmostApplication());
    DictationServices services;
    services.defaults = &defaults;
    services.inserter = &inserter;
    services.clipboard = &clipboard;
    services.canPostKeys = [] { return platform::TextDelivery::keyInjector()->canPost(); };
    services.frontmost = [frontmost] { return frontmost->current(); };
    services.ownFocus = &ownApplicationHasFocus;
    DictationController controller(std::move(services), {"/cli", "/model.bin", "en"});
    controller.transcript().setText("Today's words.");
    clipboard.writeText("the user's own copy");

    QProcess target;
    const QString typed = dir.path() + "/typed.txt";
    ASSERT_TRUE(frontTarget(target, typed, frontmost));

    controller.pasteAgain("Yesterday's words, once more.");
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(typed) == "Yesterday's words, once more."; }))
        << test::readFile(typed).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return QGuiApplication::clipboard()->text() == "the user's own copy"; }))
        << "the clipboard comes back: " << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(controller.transcript().text(), "Today's words.");
    EXPECT_EQ(controller.statusMessage(), "Transcription complete · Inserted");
    target.kill();
    target.waitForFinished();
}

namespace {

// espeak-ng saying `count` of the phrases in turn, each followed by the silence `pauseAfter`
// gives it (none for 0), in one file; empty when a tool failed.
QString spokenPhrases(const QString& folder, const QStringList& phrases, int count,
                      const std::function<double(int)>& pauseAfter)
{
    QStringList pieces;
    for (int i = 0; i < count; ++i) {
        const QString said = folder + QString("/said%1.wav").arg(i);
        if (test::runProcess("espeak-ng", {"-w", said, phrases[i % phrases.size()]}).exitCode != 0)
            return {};
        pieces << said;
        if (const double pause = pauseAfter(i); pause > 0) {
            const QString quiet = folder + QString("/quiet%1.wav").arg(i);
            if (test::runProcess("sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", quiet, "trim", "0",
                                         QString::number(pause)})
                    .exitCode
                != 0)
                return {};
            pieces << quiet;
        }
    }
    const QString spoken = folder + "/spoken.wav";
    return test::runProcess("sox", QStringList(pieces) << spoken).exitCode == 0 ? spoken : QString();
}

// Starts a dictation as the hot key would and plays `spoken` into TestMic to its end.
::testing::AssertionResult speakIntoTestMic(DictationController& controller, const QString& spoken)
{
    controller.toggleRecording(DictationActivationSource::globalHotKey());
    if (!test::waitUntil([&] { return controller.isRecording(); }, std::chrono::seconds(10)))
        return ::testing::AssertionFailure() << "no recording: " << controller.errorMessage().toStdString();
    QProcess feed;
    feed.start(QString::fromLocal8Bit(qgetenv("VELMORA_RIG_FEED_MIC")), {spoken});
    if (!feed.waitForStarted(5000))
        return ::testing::AssertionFailure() << "TestMic's feed did not start";
    while (feed.state() != QProcess::NotRunning)
        QTest::qWait(50);
    return ::testing::AssertionSuccess();
}

} // namespace

// Phrases with pauses between them, spoken into TestMic through the real recorder and
// velmora-vad: with the setting on, parts run while the user still speaks and the text
// lands once; switched off, one run on the whole recording.
TEST(DictationEndToEnd, PartsAreTranscribedWhileTheUserSpeaks)
{
    const auto runtime = shippedRuntime();
    ASSERT_TRUE(runtime && runtime->activityExecutablePath && runtime->vadModelPath) << "run scripts/setup";

    QTemporaryDir dir;
    const QString spoken = spokenPhrases(dir.path(), workPhrases.mid(0, 3), 6, [](int i) { return i < 5 ? 1.2 : 0.0; });
    ASSERT_FALSE(spoken.isEmpty());
    const double seconds = test::runProcess("soxi", {"-D", spoken}).standardOutput.trimmed().toDouble();
    ASSERT_GT(seconds, 24.0);

    // The tool notes the length of each input and its prompt, and answers "Part N.".
    const QString runs = dir.path() + "/runs.txt";
    const QString argv = dir.path() + "/argv.txt";
    const QString cli = test::writeScript(
        dir.path() + "/whisper-cli",
        "printf '%s\\n' \"$@\" >> '" + argv.toUtf8() + "'\n"
        "while [ $# -gt 0 ]; do case \"$1\" in -of) out=$2;; esac; shift; done\n"
        "[ \"$out\" = - ] || exit 0\n"
        "printf '%s|%s\\n' \"$(wc -c)\" \"$VELMORA_PROMPT\" >> '" + runs.toUtf8() + "'\n"
        + test::answerAsWhisper("printf 'Part %s.' \"$(wc -l < '" + runs.toUtf8() + "')\""));
    test::writeFile(dir.path() + "/model.bin", "model");
    const auto lines = [&] { return QString::fromUtf8(test::readFile(runs)).split('\n', Qt::SkipEmptyParts); };

    for (const bool whileSpeaking : {true, false}) {
        SCOPED_TRACE(whileSpeaking ? "on" : "off");
        QFile::remove(runs);
        platform::MemoryPreferencesStore defaults;
        (void)defaults.setBool(PreferenceKeys::transcribeWhileSpeaking, whileSpeaking);
        (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
        (void)defaults.setBool(PreferenceKeys::autoClearTranscript, false);
        const QString recordings = dir.path() + (whileSpeaking ? "/on" : "/off");
        QDir().mkpath(recordings);
        AudioRecorderService recorder(test::privateFolder(recordings));
        DictationServices services = test::partServices(defaults, recorder, *runtime);
        services.partLimits = test::shortParts();
        services.loadVocabulary = [] { return QList<VocabularyEntry>{{QUuid::createUuid(), "Kubernetes", {}}}; };
        DictationController controller(std::move(services), {cli, dir.path() + "/model.bin", "en"});

        ASSERT_TRUE(speakIntoTestMic(controller, spoken));
        const qsizetype runsWhileSpeaking = lines().size();
        controller.toggleRecording(DictationActivationSource::globalHotKey());
        ASSERT_TRUE(test::waitUntil([&] { return !controller.isRecording() && !controller.isTranscribing(); },
                                    std::chrono::seconds(30)))
            << controller.errorMessage().toStdString();
        ASSERT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();

        const QStringList done = lines();
        if (whileSpeaking) {
            EXPECT_GE(runsWhileSpeaking, 1) << "a part ran before the stop";
            ASSERT_GE(done.size(), 2);
            // Each run's answer once, in order; a part stopped at the stop to run with the tail adds
            // nothing, and the last run's answer ends the text.
            const QStringList words = controller.transcript().text().split(' ');
            ASSERT_EQ(words.size() % 2, 0) << controller.transcript().text().toStdString();
            int previous = 0;
            for (int i = 0; i < words.size(); i += 2) {
                EXPECT_EQ(words[i], "Part");
                const int number = words[i + 1].chopped(1).toInt();
                EXPECT_GT(number, previous) << controller.transcript().text().toStdString();
                previous = number;
            }
            EXPECT_EQ(previous, done.size()) << controller.transcript().text().toStdString();
            // Each part but the first has the text before it as context, after the user's terms.
            EXPECT_EQ(done[0].section('|', 1), "Kubernetes.");
            EXPECT_EQ(done[1].section('|', 1), "Kubernetes. Part 1.");
            // The parts are pieces of the recording, not all of it each time.
            qint64 longest = 0;
            for (const QString& line : done)
                longest = std::max(longest, line.section('|', 0, 0).toLongLong());
            EXPECT_LT(longest, 28 * 32000 + 1000);
            // What the user said and the terms are in no command line, where any local user could read them.
            const QString commandLines = QString::fromUtf8(test::readFile(argv));
            for (const QString& word : {"Kubernetes", "Part"})
                EXPECT_FALSE(commandLines.contains(word)) << commandLines.toStdString();
        } else {
            EXPECT_EQ(runsWhileSpeaking, 0);
            ASSERT_EQ(done.size(), 1) << "one run on the whole recording";
            EXPECT_GT(done[0].section('|', 0, 0).toLongLong(), qint64(seconds * 32000)) << "the whole recording";
            EXPECT_EQ(controller.transcript().text(), "Part 1.");
        }
    }
}

namespace {

// The dictation tool's lines so far.
struct KilledDictation {
    QProcess process;
    QStringList lines;
    bool start(const QString& folder, const QString& cli, const QString& model)
    {
        process.start(VELMORA_DICTATE_UNTIL_KILLED, {folder, cli, model});
        if (!process.waitForStarted(5000))
            return false;
        process.write("start\n");
        return waitFor("recording");
    }
    bool waitFor(const QString& line, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return test::waitUntil([&] {
            while (process.canReadLine())
                lines << QString::fromUtf8(process.readLine()).trimmed();
            return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line); });
        }, limit);
    }
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
};

} // namespace

// Velmora killed (-9) at each moment of a dictation with parts: the recording is readable
// as it was left, the next launch offers it, and Transcribe lands its text once, running
// only what the parts heard before the kill did not cover.
TEST(DictationEndToEnd, AKillAtAnyMomentLosesNothingSaid)
{
    const auto runtime = shippedRuntime();
    ASSERT_TRUE(runtime && runtime->activityExecutablePath && runtime->vadModelPath) << "run scripts/setup";
    QTemporaryDir dir;
    const QString spoken = spokenPhrases(dir.path(), workPhrases, 3, [](int i) { return i < 2 ? 1.2 : 0.0; });
    ASSERT_FALSE(spoken.isEmpty());

    // Each run notes how much it was given; with "hold" there, it waits to be killed.
    const QString runs = dir.path() + "/runs.txt";
    const QString hold = dir.path() + "/hold", held = dir.path() + "/held";
    const QString cli = test::writeScript(
        dir.path() + "/whisper-cli",
        "while [ $# -gt 0 ]; do case \"$1\" in -of) out=$2;; esac; shift; done\n"
        "[ \"$out\" = - ] || exit 0\n"
        "bytes=$(wc -c)\n"
        "if [ -e '" + hold.toUtf8() + "' ]; then touch '" + held.toUtf8() + "'; sleep 60; fi\n"
        "printf '%s\\n' \"$bytes\" >> '" + runs.toUtf8() + "'\n"
        + test::answerAsWhisper("printf 'Part %s.' \"$(wc -l < '" + runs.toUtf8() + "')\""));
    test::writeFile(dir.path() + "/model.bin", "model");

    QProcess feed;
    const auto play = [&] { feed.start(QString::fromLocal8Bit(qgetenv("VELMORA_RIG_FEED_MIC")), {spoken}); };
    const auto played = [&] { return feed.state() == QProcess::NotRunning || feed.waitForFinished(30000); };
    const struct {
        const char* moment;
        std::function<::testing::AssertionResult(KilledDictation&)> until;
        bool partsHeard; // a part's text was noted before the kill
    } cases[] = {
        {"right after the start", [&](KilledDictation&) { QTest::qWait(400); return ::testing::AssertionSuccess(); }, false},
        {"mid-recording, before a part",
         [&](KilledDictation&) {
             play();
             QTest::qWait(5000);
             return ::testing::AssertionSuccess();
         },
         false},
        {"mid-recording, after a part was heard",
         [&](KilledDictation& d) {
             play();
             return d.waitFor("heard") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no part";
         },
         true},
        {"during the stop",
         [&](KilledDictation& d) {
             play();
             if (!d.waitFor("heard") || !played())
                 return ::testing::AssertionFailure() << "no part heard";
             d.process.write("stop\n");
             d.process.waitForBytesWritten(1000);
             return ::testing::AssertionSuccess();
         },
         true},
        {"while the last run runs",
         [&](KilledDictation& d) {
             play();
             if (!played() || !d.waitFor("heard"))
                 return ::testing::AssertionFailure() << "no part heard";
             test::writeFile(hold, "");
             d.process.write("stop\n");
             return test::waitUntil([&] { return QFileInfo::exists(held); }, std::chrono::seconds(20))
                        ? ::testing::AssertionSuccess()
                        : ::testing::AssertionFailure() << "the last run never started";
         },
         true},
        {"during the delivery",
         [&](KilledDictation& d) {
             play();
             if (!d.waitFor("heard") || !played())
                 return ::testing::AssertionFailure() << "no part heard";
             d.process.write("stop\n");
             return d.waitFor("text ") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no text";
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        QFile::remove(runs);
        QFile::remove(hold);
        QFile::remove(held);
        const QString recordings = dir.path() + "/recordings-" + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(recordings));
        ASSERT_TRUE(QFile::setPermissions(recordings, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        KilledDictation dictation;
        ASSERT_TRUE(dictation.start(recordings, cli, dir.path() + "/model.bin")) << dictation.lines.join('|').toStdString();
        const auto reached = c.until(dictation);
        dictation.kill();
        feed.kill();
        feed.waitForFinished(5000);
        ASSERT_TRUE(reached) << dictation.lines.join('|').toStdString();
        // Anything of the tool still running is the killed one's: it goes too.
        test::runProcess("pkill", {"-KILL", "-f", "^" + QRegularExpression::escape(cli)});

        // Readable as the kill left it: the header kept up with the samples.
        const QStringList left = QDir(recordings).entryList({"velmora-*.wav"}, QDir::Files | QDir::System);
        ASSERT_EQ(left.size(), 1) << QDir(recordings).entryList().join(' ').toStdString();
        const QString audio = recordings + "/" + left[0];
        const qint64 whole = QFileInfo(audio).size();
        const auto asLeft = platform::SoundFile::decode(audio);
        ASSERT_TRUE(asLeft);
        EXPECT_GE(qint64(asLeft->samples.size()) * 2, whole - 44 - 3200)
            << "the header is behind the samples";
        EXPECT_GT(asLeft->samples.size(), 4000u);

        // The next launch.
        const QString restRuns = dir.path() + "/rest.txt";
        QFile::remove(restRuns);
        const QString restCli = test::writeScript(
            dir.path() + "/whisper-rest",
            "while [ $# -gt 0 ]; do case \"$1\" in -of) out=$2;; esac; shift; done\n"
            "[ \"$out\" = - ] || exit 0\n"
            "wc -c >> '" + restRuns.toUtf8() + "'\n" + test::answerAsWhisper("printf 'The rest.'"));
        platform::MemoryPreferencesStore defaults;
        (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
        (void)defaults.setBool(PreferenceKeys::autoClearTranscript, false);
        (void)defaults.setBool(PreferenceKeys::directInsert, false);
        const auto folder = test::privateFolder(recordings);
        RecordingKeeper keeper(RecordingKeeper::in(folder));
        AudioRecorderService recorder(folder);
        DictationServices services = test::partServices(defaults, recorder, *runtime);
        services.keeper = &keeper;
        services.removeFile = [&keeper](const QString& path) { keeper.remove(path); };
        DictationController controller(std::move(services), {restCli, dir.path() + "/model.bin", "en"});
        QSignalSpy found(&keeper, &RecordingKeeper::found);
        keeper.scan();
        ASSERT_TRUE(test::waitUntil([&] { return found.count() == 1; }));
        ASSERT_EQ(controller.keptRecordings().size(), 1);
        const KeptRecording kept = controller.keptRecordings()[0];
        EXPECT_EQ(kept.reason, KeptRecording::Reason::interrupted);
        EXPECT_TRUE(QRegularExpression("^A dictation from \\d\\d:\\d\\d \\(\\d+ s\\) was not transcribed\\.$")
                        .match(kept.offer(QDate::currentDate()))
                        .hasMatch())
            << kept.offer(QDate::currentDate()).toStdString();
        if (c.partsHeard) {
            EXPECT_TRUE(kept.heardText.startsWith("Part 1.")) << kept.heardText.toStdString();
            EXPECT_GT(kept.heardThrough, 16000 * 8);
        }

        controller.transcribeKept(kept.audioPath, DictationActivationSource::popoverRecordButton());
        ASSERT_TRUE(test::waitUntil([&] { return !controller.hasDictationInProgress(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();
        const QString expected = kept.heardText.isEmpty() ? "The rest." : kept.heardText + " The rest.";
        EXPECT_EQ(controller.transcript().text(), expected);
        const QStringList rest = QString::fromUtf8(test::readFile(restRuns)).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(rest.size(), 1) << "one run";
        if (kept.heardThrough > 0)
            EXPECT_LT(rest[0].toLongLong(), whole - kept.heardThrough * 2 + 64000) << "the parts heard are not run again";
        EXPECT_TRUE(controller.keptRecordings().isEmpty());
        EXPECT_TRUE(test::waitUntil([&] { return QDir(recordings).isEmpty(); })) << QDir(recordings).entryList().join(' ').toStdString();
    }
}

// A whisper-cli that fails as tools fail on a user's computer: its exit, a kill by a signal
// (the out-of-memory killer), a damaged model file. The recording stays, offered to try
// again; Try Again with a working tool delivers it once and removes it.
TEST(DictationEndToEnd, AFailedToolKeepsTheRecordingAndTryAgainDeliversItOnce)
{
    const auto runtime = shippedRuntime();
    ASSERT_TRUE(runtime);
    QTemporaryDir dir;
    const QString broken = dir.path() + "/broken";
    const QString runs = dir.path() + "/runs.txt";
    // Breaks as asked while the file "broken" says how; else it notes its input and answers.
    const QString cli = test::writeScript(
        dir.path() + "/whisper-cli",
        "while [ $# -gt 0 ]; do case \"$1\" in -of) out=$2;; esac; shift; done\n"
        "[ \"$out\" = - ] || exit 0\n"
        "how=$(cat '" + broken.toUtf8() + "' 2>/dev/null)\n"
        "[ \"$how\" = exit ] && { echo 'failed to load model' >&2; exit 1; }\n"
        "[ \"$how\" = signal ] && kill -KILL $$\n"
        "wc -c >> '" + runs.toUtf8() + "'\n"
        + test::answerAsWhisper("printf 'Said once.'"));
    const QString damaged = dir.path() + "/damaged.bin";
    test::writeFile(damaged, QByteArray(4096, '\x13'));
    const QString model = dir.path() + "/model.bin";
    test::writeFile(model, "model");
    const QString spoken = dir.path() + "/spoken.wav";
    ASSERT_EQ(test::runProcess("espeak-ng", {"-w", spoken, "Said once, and never lost."}).exitCode, 0);

    const struct {
        const char* name;
        const char* broken; // how the scripted tool fails; none: the shipped tool on a damaged model
    } cases[] = {{"it exits with 1", "exit"}, {"it is killed by a signal", "signal"}, {"the model file is damaged", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(runs);
        if (c.broken)
            test::writeFile(broken, c.broken);
        platform::MemoryPreferencesStore defaults;
        (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
        (void)defaults.setBool(PreferenceKeys::autoClearTranscript, false);
        (void)defaults.setBool(PreferenceKeys::directInsert, false);
        (void)defaults.setBool(PreferenceKeys::transcribeWhileSpeaking, false);
        const QString recordings = dir.path() + "/recordings-" + QString::number(&c - cases);
        const auto folder = test::privateFolder(recordings);
        RecordingKeeper keeper(RecordingKeeper::in(folder));
        AudioRecorderService recorder(folder);
        // The tool the configuration names, scripted or shipped, and no other.
        DictationServices services = test::partServices(defaults, recorder, *runtime);
        services.keeper = &keeper;
        services.removeFile = [&keeper](const QString& path) { keeper.remove(path); };
        DictationController controller(std::move(services), {c.broken ? cli : runtime->executablePath,
                                                             c.broken ? model : damaged, "en"});

        ASSERT_TRUE(speakIntoTestMic(controller, spoken));
        controller.toggleRecording(DictationActivationSource::globalHotKey());
        ASSERT_TRUE(test::waitUntil([&] { return !controller.hasDictationInProgress(); }, std::chrono::seconds(60)));
        EXPECT_FALSE(controller.errorMessage().isEmpty());
        EXPECT_TRUE(controller.transcript().text().isEmpty());
        ASSERT_EQ(controller.keptRecordings().size(), 1);
        const KeptRecording kept = controller.keptRecordings()[0];
        EXPECT_EQ(kept.reason, KeptRecording::Reason::failed);
        EXPECT_EQ(kept.failure, controller.errorMessage());
        EXPECT_TRUE(QFileInfo::exists(kept.audioPath)) << "the recording stays";
        EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(kept.notePath()); })) << "noted for the next start";

        // The tool mended, or the model chosen again: Try Again.
        QFile::remove(broken);
        if (!c.broken) {
            controller.engine().setExecutablePath(cli);
            controller.engine().setModelPath(model);
        }
        controller.transcribeKept(kept.audioPath, DictationActivationSource::popoverRecordButton());
        ASSERT_TRUE(test::waitUntil([&] { return !controller.hasDictationInProgress(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();
        EXPECT_EQ(controller.transcript().text(), "Said once.");
        EXPECT_EQ(QString::fromUtf8(test::readFile(runs)).split('\n', Qt::SkipEmptyParts).size(), 1) << "one run";
        EXPECT_TRUE(controller.keptRecordings().isEmpty());
        EXPECT_TRUE(test::waitUntil([&] { return QDir(recordings).isEmpty(); }))
            << QDir(recordings).entryList().join(' ').toStdString();
    }
}

// Ten minutes of phrases and pauses into TestMic, through the real recorder and velmora-vad,
// with a speech model slower than the user speaks (each run takes 35 s, more than a window of
// speech): runs never overlap, parts cut while a run is busy wait as one run, the stop leaves
// one run to wait for behind the running one, and every run's text lands once, in order.
TEST(LongDictation, TenMinutesWithASlowModelKeepOneRunWaitingAndLandTheTextOnce)
{
    const auto runtime = shippedRuntime();
    ASSERT_TRUE(runtime && runtime->activityExecutablePath && runtime->vadModelPath) << "run scripts/setup";

    QTemporaryDir dir;
    const QString minute = spokenPhrases(dir.path(), workPhrases, 8, [](int i) { return 0.7 + 0.1 * i; });
    ASSERT_FALSE(minute.isEmpty());
    const double once = test::runProcess("soxi", {"-D", minute}).standardOutput.trimmed().toDouble();
    const int repeats = int(std::ceil(600.0 / once));
    const QString spoken = dir.path() + "/ten-minutes.wav";
    ASSERT_EQ(test::runProcess("sox", {minute, spoken, "repeat", QString::number(repeats - 1), "trim", "0", "600"})
                  .exitCode,
              0);

    // Each run notes when it began and ended and how much it heard, and answers "Part N.".
    const QString runs = dir.path() + "/runs.txt";
    const QString cli = test::writeScript(
        dir.path() + "/whisper-cli",
        "n=$(date +%s.%N)\n"
        "bytes=$(wc -c)\n"
        "trap 'echo \"$n stopped\" >> \"" + runs.toUtf8() + "\"; exit 143' TERM\n"
        "sleep 35 & wait $!\n"
        "echo \"$n $(date +%s.%N) $bytes\" >> '" + runs.toUtf8() + "'\n"
        + test::answerAsWhisper("printf 'Part %s.' \"$(grep -vc stopped '" + runs.toUtf8() + "')\""));
    test::writeFile(dir.path() + "/model.bin", "model");

    platform::MemoryPreferencesStore defaults;
    (void)defaults.setBool(PreferenceKeys::transcribeWhileSpeaking, true);
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    (void)defaults.setBool(PreferenceKeys::autoClearTranscript, false);
    AudioRecorderService recorder(test::privateFolder(dir.path() + "/recordings"));
    DictationController controller(test::partServices(defaults, recorder, *runtime), {cli, dir.path() + "/model.bin", "en"});

    ASSERT_TRUE(speakIntoTestMic(controller, spoken));
    const double stoppedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    controller.toggleRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isRecording() && !controller.isTranscribing(); },
                                std::chrono::seconds(120)))
        << controller.errorMessage().toStdString();
    ASSERT_TRUE(controller.errorMessage().isEmpty()) << controller.errorMessage().toStdString();

    struct Run {
        double begin, end;
        qint64 bytes;
    };
    std::vector<Run> finished;
    int stopped = 0;
    for (const QString& line : QString::fromUtf8(test::readFile(runs)).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ');
        if (fields.value(1) == "stopped")
            ++stopped;
        else
            finished.push_back({fields.value(0).toDouble(), fields.value(1).toDouble(), fields.value(2).toLongLong()});
    }
    ASSERT_GE(finished.size(), 2u);
    EXPECT_LE(stopped, 1) << "only a part that fits with the rest is stopped at the stop";
    // One run at a time, and no backlog: each takes what was cut while the one before it ran (35 s
    // of speech, and a part begun before), the last one too, never a queue of parts.
    for (size_t i = 1; i < finished.size(); ++i)
        EXPECT_GE(finished[i].begin, finished[i - 1].end - 0.05) << "run " << i << " overlapped the one before";
    for (size_t i = 0; i < finished.size(); ++i)
        EXPECT_LE(double(finished[i].bytes) / 32000, 35.0 + 28.0 + 1.0) << "run " << i;
    // At the stop the user waits for the running run and then one more.
    const auto afterStop = std::count_if(finished.begin(), finished.end(), [&](const Run& run) { return run.begin > stoppedAt; });
    EXPECT_LE(afterStop, 1);
    EXPECT_LE(finished.size(), size_t(600 / 35 + 3));
    // Everything recorded was heard once: the runs' audio adds up to the ten minutes.
    qint64 heard = 0;
    for (const Run& run : finished)
        heard += run.bytes - 44;
    EXPECT_GE(double(heard) / 32000, 599.0);
    EXPECT_LE(double(heard) / 32000, 605.0);
    // Each run's text once, in order.
    QStringList expected;
    for (size_t i = 1; i <= finished.size(); ++i)
        expected << QString("Part %1.").arg(i);
    EXPECT_EQ(controller.transcript().text(), expected.join(' '));
}
