#include "Dictation/DictationController.h"
#include "Dictation/HoldToTalk.h"
#include "Dictation/RecordingKeeper.h"
#include "History/DictationHistory.h"
#include "Dictation/RuntimeRestore.h"
#include "Engine/WhisperStreamTranscriber.h"
#include "Preferences/PreferenceKeys.h"
#include "TextDelivery/DirectInserter.h"
#include "TextDelivery/PasteboardAccess.h"
#include "TextDelivery/TranscriptionNotificationService.h"

#include "Platform/MainThread.h"
#include "Platform/MemoryPreferencesStore.h"

#include "MemoryClipboard.h"
#include "PartStandIns.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace velmora;
namespace Keys = PreferenceKeys;

namespace {

// A recorder whose answers the test gives.
struct HeldRecorder : DictationRecorder {
    Completion pendingStart, pendingStop;
    SampleTap tap; // the samples' way to a dictation that follows them
    int starts = 0, stops = 0;
    void startRecording(const std::optional<AudioInputDevice>&, Completion done, SampleTap samples) override
    {
        ++starts;
        pendingStart = std::move(done);
        tap = std::move(samples);
    }
    // As the capture thread hands them over: 20 ms at a time, the event loop turning.
    void speak(const std::vector<std::vector<short>>& script)
    {
        for (const auto& stretch : script) {
            for (size_t at = 0; at < stretch.size(); at += 320) {
                if (tap)
                    tap(stretch.data() + at, std::min<size_t>(320, stretch.size() - at));
                QCoreApplication::processEvents();
            }
        }
    }
    void stopRecording(Completion done) override
    {
        ++stops;
        pendingStop = std::move(done);
    }
    void confirmStart() { std::exchange(pendingStart, {})(QString("/tmp/velmora-test.wav")); }
    void confirmStop(const QString& file) { std::exchange(pendingStop, {})(file); }
    void failStart() { std::exchange(pendingStart, {})(AudioRecorderError::noSoundServer()); }
    void failStop() { std::exchange(pendingStop, {})(AudioRecorderError::noSoundServer()); }
};

// A whole-recording run that waits until the test releases it.
struct HeldProducer {
    std::mutex lock;
    std::promise<TranscriptionResult> answer;
    std::shared_future<TranscriptionResult> future = answer.get_future().share();
    std::atomic<int> runs = 0;
    std::atomic<int> ended = 0; // runs that returned
    QList<VocabularyEntry> prompted; // the list the last run was given, under `lock`
    std::shared_ptr<RunCancellation> cancellation; // the last run's, under `lock`
    WhisperConfiguration configuration; // the last run's, under `lock`
    RecordingTranscriber producer()
    {
        return [this](const QString&, const WhisperConfiguration& settings, const QList<VocabularyEntry>& vocabulary,
                      const std::shared_ptr<RunCancellation>& run) {
            {
                std::lock_guard guard(lock);
                prompted = vocabulary;
                cancellation = run;
                configuration = settings;
            }
            ++runs;
            TranscriptionResult result = future.get();
            ++ended;
            return result;
        };
    }
    void release(TranscriptionResult result) { answer.set_value(std::move(result)); }
    // Ready for the next run; only between runs.
    void rearm()
    {
        answer = {};
        future = answer.get_future().share();
    }
};

struct ScriptedCenter : platform::NotificationCenter {
    std::optional<Authorization> authorization_ = Authorization::authorized;
    QString failure;
    bool delivers = true;
    std::vector<QString> bodies;
    void authorization(QObject* context, std::function<void(std::optional<Authorization>, const QString&)> done) override
    {
        QTimer::singleShot(0, context, [this, done] { done(authorization_, failure); });
    }
    void post(const Notice& notice, QObject* context, std::function<void(bool)> done) override
    {
        bodies.push_back(notice.body);
        QTimer::singleShot(0, context, [this, done] { done(delivers); });
    }
};

using Clipboard = test::MemoryClipboard;

struct Rig {
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    HeldRecorder recorder;
    std::unique_ptr<HeldProducer> producer = std::make_unique<HeldProducer>();
    Clipboard clipboard, primary;
    std::vector<QString> pasted;
    std::optional<platform::KeyInjectionError> pasteError;
    std::function<void()> duringPaste; // the user, while the paste waits for held keys
    // A slow session: the paste keys wait until the test lets them go.
    bool holdsKeys = false;
    std::vector<std::function<void()>> heldKeys;
    bool modifiersDown = false; // the user holds the hot key's modifiers
    // The keys go a turn of the event loop later, as they do from the worker.
    DirectInserter inserter{clipboard, primary,
                            [this](platform::PasteChord, auto beforeKeys, auto done) {
                                const auto keys = [this, beforeKeys, done] {
                                    if (modifiersDown || pasteError == platform::KeyInjectionError::modifiersHeld)
                                        return done(platform::KeyInjectionError::modifiersHeld);
                                    if (!beforeKeys())
                                        return done(platform::KeyInjectionError::withdrawn);
                                    if (!pasteError)
                                        pasted.push_back(clipboard.text());
                                    done(pasteError);
                                };
                                QTimer::singleShot(0, &inserter, [this, keys] {
                                    if (duringPaste)
                                        std::exchange(duringPaste, {})();
                                    if (holdsKeys)
                                        return heldKeys.push_back(keys);
                                    keys();
                                });
                            },
                            [this] { return frontmost; }, {}, std::chrono::milliseconds(50)};
    platform::FrontmostApplication editor{0x400001, 4242, QString("notes"), QString("Gedit"), QString("gedit")};
    std::optional<platform::FrontmostApplication> frontmost = editor;
    bool keysAllowed = true; // the session lets Velmora send the paste keys
    std::vector<QString> removed;
    std::vector<DictationSound> sounds;
    // The live tool of the session running now, while it lives.
    QPointer<WhisperStreamTranscriber> stream;
    int streamsMade = 0;
    QString streamTool; // empty: the bundle has no whisper-stream
    // The vocabulary file's reads: asked for, and the callers waiting for them to land.
    int vocabularyRefreshes = 0;
    bool holdsVocabulary = false; // false: every read has landed at once
    std::vector<std::function<void()>> waitingForVocabulary;
    std::chrono::milliseconds vocabularyWait{2000};
    // The notices the user gets with the popover closed.
    ScriptedCenter* center = new ScriptedCenter;
    TranscriptionNotificationService notices{std::unique_ptr<platform::NotificationCenter>(center)};
    // Transcribing while the user speaks, with stand-ins for the activity tool and the model.
    bool followsParts = false;
    const qint64* clock = nullptr;
    test::ScriptedRuns partRuns; // outlives the controller, whose runs use it
    // Recordings whose text is not in: their notes as written, and those that went.
    std::map<QString, KeptRecording> notes;
    std::vector<QString> keeperRemoved;
    std::mutex keeperLock;
    QDateTime wallClock = QDateTime(QDate(2026, 12, 16), QTime(10, 42));
    RecordingKeeper keeper{{{},
                            [this](const KeptRecording& kept) {
                                std::lock_guard guard(keeperLock);
                                notes[kept.audioPath] = kept;
                            },
                            [this](const QString& audio) {
                                std::lock_guard guard(keeperLock);
                                keeperRemoved.push_back(audio);
                                notes.erase(audio);
                            }},
                           [this] { return wallClock; }};
    DictationHistory* history = nullptr; // none unless a test gives one
    std::unique_ptr<DictationController> controller;

    Rig()
    {
        (void)defaults.setBool(Keys::notifyOnTranscriptionComplete, false);
        (void)defaults.setBool(Keys::autoClearTranscript, false);
        make();
    }
    void make()
    {
        DictationServices services;
        services.defaults = &defaults;
        services.recorder = &recorder;
        services.transcribeRecording = producer->producer();
        services.inserter = &inserter;
        services.clipboard = &clipboard;
        services.canPostKeys = [this] { return keysAllowed; };
        services.frontmost = [this] { return frontmost; };
        services.ownFocus = [] { return false; };
        services.logger.emplace(dir.path() + "/activation.log", 1'000'000,
                                [] { return std::optional<platform::FrontmostApplication>(); });
        services.playSound = [this](DictationSound s) { sounds.push_back(s); };
        services.removeFile = [this](const QString& path) { removed.push_back(path); };
        services.keeper = &keeper;
        services.history = history;
        services.copyIndicatorTime = std::chrono::milliseconds(50);
        services.makeStream = [this] {
            auto made = std::make_unique<WhisperStreamTranscriber>();
            stream = made.get();
            ++streamsMade;
            return made;
        };
        services.streamExecutable = [this] { return streamTool.isEmpty() ? std::nullopt : std::optional(streamTool); };
        services.refreshVocabulary = [this] { ++vocabularyRefreshes; };
        services.whenVocabularyCurrent = [this](QObject* context, std::function<void()> then) {
            if (!holdsVocabulary)
                return then();
            waitingForVocabulary.push_back([context = QPointer(context), then] {
                if (context)
                    then();
            });
        };
        services.vocabularyWait = vocabularyWait;
        services.notices = &notices;
        if (clock)
            services.now = [clock = clock] { return *clock; };
        if (followsParts) {
            services.makeActivityMonitor = [] { return std::make_unique<test::LoudnessMonitor>(); };
            partRuns.answer = [](const PartRequest& request, size_t index) -> TranscriptionResult {
                return request.samples.empty() ? QStringLiteral("the tail.") : QStringLiteral("Part %1.").arg(index + 1);
            };
            services.runPart = partRuns.runner();
            services.partLimits = test::shortParts();
        }
        controller = std::make_unique<DictationController>(std::move(services),
                                                           WhisperConfiguration{"/cli", "/model.bin", "en"});
    }
    // The monotonic clock the controller reads, from now on.
    void useClock(const qint64* milliseconds)
    {
        clock = milliseconds;
        make();
    }
    void releaseKeys()
    {
        holdsKeys = false;
        for (const auto& keys : std::exchange(heldKeys, {}))
            keys();
    }
    // Every run that started has returned, and the dictation is over.
    bool runsEnded() { return !controller->hasDictationInProgress() && producer->ended == producer->runs; }
    std::vector<QString> keptPaths() const
    {
        std::vector<QString> paths;
        for (const KeptRecording& kept : keeper.kept())
            paths.push_back(kept.audioPath);
        return paths;
    }
    WhisperConfiguration runConfiguration()
    {
        std::lock_guard guard(producer->lock);
        return producer->configuration;
    }
    void vocabularyLands()
    {
        for (const auto& then : std::exchange(waitingForVocabulary, {}))
            then();
    }
    QList<VocabularyEntry> prompted()
    {
        std::lock_guard guard(producer->lock);
        return producer->prompted;
    }
    bool runWasCancelled()
    {
        std::lock_guard guard(producer->lock);
        return producer->cancellation && producer->cancellation->isCancelled();
    }
    QStringList actions() const
    {
        QStringList list;
        for (const QByteArray& line : test::readFile(dir.path() + "/activation.log").split('\n'))
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object().value("action").toString();
        return list;
    }
    // The message the activation log keeps with the last line of `action`.
    QString messageOf(const QString& action) const
    {
        QString message;
        for (const QByteArray& line : test::readFile(dir.path() + "/activation.log").split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("action").toString() == action)
                message = event.value("message").toString();
        }
        return message;
    }
    // Each line as "action source", the source left out where there is none.
    QStringList entries() const
    {
        QStringList list;
        for (const QByteArray& line : test::readFile(dir.path() + "/activation.log").split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (!event.isEmpty())
                list << (event.value("action").toString() + " " + event.value("source").toString()).trimmed();
        }
        return list;
    }
    QStringList takeActions()
    {
        const QStringList all = actions();
        QStringList fresh = all.mid(seen);
        seen = all.size();
        return fresh;
    }
    qsizetype seen = 0;

    // Drives a batch dictation into the phase asked for.
    enum class Phase { idle, starting, recording, stopping, transcribing };
    void reach(Phase phase)
    {
        const auto source = DictationActivationSource::popoverRecordButton();
        if (phase == Phase::idle)
            return;
        controller->startRecording(source);
        if (phase == Phase::starting)
            return;
        recorder.confirmStart();
        if (phase == Phase::recording)
            return;
        controller->stopRecording(source);
        if (phase == Phase::stopping)
            return;
        recorder.confirmStop("/tmp/velmora-take.wav");
    }
    void finish(TranscriptionResult result)
    {
        producer->release(std::move(result));
        ASSERT_TRUE(test::waitUntil([&] { return !controller->isTranscribing(); }));
        test::waitUntil([&] { return actions().contains("transcriptionCompleted") || actions().contains("transcriptionFailed"); },
                        std::chrono::milliseconds(500));
    }
};

using Phase = Rig::Phase;

} // namespace

TEST(DictationController, EveryCommandInEveryPhase)
{
    const auto hotKey = DictationActivationSource::globalHotKey();
    const struct {
        const char* name;
        Phase phase;
        std::function<void(DictationController&)> command;
        QStringList log;
        int recorderStarts, recorderStops;
    } cases[] = {
        {"toggle in idle starts", Phase::idle, [&](auto& c) { c.toggleRecording(hotKey); }, {"startRequested"}, 1, 0},
        {"toggle while starting is a stop kept for later", Phase::starting, [&](auto& c) { c.toggleRecording(hotKey); },
         {"stopDeferred"}, 1, 0},
        {"toggle while recording stops", Phase::recording, [&](auto& c) { c.toggleRecording(hotKey); }, {"stopRequested"}, 1, 1},
        {"toggle while stopping is an ignored start", Phase::stopping, [&](auto& c) { c.toggleRecording(hotKey); },
         {"startIgnored"}, 1, 1},
        {"toggle while transcribing is an ignored start", Phase::transcribing, [&](auto& c) { c.toggleRecording(hotKey); },
         {"startIgnored"}, 1, 1},
        {"start in idle runs", Phase::idle, [&](auto& c) { c.startRecording(hotKey); }, {"startRequested"}, 1, 0},
        {"start while starting", Phase::starting, [&](auto& c) { c.startRecording(hotKey); }, {"startRequested", "startIgnored"}, 1, 0},
        {"start while recording", Phase::recording, [&](auto& c) { c.startRecording(hotKey); }, {"startRequested", "startIgnored"}, 1, 0},
        {"start while stopping", Phase::stopping, [&](auto& c) { c.startRecording(hotKey); }, {"startRequested", "startIgnored"}, 1, 1},
        {"start while transcribing", Phase::transcribing, [&](auto& c) { c.startRecording(hotKey); },
         {"startRequested", "startIgnored"}, 1, 1},
        {"stop in idle", Phase::idle, [&](auto& c) { c.stopRecording(hotKey); }, {}, 0, 0},
        {"stop while starting is kept for later", Phase::starting, [&](auto& c) { c.stopRecording(hotKey); },
         {"stopDeferred"}, 1, 0},
        {"stop while recording runs", Phase::recording, [&](auto& c) { c.stopRecording(hotKey); }, {"stopRequested"}, 1, 1},
        {"stop while stopping", Phase::stopping, [&](auto& c) { c.stopRecording(hotKey); }, {}, 1, 1},
        {"stop while transcribing", Phase::transcribing, [&](auto& c) { c.stopRecording(hotKey); }, {}, 1, 1},
        {"cancel in idle", Phase::idle, [&](auto& c) { c.cancelTranscription(hotKey); }, {}, 0, 0},
        {"cancel while starting", Phase::starting, [&](auto& c) { c.cancelTranscription(hotKey); }, {}, 1, 0},
        {"cancel while recording", Phase::recording, [&](auto& c) { c.cancelTranscription(hotKey); }, {}, 1, 0},
        {"cancel while stopping", Phase::stopping, [&](auto& c) { c.cancelTranscription(hotKey); }, {}, 1, 1},
        {"cancel while transcribing runs", Phase::transcribing, [&](auto& c) { c.cancelTranscription(hotKey); },
         {"cancelTranscriptionRequested", "transcriptionCanceled"}, 1, 1},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.reach(c.phase);
        rig.takeActions();
        c.command(*rig.controller);
        EXPECT_EQ(rig.takeActions(), c.log) << c.name;
        EXPECT_EQ(rig.recorder.starts, c.recorderStarts) << c.name;
        EXPECT_EQ(rig.recorder.stops, c.recorderStops) << c.name;
        rig.producer->release(QString()); // let a held run end before the rig goes
        if (c.phase == Phase::transcribing)
            test::waitUntil([&] { return rig.runsEnded(); });
    }
}

const QList<VocabularyEntry> cloudVocabulary{{QUuid::createUuid(), "Kubernetes", {"cube and eighties"}}};

// A new computer joining the cloud folder: the file's list comes off the main thread
// after launch, and a dictation that ends before it lands waits for it.
TEST(DictationVocabulary, TheFirstTranscriptionWaitsForTheFileAndUsesItsList)
{
    Rig rig;
    rig.holdsVocabulary = true;
    rig.reach(Phase::recording);
    EXPECT_EQ(rig.vocabularyRefreshes, 1) << "a change made elsewhere is looked for when a recording starts";
    rig.controller->stopRecording(DictationActivationSource::globalHotKey());
    rig.recorder.confirmStop("/tmp/velmora-take.wav");
    EXPECT_TRUE(rig.controller->isTranscribing());
    QTest::qWait(100);
    EXPECT_EQ(rig.producer->runs, 0) << "the prompt waits for the file's answer";

    rig.controller->setVocabulary(cloudVocabulary); // what the sync hands on when the read lands
    rig.vocabularyLands();
    ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }));
    EXPECT_EQ(rig.prompted(), cloudVocabulary);
    rig.finish(QString("we use cube and eighties daily"));
    EXPECT_EQ(rig.controller->transcript().text(), "we use Kubernetes daily");
}

TEST(DictationVocabulary, ATextIsCorrectedWithTheListCurrentWhenItComesBack)
{
    Rig rig;
    rig.reach(Phase::transcribing);
    ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }));
    EXPECT_TRUE(rig.prompted().isEmpty());
    rig.controller->setVocabulary(cloudVocabulary); // changed on another computer during the run
    rig.finish(QString("we use cube and eighties daily"));
    EXPECT_EQ(rig.controller->transcript().text(), "we use Kubernetes daily");
}

TEST(DictationVocabulary, AFileThatDoesNotAnswerHoldsTheTranscriptionOnlyBriefly)
{
    Rig rig;
    rig.holdsVocabulary = true;
    rig.vocabularyWait = std::chrono::milliseconds(50);
    rig.make();
    rig.reach(Phase::transcribing);
    ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }, std::chrono::seconds(2)));
    rig.finish(QString("plain words"));
    EXPECT_EQ(rig.controller->transcript().text(), "plain words");
    rig.vocabularyLands(); // late: nothing runs twice
    QTest::qWait(50);
    EXPECT_EQ(rig.producer->runs, 1);
}

TEST(DictationVocabulary, ACancelWhileWaitingRunsNothingAndKeepsTheRecording)
{
    Rig rig;
    rig.holdsVocabulary = true;
    rig.reach(Phase::transcribing);
    rig.controller->cancelTranscription(DictationActivationSource::popoverCancelButton());
    rig.vocabularyLands();
    QTest::qWait(50);
    EXPECT_EQ(rig.producer->runs, 0);
    EXPECT_TRUE(rig.removed.empty());
    EXPECT_EQ(rig.keptPaths(), std::vector<QString>{"/tmp/velmora-take.wav"}) << "offered to try again";
    EXPECT_FALSE(rig.controller->isTranscribing());
    rig.producer->release(QString());
}

// "…daily we use…", not "…dailywe use…": the second dictation into the same field
// starts with a space, unless the user turned that off.
TEST(DictationController, ASecondDictationIntoTheSameWindowStartsWithASpace)
{
    for (const bool spaced : {true, false}) {
        Rig rig;
        (void)rig.defaults.setBool(Keys::directInsert, true);
        rig.controller->preferences().setSpaceBetweenDictations(spaced);
        for (const char* said : {"we use Kubernetes daily", "we use it", ", and more"}) {
            rig.reach(Phase::transcribing);
            rig.finish(QString(said));
            ASSERT_TRUE(test::waitUntil([&] { return rig.actions().count("directInsert") == int(rig.pasted.size()); }));
            rig.producer->rearm();
        }
        rig.frontmost->window = 0x400002; // another window of the same program
        rig.reach(Phase::transcribing);
        rig.finish(QString("elsewhere"));
        const std::vector<QString> expected = spaced
            ? std::vector<QString>{"we use Kubernetes daily", " we use it", ", and more", "elsewhere"}
            : std::vector<QString>{"we use Kubernetes daily", "we use it", ", and more", "elsewhere"};
        EXPECT_EQ(rig.pasted, expected) << "spaced " << spaced;
    }
}

TEST(DictationController, FlagsAreSetBeforeTheFirstWait)
{
    Rig rig;
    const auto source = DictationActivationSource::doubleTapModifier();
    rig.controller->startRecording(source);
    rig.controller->startRecording(source); // same turn: the first already counts
    EXPECT_EQ(rig.recorder.starts, 1);
    EXPECT_EQ(rig.controller->statusMessage(), "Requesting microphone...");
    rig.recorder.confirmStart();
    EXPECT_TRUE(rig.controller->isRecording());
    EXPECT_EQ(rig.controller->statusMessage(), "Recording...");
    rig.controller->stopRecording(source);
    rig.controller->stopRecording(source);
    EXPECT_EQ(rig.recorder.stops, 1);

}

// The recorder lets go of its recording when a stop fails: asking for another stop
// could only fail again, and the controller would stay "Recording" for good.
TEST(DictationController, AFailedStopEndsTheDictation)
{
    Rig rig;
    const auto source = DictationActivationSource::globalHotKey();
    rig.reach(Phase::stopping);
    rig.recorder.failStop();
    EXPECT_FALSE(rig.controller->isRecording());
    EXPECT_FALSE(rig.controller->isTranscribing());
    EXPECT_FALSE(rig.controller->hasDictationInProgress());
    EXPECT_EQ(rig.controller->statusMessage(), "Ready");
    EXPECT_EQ(rig.controller->errorMessage(), AudioRecorderError::noSoundServer().description());
    EXPECT_TRUE(rig.removed.empty());
    EXPECT_EQ(rig.keptPaths(), std::vector<QString>{"/tmp/velmora-test.wav"}) << "what was recorded is kept";
    EXPECT_EQ(rig.actions().last(), "stopFailed");
    rig.controller->toggleRecording(source);
    EXPECT_EQ(rig.recorder.starts, 2) << "the next press starts a new dictation";
    EXPECT_EQ(rig.controller->statusMessage(), "Requesting microphone...");
}

TEST(DictationController, ABatchDictationAppendsCopiesPastesAndCleansUp)
{
    const struct {
        const char* name;
        bool autoCopy, directInsert;
        std::optional<platform::KeyInjectionError> pasteError;
        bool switchApps;
        const char* status;
        std::function<void(Rig&)> duringPaste = {}; // while the paste waits for held keys
        const char* clipboardAfter = nullptr;       // none: as the case's copy setting leaves it
        std::function<void(Rig&)> beforeResult = {}; // the session as the text comes back
    } cases[] = {
        {"copy only", true, false, {}, false, "Transcription complete · Copied"},
        {"neither", false, false, {}, false, "Transcription complete"},
        {"insert", false, true, {}, false, "Transcription complete · Inserted"},
        {"insert and copy", true, true, {}, false, "Transcription complete · Inserted & copied"},
        {"switched apps", true, true, {}, true, "Not inserted · you switched apps"},
        {"modifier still held", false, true, platform::KeyInjectionError::modifiersHeld, false,
         "Not inserted · a modifier key was still held"},
        {"Alt+Tab held while the result arrives: the next window gets no keys", false, true, {}, false,
         "Not inserted · you switched apps",
         [](Rig& r) { r.frontmost = platform::FrontmostApplication{0x500001, 999, QString("other"), QString("Other"), {}}; }},
        {"Ctrl+C while the paste waits: the fresh copy is neither pasted nor overwritten", false, true, {}, false,
         "Not inserted · you copied something meanwhile", [](Rig& r) { r.clipboard.writeText("fresh copy"); },
         "fresh copy"},
        {"modifiers held too long after a fresh copy: the copy stays", false, true,
         platform::KeyInjectionError::modifiersHeld, false, "Not inserted · a modifier key was still held",
         [](Rig& r) { r.clipboard.writeText("fresh copy"); }, "fresh copy"},
        {"no permission to send keys", false, true, {}, false, "Not inserted · needs Accessibility access", {}, nullptr,
         [](Rig& r) { r.keysAllowed = false; }},
        {"the keys could not be sent", false, true, platform::KeyInjectionError::refused, false,
         "Not inserted · the paste keys could not be sent"},
        {"the user's clipboard could not be read to keep it", false, true, {}, false,
         "Not inserted · clipboard could not be saved", {}, nullptr, [](Rig& r) { r.clipboard.unreadable = true; }},
    };
    for (const auto& c : cases) {
        Rig rig;
        (void)rig.defaults.setBool(Keys::autoCopyToClipboard, c.autoCopy);
        (void)rig.defaults.setBool(Keys::directInsert, c.directInsert);
        rig.pasteError = c.pasteError;
        if (c.duringPaste)
            rig.duringPaste = [&] { c.duringPaste(rig); };
        rig.controller->transcript().setText("Earlier words.");
        rig.clipboard.writeText("the user's own copy");
        rig.reach(Phase::transcribing);
        EXPECT_EQ(rig.controller->statusMessage(), "Transcribing...") << c.name;
        if (c.switchApps)
            rig.frontmost = platform::FrontmostApplication{0x500001, 999, QString("other"), QString("Other"), {}};
        if (c.beforeResult)
            c.beforeResult(rig);
        rig.finish(QString("New words."));
        EXPECT_EQ(rig.controller->transcript().text(), "Earlier words.\nNew words.") << c.name;
        EXPECT_EQ(rig.controller->statusMessage(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(rig.removed, std::vector<QString>{"/tmp/velmora-take.wav"}) << c.name << ": removed exactly once";
        const bool keysSent = c.directInsert && !c.switchApps && !c.pasteError && !c.duringPaste && !c.beforeResult;
        EXPECT_EQ(rig.pasted, keysSent ? std::vector<QString>{"New words."} : std::vector<QString>{}) << c.name;
        if (c.clipboardAfter) {
            QTest::qWait(100); // past the restore delay
            EXPECT_EQ(rig.clipboard.text(), c.clipboardAfter) << c.name;
        } else if (c.autoCopy)
            ASSERT_TRUE(test::waitUntil([&] { return rig.clipboard.text() == "Earlier words.\nNew words."; }))
                << c.name << ": the whole transcript stays on the clipboard";
        else
            ASSERT_TRUE(test::waitUntil([&] { return rig.clipboard.text() == "the user's own copy"; }))
                << c.name << ": the user's clipboard comes back";
        EXPECT_EQ(rig.sounds, (std::vector<DictationSound>{DictationSound::start, DictationSound::stop, DictationSound::stop}))
            << c.name;
        const QStringList log = rig.actions();
        EXPECT_EQ(log.mid(0, 5), (QStringList{"startRequested", "started", "stopRequested", "stopped", "transcriptionStarted"}))
            << c.name;
        EXPECT_TRUE(log.contains("transcriptionCompleted")) << c.name;
        EXPECT_EQ(log.contains("directInsert"), c.directInsert) << c.name;
        if (keysSent || c.switchApps)
            EXPECT_EQ(rig.messageOf("directInsert"), c.switchApps ? "skipped: targetChanged" : "inserted") << c.name;
    }
}

TEST(DictationController, EmptyResultsFailuresAndLateResultsAfterACancel)
{
    {
        Rig rig;
        rig.controller->transcript().setText("Kept.");
        rig.reach(Phase::transcribing);
        rig.finish(QString());
        EXPECT_EQ(rig.controller->transcript().text(), "Kept.");
        EXPECT_EQ(rig.controller->statusMessage(), "Transcription complete · Copied") << "an empty result still completes";
        EXPECT_EQ(rig.clipboard.text(), "Kept.");
    }
    {
        Rig rig;
        rig.reach(Phase::transcribing);
        rig.finish(WhisperTranscriberError::executableMissing("/cli"));
        EXPECT_EQ(rig.controller->statusMessage(), "Ready");
        EXPECT_FALSE(rig.controller->errorMessage().isEmpty());
        EXPECT_EQ(rig.actions().last(), "transcriptionFailed");
        EXPECT_TRUE(rig.removed.empty());
        ASSERT_EQ(rig.keeper.kept().size(), 1u) << "a failed transcription keeps its recording";
        EXPECT_EQ(rig.keeper.kept()[0].reason, KeptRecording::Reason::failed);
        EXPECT_EQ(rig.keeper.kept()[0].failure, rig.controller->errorMessage());
    }
    {
        Rig rig;
        rig.controller->transcript().setText("Before.");
        rig.reach(Phase::transcribing);
        ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }));
        rig.controller->cancelTranscription(DictationActivationSource::popoverCancelButton());
        EXPECT_TRUE(rig.runWasCancelled()) << "the run's own tool is stopped";
        EXPECT_EQ(rig.controller->statusMessage(), "Transcription canceled");
        rig.producer->release(QString("Too late."));
        ASSERT_TRUE(test::waitUntil([&] { return rig.runsEnded(); }));
        QTest::qWait(50);
        EXPECT_EQ(rig.keptPaths(), std::vector<QString>{"/tmp/velmora-take.wav"});
        EXPECT_EQ(rig.controller->transcript().text(), "Before.") << "a result after a cancel changes nothing";
        EXPECT_EQ(rig.controller->statusMessage(), "Transcription canceled");
        EXPECT_FALSE(rig.actions().contains("transcriptionCompleted"));
    }
}

TEST(DictationController, DurationWarningsAndTheAutoClearCountdown)
{
    Rig rig;
    qint64 now = 0;
    rig.useClock(&now);
    rig.reach(Phase::recording); // the clock starts at 0
    now = 11 * 60 * 1000; // three thresholds passed at once
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->elapsedSeconds() >= 660; }));
    EXPECT_EQ(std::count(rig.sounds.begin(), rig.sounds.end(), DictationSound::stop), 3)
        << "3, 5 and 10 minutes, each once, in one tick";
    // With the popover closed the notice is what the user sees.
    ASSERT_TRUE(test::waitUntil([&] { return rig.center->bodies.size() == 3; }));
    EXPECT_EQ(rig.center->bodies, (std::vector<QString>{"Recording is running for 3 minutes.",
                                                        "Recording is running for 5 minutes.",
                                                        "Recording is running for 10 minutes."}));
    now += 1000; // a later tick warns of nothing again
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->elapsedSeconds() >= 661; }));
    EXPECT_EQ(std::count(rig.sounds.begin(), rig.sounds.end(), DictationSound::stop), 3);

    // Switched off: neither sound nor notice, however long the recording.
    Rig quiet;
    qint64 later = 0;
    quiet.useClock(&later);
    quiet.controller->preferences().setDurationWarningsEnabled(false);
    quiet.reach(Phase::recording);
    later = 11 * 60 * 1000;
    ASSERT_TRUE(test::waitUntil([&] { return quiet.controller->elapsedSeconds() >= 660; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(std::count(quiet.sounds.begin(), quiet.sounds.end(), DictationSound::stop), 0);
    EXPECT_TRUE(quiet.center->bodies.empty());

    Rig clearing;
    (void)clearing.defaults.setBool(Keys::autoClearTranscript, true);
    (void)clearing.defaults.setInteger(Keys::autoClearDelay, 1);
    clearing.reach(Phase::transcribing);
    clearing.finish(QString("Soon gone."));
    ASSERT_TRUE(test::waitUntil([&] { return clearing.controller->transcript().autoClearRemaining() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return clearing.controller->transcript().text().isEmpty(); }));
    EXPECT_EQ(clearing.controller->transcript().autoClearRemaining(), 0);
}

TEST(DictationController, TheModelGateRefusesWithoutTouchingStatusOrError)
{
    Rig rig;
    DictationServices services;
    WhisperModelState state = WhisperModelState::downloading(427, 1000);
    int downloads = 0;
    services.defaults = &rig.defaults;
    services.recorder = &rig.recorder;
    services.managedModelPath = "/managed/model.bin";
    services.modelState = [&] { return state; };
    services.downloadModel = [&] { ++downloads; state = WhisperModelState::downloading(0, 0); };
    services.notices = &rig.notices;
    services.logger.emplace(rig.dir.path() + "/gate.log", 1'000'000, [] { return std::optional<platform::FrontmostApplication>(); });
    DictationController controller(std::move(services), {"/cli", "/managed/model.bin \n", "en"});
    EXPECT_TRUE(controller.engine().usesDownloadedModel()) << "surrounding white space aside";
    controller.startRecording(DictationActivationSource::globalHotKey());
    EXPECT_EQ(rig.recorder.starts, 0);
    EXPECT_EQ(controller.statusMessage(), "Ready");
    EXPECT_TRUE(controller.errorMessage().isEmpty());
    const auto lines = test::readFile(rig.dir.path() + "/gate.log").split('\n');
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("message"),
              "The speech model is downloading (42 %). Recording works once it is done.");
    // With the popover closed the notice says why nothing records.
    ASSERT_TRUE(test::waitUntil([&] { return rig.center->bodies.size() == 1; }));
    EXPECT_EQ(rig.center->bodies.front(), "The speech model is downloading (42 %). Recording works once it is done.");

    state = WhisperModelState::missing();
    controller.startRecording(DictationActivationSource::globalHotKey());
    EXPECT_EQ(downloads, 1) << "a missing model starts its download";
    state = WhisperModelState::ready();
    controller.startRecording(DictationActivationSource::globalHotKey());
    EXPECT_EQ(rig.recorder.starts, 1);
    controller.engine().setModelPath("/elsewhere/custom.bin");
    EXPECT_FALSE(controller.engine().usesDownloadedModel());
}

namespace {

struct BrowserRig : Rig {
    std::vector<BrowserBridgeEvent> events;
    bool start(const QString& id)
    {
        return controller->startBrowserSession(id, [this](const BrowserBridgeEvent& e) { events.push_back(e); });
    }
    std::vector<BrowserBridgeEvent::Kind> kinds() const
    {
        std::vector<BrowserBridgeEvent::Kind> list;
        for (const auto& e : events)
            list.push_back(e.kind);
        return list;
    }
};

using K = BrowserBridgeEvent::Kind;

} // namespace

TEST(BrowserSessions, StopBeforeTheMicrophoneIsReadyRecordsThenTranscribes)
{
    BrowserRig rig;
    rig.frontmost = rig.editor;
    (void)rig.defaults.setBool(Keys::directInsert, true);
    ASSERT_TRUE(rig.start("s1"));
    rig.controller->stopBrowserSession("s1");
    EXPECT_EQ(rig.recorder.stops, 0) << "remembered until the recorder is ready";
    rig.recorder.confirmStart();
    EXPECT_EQ(rig.recorder.stops, 1);
    rig.recorder.confirmStop("/tmp/browser.wav");
    EXPECT_EQ(rig.kinds(), (std::vector<K>{K::recording, K::transcribing}));
    rig.finish(QString("Hallo\n  aus dem Browser "));
    ASSERT_EQ(rig.kinds(), (std::vector<K>{K::recording, K::transcribing, K::completed}));
    EXPECT_EQ(rig.events.back().text, "Hallo aus dem Browser");
    EXPECT_FALSE(rig.controller->hasBrowserSession());
    EXPECT_TRUE(rig.pasted.empty()) << "a browser's text never goes to the window in front";
    EXPECT_EQ(rig.controller->transcript().text(), "Hallo\n  aus dem Browser") << "it joins the transcript like any other";
    EXPECT_TRUE(rig.actions().contains("stopRequested"));
}

TEST(BrowserSessions, CancelInEveryPhase)
{
    {
        BrowserRig starting; // before the microphone is ready: both files go, no recording event
        ASSERT_TRUE(starting.start("a"));
        starting.controller->cancelBrowserSession("a");
        starting.recorder.confirmStart();
        starting.recorder.confirmStop("/tmp/stopped.wav");
        EXPECT_EQ(starting.kinds(), std::vector<K>{K::canceled});
        EXPECT_EQ(starting.removed, (std::vector<QString>{"/tmp/velmora-test.wav", "/tmp/stopped.wav"}));
        EXPECT_EQ(starting.controller->statusMessage(), "Ready");
        EXPECT_FALSE(starting.controller->isRecording());
    }
    {
        BrowserRig recording;
        ASSERT_TRUE(recording.start("a"));
        recording.recorder.confirmStart();
        recording.controller->cancelBrowserSession("a");
        recording.controller->stopRecording(DictationActivationSource::globalHotKey()); // ignored while discarding
        recording.recorder.confirmStop("/tmp/discarded.wav");
        EXPECT_EQ(recording.kinds(), (std::vector<K>{K::recording, K::canceled}));
        // every file the recorder named for it goes (the real one names the same file twice)
        EXPECT_EQ(recording.removed, (std::vector<QString>{"/tmp/velmora-test.wav", "/tmp/discarded.wav"}));
        EXPECT_FALSE(recording.controller->isRecording());
        EXPECT_FALSE(recording.actions().contains("stopped"));
    }
    {
        BrowserRig stopping;
        ASSERT_TRUE(stopping.start("a"));
        stopping.recorder.confirmStart();
        stopping.controller->stopBrowserSession("a");
        stopping.controller->cancelBrowserSession("a");
        stopping.recorder.confirmStop("/tmp/stopped.wav");
        EXPECT_EQ(stopping.kinds(), (std::vector<K>{K::recording, K::canceled})) << "no transcribing event";
        EXPECT_EQ(stopping.removed, (std::vector<QString>{"/tmp/velmora-test.wav", "/tmp/stopped.wav"}));
        EXPECT_EQ(stopping.producer->runs, 0);
    }
    {
        BrowserRig transcribing;
        ASSERT_TRUE(transcribing.start("a"));
        transcribing.recorder.confirmStart();
        transcribing.controller->stopBrowserSession("a");
        transcribing.recorder.confirmStop("/tmp/take.wav");
        transcribing.controller->cancelBrowserSession("a");
        EXPECT_EQ(transcribing.kinds(), (std::vector<K>{K::recording, K::transcribing, K::canceled}));
        EXPECT_EQ(transcribing.controller->statusMessage(), "Transcription canceled");
        transcribing.producer->release(QString("late"));
        ASSERT_TRUE(test::waitUntil([&] { return transcribing.runsEnded(); }));
        EXPECT_EQ(transcribing.keptPaths(), std::vector<QString>{"/tmp/take.wav"}) << "canceled, not thrown away";
        QTest::qWait(30);
        EXPECT_EQ(transcribing.kinds().size(), 3u) << "one result per session";
    }
}

TEST(BrowserSessions, RefusalsAndWrongIdentifiers)
{
    BrowserRig rig;
    ASSERT_TRUE(rig.start("a"));
    EXPECT_FALSE(rig.start("b"));
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].kind, K::failed);
    EXPECT_EQ(rig.events[0].session, "b");
    EXPECT_EQ(rig.events[0].message, "Velmora diktiert gerade bereits.");
    rig.controller->stopBrowserSession("b");
    rig.controller->cancelBrowserSession("b");
    rig.recorder.confirmStart();
    EXPECT_TRUE(rig.controller->isRecording()) << "the running session is not disturbed";
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    EXPECT_EQ(rig.actions().last(), "startIgnored");

    BrowserRig live;
    (void)live.defaults.setString(Keys::dictationMode, "stream");
    EXPECT_FALSE(live.start("x"));
    EXPECT_EQ(live.events.at(0).code, BrowserBridgeFailureCode::liveMode);
    EXPECT_EQ(live.events.at(0).message, "Velmora ist im Live-Modus. Bitte auf Standard umstellen.");

    BrowserRig denied;
    ASSERT_TRUE(denied.start("m"));
    std::exchange(denied.recorder.pendingStart, {})(AudioRecorderError::permissionDenied());
    EXPECT_EQ(denied.events.at(0).code, BrowserBridgeFailureCode::microphoneDenied);
    EXPECT_FALSE(denied.controller->hasBrowserSession());
}

TEST(BrowserSessions, LongTextIsCutAtWhiteSpaceAndSilenceIsEmpty)
{
    BrowserRig rig;
    ASSERT_TRUE(rig.start("long"));
    rig.recorder.confirmStart();
    rig.controller->stopBrowserSession("long");
    rig.recorder.confirmStop("/tmp/long.wav");
    QString words;
    while (words.size() < 30000)
        words += "wort ";
    rig.finish(words.trimmed());
    const QString text = rig.events.back().text;
    EXPECT_LE(text.size(), 20000);
    EXPECT_GT(text.size(), 19990);
    EXPECT_TRUE(text.endsWith("wort"));

    BrowserRig quiet;
    ASSERT_TRUE(quiet.start("q"));
    quiet.recorder.confirmStart();
    quiet.controller->stopBrowserSession("q");
    quiet.recorder.confirmStop("/tmp/q.wav");
    quiet.finish(QString());
    EXPECT_EQ(quiet.kinds().back(), K::empty);
}

namespace {

struct LiveRig : Rig {
    LiveRig()
    {
        (void)defaults.setString(Keys::dictationMode, "stream");
        (void)defaults.setBool(Keys::autoCopyToClipboard, true);
        test::writeFile(dir.path() + "/model.bin", "model");
        controller->engine().setModelPath(dir.path() + "/model.bin");
    }
    // A whisper-stream that says `words` and then runs until it is told to stop.
    void toolSays(const QByteArray& words)
    {
        streamTool = test::writeScript(dir.path() + "/whisper-stream",
                                       "trap 'exit 0' TERM INT\nprintf '[Start speaking]\\n'\n"
                                       + (words.isEmpty() ? QByteArray() : "printf '\\033[2K\\r" + words + "\\n'\n")
                                       + "while :; do sleep 0.05; done\n");
    }
    bool stopAndWait()
    {
        controller->stopRecording(DictationActivationSource::globalHotKey());
        return test::waitUntil([&] { return !controller->isTranscribing(); }, std::chrono::seconds(10));
    }
};

} // namespace

TEST(LiveDictation, ShowsTheLiveTextAfterTheEarlierTranscriptAndCopiesTheWhole)
{
    LiveRig rig;
    rig.toolSays("we ship kubernetis today");
    rig.controller->setVocabulary({{QUuid::createUuid(), "Kubernetes", {"kubernetis"}}});
    rig.controller->transcript().setText("Earlier.");
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(rig.controller->isRecording()) << rig.controller->errorMessage().toStdString();
    EXPECT_EQ(rig.controller->statusMessage(), "Live transcribing...");
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->transcript().text() == "Earlier.\nwe ship Kubernetes today"; }))
        << rig.controller->transcript().text().toStdString();
    // The preference changing meanwhile does not change how this session stops.
    (void)rig.defaults.setString(Keys::dictationMode, "batch");
    ASSERT_TRUE(rig.stopAndWait());
    EXPECT_EQ(rig.recorder.stops, 0);
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.\nwe ship Kubernetes today");
    EXPECT_EQ(rig.controller->statusMessage(), "Copied to clipboard");
    EXPECT_EQ(rig.clipboard.text(), "Earlier.\nwe ship Kubernetes today");
    EXPECT_EQ(rig.actions(), (QStringList{"startRequested", "started", "stopRequested", "stopped"}));
    EXPECT_TRUE(test::waitUntil([] { return test::childProcesses().isEmpty(); }));
}

TEST(LiveDictation, SilenceOnAnEmptyTranscriptEndsReadyWithoutACopy)
{
    LiveRig rig;
    rig.toolSays("");
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(rig.controller->isRecording());
    ASSERT_TRUE(rig.stopAndWait());
    EXPECT_TRUE(rig.controller->transcript().text().isEmpty());
    EXPECT_EQ(rig.controller->statusMessage(), "Ready");
    EXPECT_EQ(rig.clipboard.count, 0);
}

TEST(LiveDictation, NoToolInTheBundle)
{
    LiveRig rig;
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    EXPECT_FALSE(rig.controller->isRecording());
    EXPECT_EQ(rig.controller->errorMessage(), "whisper-stream not found in app bundle.");
    EXPECT_EQ(rig.controller->statusMessage(), "Ready");
}

TEST(DictationNotices, TheSettingsToggleAndTheCompletionNotice)
{
    Rig rig;
    auto* center = new ScriptedCenter;
    TranscriptionNotificationService notices{std::unique_ptr<platform::NotificationCenter>(center)};
    DictationServices services;
    services.defaults = &rig.defaults;
    services.recorder = &rig.recorder;
    services.notices = &notices;
    DictationController controller(std::move(services), {"/cli", "/model.bin", "en"});

    center->authorization_ = platform::NotificationCenter::Authorization::denied;
    controller.preferences().setNotifyOnTranscriptionComplete(true);
    ASSERT_TRUE(test::waitUntil([&] { return !controller.errorMessage().isEmpty(); }));
    EXPECT_EQ(controller.errorMessage(), "Notifications are unavailable: no notification service is running on this desktop.");
    EXPECT_EQ(rig.defaults.boolValue(Keys::notifyOnTranscriptionComplete), true);

    // Allowed later, switched off and on: the message goes and a probe is posted.
    center->authorization_ = platform::NotificationCenter::Authorization::authorized;
    controller.preferences().setNotifyOnTranscriptionComplete(false);
    controller.preferences().setNotifyOnTranscriptionComplete(true);
    ASSERT_TRUE(test::waitUntil([&] { return controller.errorMessage().isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return center->bodies.size() == 1; }));
    EXPECT_EQ(center->bodies[0], "Notifications are enabled.");

    // A completion notice that is not delivered says so once per run.
    center->delivers = false;
    controller.notifications().notifyCompleted(true);
    ASSERT_TRUE(test::waitUntil([&] { return !controller.errorMessage().isEmpty(); }));
    EXPECT_EQ(controller.errorMessage(),
              "Notification could not be delivered. Check that your desktop's notification service is running.");
    controller.clearTranscript();
    controller.notifications().notifyCompleted(true);
    QTest::qWait(50);
    EXPECT_TRUE(controller.errorMessage().isEmpty()) << "only the first failure is shown";
}

TEST(DictationController, SettersStoreAndTheWarmUpWaitsForTheModel)
{
    Rig rig;
    rig.controller->preferences().setDictationMode(DictationMode::stream);
    rig.controller->preferences().setAutoClearDelay(7);
    rig.controller->preferences().setDirectInsert(true);
    EXPECT_EQ(rig.defaults.stringValue(Keys::dictationMode), "stream");
    EXPECT_EQ(rig.controller->preferences().autoClearDelay(), 7);
    EXPECT_TRUE(rig.controller->preferences().directInsert());

    QObject notifier;
    WhisperModelState state = WhisperModelState::verifying();
    std::vector<WhisperConfiguration> warmUps;
    std::function<void()> changed;
    DictationServices services;
    services.defaults = &rig.defaults;
    services.recorder = &rig.recorder;
    services.managedModelPath = "/managed.bin";
    services.modelState = [&] { return state; };
    services.onModelStateChanged = [&](QObject* context, std::function<void()> f) {
        changed = f;
        return QObject::connect(&notifier, &QObject::objectNameChanged, context, [] {});
    };
    services.startWarmUpOnce = [&](const WhisperConfiguration& c) { warmUps.push_back(c); };
    DictationController controller(std::move(services), {"/cli", "/managed.bin", "de"});
    controller.engine().startWarmUp();
    EXPECT_TRUE(warmUps.empty()) << "not before the model is ready";
    changed();
    EXPECT_TRUE(warmUps.empty());
    state = WhisperModelState::ready();
    controller.engine().setLanguage("en");
    changed();
    ASSERT_EQ(warmUps.size(), 1u);
    EXPECT_EQ(warmUps[0].language, "en") << "the configuration of that moment";
}

TEST(RuntimeRestore, WorkingPathsBeforeAStart)
{
    const QSet<QString> executables{"/custom/whisper-cli", "/usr/local/bin/whisper-cli"};
    const QSet<QString> files{"/custom/model.bin", "/custom/whisper-cli"};
    platform::FileProbe probe;
    probe.isExecutableFile = [&](const QString& p) { return executables.contains(p); };
    probe.exists = [&](const QString& p) { return files.contains(p) || executables.contains(p); };
    probe.environment = [](const char*) { return std::optional<QString>(); };
    const BundledWhisperRuntime shipped{"/bundle/Resources/WhisperRuntime/bin/whisper-cli", std::nullopt, std::nullopt};
    const struct {
        const char* name;
        WhisperConfiguration current;
        std::optional<BundledWhisperRuntime> runtime;
        WhisperConfiguration expected;
    } cases[] = {
        {"the shipped tool wins", {"/custom/whisper-cli", "/custom/model.bin", "de"}, shipped,
         {shipped.executablePath, "/custom/model.bin", "de"}},
        {"a working custom tool stays", {"/custom/whisper-cli", "/custom/model.bin", "de"}, std::nullopt,
         {"/custom/whisper-cli", "/custom/model.bin", "de"}},
        {"a vanished tool falls back", {"/gone/whisper-cli", "/custom/model.bin", "en"}, std::nullopt,
         {"/usr/local/bin/whisper-cli", "/custom/model.bin", "en"}},
        {"a deleted model goes back to the managed one", {"/custom/whisper-cli", "/deleted.bin", "auto"}, std::nullopt,
         {"/custom/whisper-cli", "/managed.bin", "auto"}},
        {"no model at all", {"/custom/whisper-cli", "", "auto"}, std::nullopt, {"/custom/whisper-cli", "/managed.bin", "auto"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restoredRuntime(c.current, "/managed.bin", c.runtime, probe), c.expected) << c.name;
}

TEST(DictationController, EachFailureEndsInItsStateAndText)
{
    const struct {
        const char* name;
        std::function<void(Rig&)> fail;
        QString error;
        QString lastAction;
    } cases[] = {
        {"no sound server at the start",
         [](Rig& r) {
             r.controller->startRecording(DictationActivationSource::globalHotKey());
             std::exchange(r.recorder.pendingStart, {})(AudioRecorderError::noSoundServer());
         },
         AudioRecorderError::noSoundServer().description(), "startFailed"},
        {"microphone refused",
         [](Rig& r) {
             r.controller->startRecording(DictationActivationSource::globalHotKey());
             std::exchange(r.recorder.pendingStart, {})(AudioRecorderError::permissionDenied());
         },
         AudioRecorderError::permissionDenied().description(), "startFailed"},
        {"tool missing",
         [](Rig& r) {
             r.reach(Phase::transcribing);
             r.finish(WhisperTranscriberError::executableMissing("/cli"));
         },
         WhisperTranscriberError::executableMissing("/cli").description(), "transcriptionFailed"},
        {"model missing",
         [](Rig& r) {
             r.reach(Phase::transcribing);
             r.finish(WhisperTranscriberError::modelMissing("/model.bin"));
         },
         WhisperTranscriberError::modelMissing("/model.bin").description(), "transcriptionFailed"},
        {"tool failed",
         [](Rig& r) {
             r.reach(Phase::transcribing);
             r.finish(WhisperTranscriberError::processFailure("exit 3"));
         },
         WhisperTranscriberError::processFailure("exit 3").description(), "transcriptionFailed"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.controller->transcript().setText("Kept.");
        c.fail(rig);
        EXPECT_FALSE(rig.controller->isRecording()) << c.name;
        EXPECT_FALSE(rig.controller->isTranscribing()) << c.name;
        EXPECT_EQ(rig.controller->statusMessage(), "Ready") << c.name;
        EXPECT_EQ(rig.controller->errorMessage(), c.error) << c.name;
        EXPECT_EQ(rig.controller->transcript().text(), "Kept.") << c.name;
        EXPECT_EQ(rig.actions().last(), c.lastAction) << c.name;
        // A new start works after every failure.
        rig.controller->startRecording(DictationActivationSource::globalHotKey());
        EXPECT_EQ(rig.controller->statusMessage(), "Requesting microphone...") << c.name;
        EXPECT_TRUE(rig.controller->errorMessage().isEmpty()) << c.name;
    }
}

TEST(DictationController, TheCopiedIndicatorAndClearingWhileRecording)
{
    Rig rig;
    rig.controller->transcript().setText("Some text.");
    rig.controller->copyTranscript();
    EXPECT_TRUE(rig.controller->transcript().showCopiedIndicator());
    EXPECT_EQ(rig.controller->statusMessage(), "Copied to clipboard");
    EXPECT_EQ(rig.clipboard.text(), "Some text.");
    ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->transcript().showCopiedIndicator(); }));

    rig.reach(Phase::recording);
    rig.controller->clearTranscript();
    EXPECT_TRUE(rig.controller->transcript().text().isEmpty());
    EXPECT_EQ(rig.controller->statusMessage(), "Recording...");
    EXPECT_EQ(rig.controller->engine().configuration().language, "en");
    rig.controller->engine().setLanguage("  ");
    EXPECT_EQ(rig.controller->engine().configuration().language, "auto");
}

TEST(LiveDictation, TheCorrectionsAreThoseOfTheStart)
{
    LiveRig rig;
    rig.toolSays("deploy kubernetis");
    rig.controller->setVocabulary({{QUuid::createUuid(), "Kubernetes", {"kubernetis"}}});
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(rig.controller->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->transcript().text().isEmpty(); }));
    rig.controller->setVocabulary({}); // changed during the session: applies to the next one
    ASSERT_TRUE(rig.stopAndWait());
    EXPECT_EQ(rig.controller->transcript().text(), "deploy Kubernetes");
}

// Two quick clicks: cancel while the live tool is still finishing, start again at once.
// The new dictation gets a tool of its own; nothing of the old one reaches it.
TEST(LiveDictation, ACancelWhileFinishingThenAStartAtOnceBelongsToTheNewDictation)
{
    LiveRig rig;
    // A tool that lingers after it is asked to stop, then says its last words.
    rig.streamTool = test::writeScript(rig.dir.path() + "/whisper-stream",
                                       "trap 'sleep 1; printf \"\\033[2K\\rold words\\n\"; exit 0' TERM INT\n"
                                       "printf '[Start speaking]\\n'\n"
                                       "while :; do sleep 0.05; done\n");
    rig.controller->transcript().setText("Earlier.");
    const auto source = DictationActivationSource::popoverRecordButton();
    rig.controller->startRecording(source);
    ASSERT_TRUE(rig.controller->isRecording());
    rig.controller->stopRecording(source);
    ASSERT_TRUE(rig.controller->isTranscribing());
    rig.controller->cancelTranscription(DictationActivationSource::popoverCancelButton());
    rig.controller->startRecording(source);
    ASSERT_TRUE(rig.controller->isRecording()) << rig.controller->errorMessage().toStdString();
    EXPECT_EQ(rig.streamsMade, 2);
    EXPECT_EQ(rig.controller->statusMessage(), "Live transcribing...");
    QTest::qWait(1500); // past the old tool's last words
    EXPECT_EQ(test::childProcesses().size(), 1) << "only the new dictation's tool runs";
    EXPECT_TRUE(rig.controller->isRecording());
    EXPECT_EQ(rig.controller->statusMessage(), "Live transcribing...");
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.") << "the cancelled dictation's words never arrive";
    EXPECT_EQ(rig.clipboard.count, 0) << "nothing was copied";
}

// The hot key that starts the next dictation is the very modifier the paste waits for.
TEST(DictationController, AStartWhileThePasteWaitsKeepsItsOwnStatus)
{
    Rig rig;
    (void)rig.defaults.setBool(Keys::directInsert, true);
    (void)rig.defaults.setBool(Keys::autoCopyToClipboard, false);
    const auto hotKey = DictationActivationSource::globalHotKey();
    bool busyDuringPaste = false;
    rig.duringPaste = [&] {
        busyDuringPaste = rig.controller->hasDictationInProgress(); // what --quit asks
        rig.controller->startRecording(hotKey);
        rig.recorder.confirmStart();
    };
    rig.reach(Phase::transcribing);
    rig.finish(QString("First take."));
    ASSERT_TRUE(test::waitUntil([&] { return rig.actions().contains("directInsert"); }));
    EXPECT_TRUE(busyDuringPaste) << "a quit must wait for the paste and its restore";
    EXPECT_EQ(rig.pasted, std::vector<QString>{"First take."});
    EXPECT_TRUE(rig.controller->isRecording());
    EXPECT_EQ(rig.controller->statusMessage(), "Recording...") << "the earlier dictation's line never replaces it";
    ASSERT_TRUE(test::waitUntil([&] { return !rig.inserter.hasPendingRestore(); }));
    rig.controller->stopRecording(hotKey);
    EXPECT_EQ(rig.recorder.stops, 2);
}

// A browser cancel right after the stop: that run is still queued behind another one.
TEST(DictationController, ACancelBeforeTheToolStartsStopsThatRunAndNoOther)
{
    BrowserRig rig;
    // A local dictation whose tool is still running (it ignores its cancel for a while).
    rig.reach(Phase::transcribing);
    ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }));
    rig.controller->cancelTranscription(DictationActivationSource::popoverCancelButton());
    EXPECT_TRUE(rig.runWasCancelled());
    // The browser's dictation queues its run behind it, and is cancelled at once.
    ASSERT_TRUE(rig.start("b"));
    rig.recorder.confirmStart();
    rig.controller->stopBrowserSession("b");
    rig.recorder.confirmStop("/tmp/browser.wav");
    QTest::qWait(20);
    rig.controller->cancelBrowserSession("b");
    EXPECT_EQ(rig.kinds(), (std::vector<K>{K::recording, K::transcribing, K::canceled}));
    rig.producer->release(QString("late"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.runsEnded(); }));
    QTest::qWait(50);
    EXPECT_EQ(rig.producer->runs, 1) << "the cancelled run never started its tool";
    EXPECT_FALSE(rig.controller->hasDictationInProgress());
    EXPECT_EQ(rig.controller->statusMessage(), "Transcription canceled");
    EXPECT_EQ(rig.kinds().size(), 3u);
}

// Hold to talk, as the hot key's press and release reach it, against the real
// controller: the release stops the dictation its press started and no other.
TEST(HoldToTalk, TheReleaseStopsTheDictationItsPressStarted)
{
    enum class Step { press, release, micReady, micFails, trayToggle };
    struct Act {
        Step step;
        qint64 atMs = 0; // the clock for a press or a release
    };
    const struct {
        const char* name;
        Phase from; // where a tray dictation stands when the hot key is pressed
        std::vector<Act> acts;
        QStringList log;
        int recorderStops;
        bool recordingAtEnd; // once any stop asked for has been done
    } cases[] = {
        {"held for a second: the release stops",
         Phase::idle,
         {{Step::press, 0}, {Step::micReady}, {Step::release, 1000}},
         {"startRequested hotKeyHoldStart", "started", "stopRequested hotKeyHoldRelease"},
         1,
         false},
        {"a tap keeps recording and the next tap stops; its release does nothing",
         Phase::idle,
         {{Step::press, 0}, {Step::micReady}, {Step::release, 120}, {Step::press, 2000}, {Step::release, 2080}},
         {"startRequested hotKeyHoldStart", "started", "recordingKept hotKeyShortPress", "stopRequested globalHotKey"},
         1,
         false},
        {"let go while the microphone opens: it stops once it records",
         Phase::idle,
         {{Step::press, 0}, {Step::release, 600}, {Step::micReady}},
         {"startRequested hotKeyHoldStart", "stopDeferred hotKeyHoldRelease", "started", "stopRequested hotKeyHoldRelease"},
         1,
         false},
        {"a tap while the microphone opens leaves it recording",
         Phase::idle,
         {{Step::press, 0}, {Step::release, 100}, {Step::micReady}},
         {"startRequested hotKeyHoldStart", "recordingKept hotKeyShortPress", "started"},
         0,
         true},
        {"the microphone failed: the release finds nothing to stop",
         Phase::idle,
         {{Step::press, 0}, {Step::micFails}, {Step::release, 800}},
         {"startRequested hotKeyHoldStart", "startFailed", "stopIgnored hotKeyHoldRelease"},
         0,
         false},
        {"the hold's dictation ended and a click started another: the release leaves that one",
         Phase::idle,
         {{Step::press, 0}, {Step::micFails}, {Step::trayToggle}, {Step::micReady}, {Step::release, 900}},
         {"startRequested hotKeyHoldStart", "startFailed", "startRequested menuBarLeftClick", "started",
          "stopIgnored hotKeyHoldRelease"},
         0,
         true},
        {"a press while a click's dictation records stops it, as the combination does",
         Phase::recording,
         {{Step::press, 0}, {Step::release, 1500}},
         {"stopRequested globalHotKey"},
         1,
         false},
        {"a hold while transcribing starts nothing, says so, and its release stops nothing",
         Phase::transcribing,
         {{Step::press, 0}, {Step::release, 1500}},
         {"startIgnored globalHotKey"},
         0,
         false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.reach(c.from);
        rig.takeActions();
        qint64 now = 0;
        HoldToTalk hold(*rig.controller, [&] { return now; });
        for (const Act& act : c.acts) {
            switch (act.step) {
            case Step::press:
                now = act.atMs;
                hold.pressed();
                break;
            case Step::release:
                now = act.atMs;
                hold.released();
                break;
            case Step::micReady:
                rig.recorder.confirmStart();
                break;
            case Step::micFails:
                rig.recorder.failStart();
                break;
            case Step::trayToggle:
                rig.controller->toggleRecording(DictationActivationSource::menuBarLeftClick(1, "none"));
                break;
            }
        }
        EXPECT_EQ(rig.entries().mid(rig.seen), c.log) << c.name;
        EXPECT_EQ(rig.recorder.stops, c.recorderStops + (c.from == Phase::transcribing ? 1 : 0)) << c.name;
        if (rig.recorder.pendingStop)
            rig.recorder.confirmStop("/tmp/velmora-hold.wav");
        EXPECT_EQ(rig.controller->isRecording(), c.recordingAtEnd) << c.name;
        rig.producer->release(QString()); // let a held run end before the rig goes
        test::waitUntil([&] { return !rig.controller->isTranscribing(); });
    }
}

// How long the key was held goes into the log with the release that stopped.
TEST(HoldToTalk, TheLogKeepsHowLongTheKeyWasHeld)
{
    Rig rig;
    qint64 now = 5000;
    HoldToTalk hold(*rig.controller, [&] { return now; });
    hold.pressed();
    rig.recorder.confirmStart();
    now += 140;
    hold.released();
    hold.pressed(); // the second tap stops
    now += 2260;
    hold.released();
    QStringList held;
    for (const QByteArray& line : test::readFile(rig.dir.path() + "/activation.log").split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("sourceDetails").toObject().contains("heldMilliseconds"))
            held << event.value("source").toString() + "=" + event.value("sourceDetails").toObject().value("heldMilliseconds").toString();
    }
    EXPECT_EQ(held, QStringList({"hotKeyShortPress=140"}));

    Rig second;
    HoldToTalk longHold(*second.controller, [&] { return now; });
    longHold.pressed();
    second.recorder.confirmStart();
    now += 2260;
    longHold.released();
    EXPECT_TRUE(test::readFile(second.dir.path() + "/activation.log").contains("\"heldMilliseconds\":\"2260\""))
        << test::readFile(second.dir.path() + "/activation.log").toStdString();
}

// The live tool dies in the middle (it crashed, or lost its microphone): the recording
// ends at once, the words it heard stay in the transcript, and the user reads why.
TEST(LiveDictation, AToolThatDiesMidSessionKeepsItsTextAndSaysWhy)
{
    LiveRig rig;
    rig.streamTool = test::writeScript(rig.dir.path() + "/whisper-stream",
                                       "printf '[Start speaking]\\n'\n"
                                       "printf '\\033[2K\\rthe words so far\\n'\n"
                                       "sleep 0.3\nexit 3\n");
    rig.controller->transcript().setText("Earlier.");
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(rig.controller->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->isRecording() && !rig.controller->isTranscribing(); },
                                std::chrono::seconds(10)))
        << rig.controller->statusMessage().toStdString();
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.\nthe words so far");
    EXPECT_EQ(rig.controller->errorMessage(), "whisper-stream exited with code 3");
    EXPECT_EQ(rig.clipboard.text(), "Earlier.\nthe words so far") << "copied, as at a stop";
    EXPECT_FALSE(rig.controller->hasDictationInProgress());
    EXPECT_TRUE(rig.actions().contains("liveToolEnded"));
    EXPECT_EQ(std::count(rig.sounds.begin(), rig.sounds.end(), DictationSound::stop), 1) << "the stop sound tells it ended";
}

TEST(DictationParts, WhatWasTranscribedWhileSpeakingLandsOnceAsOneDictation)
{
    Rig rig;
    rig.followsParts = true;
    rig.make();
    (void)rig.defaults.setBool(Keys::autoCopyToClipboard, true);
    (void)rig.defaults.setBool(Keys::directInsert, true);
    int appends = 0;
    QObject::connect(&rig.controller->transcript(), &DictationTranscript::textChanged, [&] { ++appends; });
    rig.controller->transcript().setText("Before.");
    appends = 0;
    rig.reach(Rig::Phase::recording);
    rig.recorder.speak({test::speech(11), test::pause(1), test::speech(12), test::pause(1), test::speech(3)});
    ASSERT_TRUE(test::waitUntil([&] { return rig.partRuns.count() == 2 && rig.partRuns.running == 0; }));
    // A preview while the user still speaks; the transcript itself waits for the end.
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->partialTranscript() == "Part 1. Part 2."; }));
    EXPECT_EQ(rig.controller->transcript().text(), "Before.");
    EXPECT_TRUE(rig.controller->isRecording());

    rig.controller->stopRecording(DictationActivationSource::popoverRecordButton());
    rig.recorder.confirmStop("/tmp/velmora-test.wav");
    ASSERT_TRUE(test::waitUntil([&] { return rig.pasted.size() == 1; }));
    EXPECT_EQ(rig.controller->transcript().text(), "Before.\nPart 1. Part 2. the tail.");
    EXPECT_EQ(appends, 1) << "one append";
    EXPECT_EQ(rig.pasted, (std::vector<QString>{"Part 1. Part 2. the tail."})) << "one paste";
    EXPECT_EQ(rig.controller->partialTranscript(), "");
    EXPECT_EQ(rig.producer->runs, 0) << "no run on the whole file";
    ASSERT_EQ(rig.partRuns.count(), 3u);
    EXPECT_EQ(rig.partRuns.at(2).recording, "/tmp/velmora-test.wav");
    EXPECT_EQ(rig.actions().count("transcriptionCompleted"), 1);
}

// What the user reads while speaking is corrected as the final text will be, and a part that
// fails says so rather than leaving the preview stuck.
TEST(DictationParts, ThePreviewIsCorrectedAndSaysWhenAPartFailed)
{
    Rig rig;
    rig.followsParts = true;
    rig.make();
    rig.controller->setVocabulary(cloudVocabulary);
    rig.partRuns.answer = [](const PartRequest&, size_t index) -> TranscriptionResult {
        if (index == 0)
            return QStringLiteral("we use cube and eighties daily.");
        return WhisperTranscriberError::processFailure(QStringLiteral("out of memory"));
    };
    rig.reach(Rig::Phase::recording);
    rig.recorder.speak({test::speech(11), test::pause(1)});
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->partialTranscript() == "we use Kubernetes daily."; }))
        << rig.controller->partialTranscript().toStdString();
    rig.recorder.speak({test::speech(12), test::pause(1)});
    ASSERT_TRUE(test::waitUntil([&] {
        return rig.controller->partialTranscript()
               == "we use Kubernetes daily.\n(A part could not be transcribed; the whole recording will be when you stop.)";
    })) << rig.controller->partialTranscript().toStdString();
}

TEST(DictationParts, SwitchedOffTheWholeRecordingRunsOnceAsBefore)
{
    Rig rig;
    rig.followsParts = true;
    rig.make();
    rig.controller->preferences().setTranscribeWhileSpeaking(false);
    EXPECT_FALSE(rig.controller->preferences().transcribeWhileSpeaking());
    rig.reach(Rig::Phase::recording);
    EXPECT_FALSE(rig.recorder.tap) << "the recorder hands no samples over";
    rig.recorder.speak({test::speech(11), test::pause(1), test::speech(12), test::pause(1), test::speech(3)});
    rig.controller->stopRecording(DictationActivationSource::popoverRecordButton());
    rig.recorder.confirmStop("/tmp/velmora-test.wav");
    ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }));
    rig.producer->release(QString("All of it."));
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->transcript().text() == "All of it."; }));
    EXPECT_EQ(rig.partRuns.count(), 0u);
    EXPECT_EQ(rig.controller->partialTranscript(), "");
}

TEST(DictationParts, ACancelStopsTheRunningPartAndKeepsThePartsTextAndTheRecording)
{
    Rig rig;
    rig.followsParts = true;
    rig.make();
    rig.controller->transcript().setText("Before.");
    rig.reach(Rig::Phase::recording);
    rig.recorder.speak({test::speech(11), test::pause(1), test::speech(12), test::pause(1)});
    ASSERT_TRUE(test::waitUntil([&] { return rig.partRuns.count() == 2 && rig.partRuns.running == 0; }));
    rig.partRuns.hold = true;
    rig.recorder.speak({test::speech(11), test::pause(1)});
    ASSERT_TRUE(test::waitUntil([&] { return rig.partRuns.running == 1; }));
    rig.controller->stopRecording(DictationActivationSource::popoverRecordButton());
    rig.recorder.confirmStop("/tmp/velmora-test.wav");
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->isTranscribing() && rig.partRuns.count() == 4u; }))
        << "runs " << rig.partRuns.count() << ", running " << rig.partRuns.running << ", cancelled "
        << rig.partRuns.cancelled << ", transcribing " << rig.controller->isTranscribing();
    rig.controller->cancelTranscription(DictationActivationSource::popoverCancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return rig.partRuns.cancelled == 2 && rig.partRuns.running == 0; }));
    EXPECT_EQ(rig.controller->statusMessage(), "Transcription canceled");
    // What the user saw while speaking stays, and the rest waits to be transcribed.
    EXPECT_EQ(rig.controller->transcript().text(), "Before.\nPart 1. Part 2.");
    EXPECT_EQ(rig.controller->partialTranscript(), "");
    EXPECT_TRUE(rig.controller->errorMessage().contains("is in the transcript")) << rig.controller->errorMessage().toStdString();
    // The held part gave way to one run with the tail at the stop, and the cancel stopped that.
    EXPECT_EQ(rig.partRuns.cancelled, 2);
    ASSERT_EQ(rig.partRuns.count(), 4u);
    EXPECT_EQ(rig.partRuns.at(3).recording, "/tmp/velmora-test.wav");
    // The recording is kept with what its parts heard, so only the rest runs again.
    EXPECT_TRUE(rig.removed.empty());
    ASSERT_EQ(rig.keeper.kept().size(), 1u);
    const KeptRecording kept = rig.keeper.kept()[0];
    EXPECT_EQ(kept.audioPath, "/tmp/velmora-test.wav");
    EXPECT_EQ(kept.reason, KeptRecording::Reason::canceled);
    EXPECT_EQ(kept.heardText, "Part 1. Part 2.");
    EXPECT_TRUE(kept.heardDelivered);
    EXPECT_GT(kept.heardThrough, 23 * 16000) << "through the second part";
    EXPECT_LT(kept.heardThrough, 26 * 16000);
    // A new dictation starts clean at once.
    rig.controller->startRecording(DictationActivationSource::popoverRecordButton());
    EXPECT_EQ(rig.recorder.starts, 2);
    EXPECT_TRUE(rig.pasted.empty());
}

// Two dictations back to back: the second one's copy and space wait for the first
// one's paste, and a first one that could not paste says so under the second's line.
TEST(DictationController, BackToBackDictationsEachPasteTheirOwnText)
{
    const struct {
        const char* name;
        bool userCopiesDuringThePaste;
        std::vector<QString> pasted;
        QString error;
    } cases[] = {
        {"both pasted, the second after a space", false, {"We met there.", " How are you?"}, ""},
        {"the first withheld, and the user told", true, {"How are you?"},
         "The dictation before this one was not inserted (you copied something meanwhile). Its text is in the transcript."},
    };
    for (const auto& c : cases) {
        Rig rig;
        (void)rig.defaults.setBool(Keys::directInsert, true);
        (void)rig.defaults.setBool(Keys::autoCopyToClipboard, true);
        rig.holdsKeys = true;
        rig.reach(Phase::transcribing);
        rig.producer->release(QString("We met there."));
        ASSERT_TRUE(test::waitUntil([&] { return rig.heldKeys.size() == 1; })) << c.name;
        // The next dictation, from its press to its text, while the first one's keys wait.
        rig.producer->rearm();
        rig.reach(Phase::transcribing);
        EXPECT_EQ(rig.recorder.starts, 2) << c.name;
        if (c.userCopiesDuringThePaste)
            rig.clipboard.writeText("the user's copy");
        rig.producer->release(QString("How are you?"));
        ASSERT_TRUE(test::waitUntil([&] { return rig.controller->transcript().text().endsWith("How are you?"); }));
        QTest::qWait(30);
        EXPECT_EQ(rig.heldKeys.size(), 1u) << c.name << ": the second paste waits for the first";
        rig.releaseKeys();
        ASSERT_TRUE(test::waitUntil([&] { return rig.actions().count("directInsert") == 2; })) << c.name;
        EXPECT_EQ(rig.pasted, c.pasted) << c.name;
        EXPECT_EQ(rig.controller->errorMessage(), c.error) << c.name;
        EXPECT_EQ(rig.controller->statusMessage(), "Transcription complete · Inserted & copied") << c.name;
        EXPECT_EQ(rig.controller->transcript().text(), "We met there.\nHow are you?") << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->hasDictationInProgress(); })) << c.name;
    }
}

// Hold to talk: the key held for the next dictation is the modifier the earlier
// paste refuses to type through. That paste goes once the key is up.
TEST(DictationController, APasteTheHeldHotKeyBlocksGoesOnceItIsUp)
{
    Rig rig;
    (void)rig.defaults.setBool(Keys::directInsert, true);
    (void)rig.defaults.setBool(Keys::autoCopyToClipboard, false);
    rig.reach(Phase::transcribing);
    rig.controller->setHotKeyHeld(true);
    rig.modifiersDown = true;
    rig.producer->release(QString("We met there."));
    ASSERT_TRUE(test::waitUntil([&] { return rig.actions().contains("directInsertWaits"); }));
    rig.producer->rearm();
    rig.controller->startRecording(DictationActivationSource::hotKeyHoldStart());
    rig.recorder.confirmStart();
    EXPECT_TRUE(rig.pasted.empty());
    EXPECT_EQ(rig.controller->statusMessage(), "Recording...");

    rig.modifiersDown = false;
    rig.controller->setHotKeyHeld(false);
    rig.controller->stopRecording(DictationActivationSource::hotKeyHoldRelease(900));
    ASSERT_TRUE(test::waitUntil([&] { return rig.pasted.size() == 1; }));
    EXPECT_EQ(rig.pasted.front(), "We met there.");
    rig.recorder.confirmStop("/tmp/velmora-take.wav");
    rig.finish(QString("How are you?"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.pasted.size() == 2; }));
    EXPECT_EQ(rig.pasted.back(), " How are you?");
    EXPECT_EQ(rig.controller->errorMessage(), "");
    EXPECT_FALSE(rig.actions().contains("directInsertFailed"));
}

// A stop that comes while the microphone still opens is done once it records,
// whatever way the user asked for it.
TEST(DictationController, AStopWhileTheMicrophoneOpensIsDoneOnceItRecords)
{
    const auto tray = DictationActivationSource::menuBarLeftClick(1, QString());
    const auto hotKey = DictationActivationSource::globalHotKey();
    const struct {
        const char* name;
        std::function<void(DictationController&)> stop;
    } cases[] = {
        {"the hot key toggles", [&](auto& c) { c.toggleRecording(hotKey); }},
        {"the tray stops", [&](auto& c) { c.stopRecording(tray); }},
        {"pressed twice", [&](auto& c) { c.toggleRecording(hotKey), c.toggleRecording(hotKey); }},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.controller->toggleRecording(hotKey);
        c.stop(*rig.controller);
        EXPECT_EQ(rig.recorder.stops, 0) << c.name << ": the recorder is still opening";
        EXPECT_EQ(rig.controller->statusMessage(), "Requesting microphone...") << c.name;
        rig.recorder.confirmStart();
        EXPECT_EQ(rig.recorder.stops, 1) << c.name;
        EXPECT_EQ(rig.takeActions().filter("stop"), (QStringList{"stopDeferred", "stopRequested"})) << c.name;
        rig.recorder.confirmStop("/tmp/velmora-take.wav");
        rig.finish(QString("short"));
        EXPECT_EQ(rig.controller->transcript().text(), "short") << c.name;
    }
}

// A press while the last dictation is still being transcribed starts nothing; the
// user reads why, and the log keeps it.
TEST(DictationController, APressWhileTranscribingIsToldAndLogged)
{
    for (const auto& press : {std::function<void(DictationController&)>([](auto& c) {
                                  c.toggleRecording(DictationActivationSource::globalHotKey());
                              }),
                              std::function<void(DictationController&)>([](auto& c) {
                                  c.startRecording(DictationActivationSource::hotKeyHoldStart());
                              })}) {
        Rig rig;
        rig.reach(Phase::transcribing);
        rig.takeActions();
        const size_t sounds = rig.sounds.size();
        press(*rig.controller);
        EXPECT_TRUE(rig.takeActions().contains("startIgnored"));
        EXPECT_EQ(rig.messageOf("startIgnored"), "still transcribing");
        EXPECT_EQ(rig.controller->statusMessage(), "Transcribing... · a new dictation can start once its text is in");
        EXPECT_EQ(rig.recorder.starts, 1);
        EXPECT_EQ(rig.sounds.size(), sounds) << "no start sound for a start that did not happen";
        rig.finish(QString("done"));
        EXPECT_EQ(rig.controller->transcript().text(), "done");
    }
}

// The language (or model) set during a recording applies from the next dictation,
// whether its text is made while the user speaks or at the stop.
TEST(DictationController, ASettingChangedDuringARecordingAppliesFromTheNextDictation)
{
    for (const bool whileSpeaking : {false, true}) {
        Rig rig;
        rig.followsParts = true;
        rig.make();
        rig.controller->preferences().setTranscribeWhileSpeaking(whileSpeaking);
        rig.reach(Phase::recording);
        rig.controller->engine().setLanguage("de");
        rig.controller->engine().setModelPath("/other.bin");
        rig.recorder.speak({test::speech(11), test::pause(1), test::speech(3)});
        if (whileSpeaking)
            ASSERT_TRUE(test::waitUntil([&] { return rig.partRuns.count() == 1; })) << "a part ran while speaking";
        rig.controller->stopRecording(DictationActivationSource::globalHotKey());
        rig.recorder.confirmStop("/tmp/velmora-take.wav");
        if (whileSpeaking) {
            ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->hasDictationInProgress(); }));
            ASSERT_GE(rig.partRuns.count(), 2u);
            for (size_t i = 0; i < rig.partRuns.count(); ++i) {
                EXPECT_EQ(rig.partRuns.at(i).configuration.language, "en") << "part " << i;
                EXPECT_EQ(rig.partRuns.at(i).configuration.modelPath, "/model.bin") << "part " << i;
            }
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == 1; }));
            EXPECT_EQ(rig.runConfiguration().language, "en");
            EXPECT_EQ(rig.runConfiguration().modelPath, "/model.bin");
            rig.finish(QString("whole"));
        }
        // The next one has them.
        rig.producer->rearm();
        rig.controller->preferences().setTranscribeWhileSpeaking(false);
        rig.reach(Phase::transcribing);
        ASSERT_TRUE(test::waitUntil([&] { return rig.producer->runs == (whileSpeaking ? 1 : 2); }));
        EXPECT_EQ(rig.runConfiguration().language, "de");
        EXPECT_EQ(rig.runConfiguration().modelPath, "/other.bin");
        rig.finish(QString("next"));
    }
}

// The user fixes a word while still dictating live: the tool's next words follow
// the fix instead of writing the old words back.
TEST(LiveDictation, AnEditDuringTheDictationIsKept)
{
    LiveRig rig;
    const QString go = rig.dir.path() + "/go-on";
    rig.streamTool = test::writeScript(rig.dir.path() + "/whisper-stream",
                                       "trap 'exit 0' TERM INT\nprintf '[Start speaking]\\n'\n"
                                       "printf '\\033[2K\\rwe met there'\n"
                                       "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\n"
                                       "printf '\\033[2K\\rwe met there and talked\\n'\n"
                                       "while :; do sleep 0.05; done\n");
    rig.controller->transcript().setText("Earlier.");
    rig.controller->startRecording(DictationActivationSource::globalHotKey());
    ASSERT_TRUE(rig.controller->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->transcript().text() == "Earlier.\nwe met there"; }))
        << rig.controller->transcript().text().toStdString();
    rig.controller->transcript().edit("Earlier.\nwe met Claire");
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::waitUntil([&] { return rig.controller->transcript().text().endsWith("talked"); }))
        << rig.controller->transcript().text().toStdString();
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.\nwe met Claire and talked");
    ASSERT_TRUE(rig.stopAndWait());
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.\nwe met Claire and talked");
}

// A recording whose transcription failed waits for "Try Again": the same audio, the
// text delivered once, copied and announced but never pasted into whatever window is
// in front by then. Failing again keeps it again; Discard lets it go.
TEST(KeptRecordings, TryAgainDeliversOnceWithoutAPasteAndDiscardLetsItGo)
{
    Rig rig;
    (void)rig.defaults.setBool(Keys::directInsert, true);
    (void)rig.defaults.setBool(Keys::autoCopyToClipboard, true);
    const QString take = "/tmp/velmora-take.wav";
    const auto button = DictationActivationSource::popoverRecordButton();
    rig.controller->transcript().setText("Earlier.");
    rig.reach(Phase::transcribing);
    rig.finish(WhisperTranscriberError::processFailure("whisper-cli stopped (signal 9)."));
    ASSERT_EQ(rig.keptPaths(), std::vector<QString>{take});
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard guard(rig.keeperLock);
        return rig.notes.count(take) == 1;
    }));
    {
        std::lock_guard guard(rig.keeperLock);
        EXPECT_EQ(rig.notes[take].reason, KeptRecording::Reason::failed);
        EXPECT_EQ(rig.notes[take].recordedAt, rig.wallClock);
    }

    rig.producer->rearm();
    rig.controller->transcribeKept(take, button);
    EXPECT_TRUE(rig.controller->isTranscribing());
    EXPECT_TRUE(rig.keptPaths().empty()) << "no longer offered while it runs";
    rig.controller->transcribeKept(take, button);  // pressed again
    rig.controller->startRecording(button);        // or a dictation asked for meanwhile
    EXPECT_EQ(rig.recorder.starts, 1);
    rig.finish(QString("Found words."));
    ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->hasDictationInProgress(); }));
    EXPECT_EQ(rig.producer->runs, 2);
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.\nFound words.");
    EXPECT_EQ(rig.clipboard.text(), "Earlier.\nFound words.");
    EXPECT_TRUE(rig.pasted.empty()) << "the window in front is not the one it was dictated into";
    EXPECT_EQ(rig.controller->statusMessage(), "Transcription complete · Copied");
    EXPECT_EQ(rig.removed, std::vector<QString>{take}) << "its text is in: the recording goes";
    EXPECT_TRUE(rig.keptPaths().empty());

    // Another that fails twice, then is let go.
    rig.producer->rearm();
    rig.reach(Phase::transcribing);
    rig.finish(WhisperTranscriberError::modelMissing("/model.bin"));
    rig.producer->rearm();
    rig.controller->transcribeKept(take, button);
    rig.finish(WhisperTranscriberError::processFailure("out of memory"));
    ASSERT_EQ(rig.keeper.kept().size(), 1);
    EXPECT_EQ(rig.keeper.kept()[0].failure, WhisperTranscriberError::processFailure("out of memory").description());
    rig.controller->discardKept(take);
    EXPECT_TRUE(rig.keptPaths().empty());
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard guard(rig.keeperLock);
        return rig.keeperRemoved == std::vector<QString>{take};
    }));
    EXPECT_EQ(rig.controller->transcript().text(), "Earlier.\nFound words.");
}

// Parts already heard are never lost nor run again: a late failure or a cancel keeps
// their text in the transcript, a crash keeps it in the note, and the next attempt
// runs only what they did not cover.
TEST(KeptRecordings, PartsAlreadyHeardStayAndOnlyTheRestRunsAgain)
{
    const QString take = "/tmp/velmora-test.wav";
    const struct {
        const char* name;
        std::function<void(Rig&)> leave; // how the recording comes to be kept
        const char* transcriptBefore;
        const char* transcriptAfter;
    } cases[] = {
        {"the run at the stop failed",
         [](Rig& r) {
             r.partRuns.answer = [](const PartRequest& request, size_t index) -> TranscriptionResult {
                 if (!request.recording.isEmpty())
                     return WhisperTranscriberError::processFailure("killed");
                 return QStringLiteral("Part %1.").arg(index + 1);
             };
             r.recorder.speak({test::speech(11), test::pause(1), test::speech(12), test::pause(1), test::speech(7)});
             ASSERT_TRUE(test::waitUntil([&] { return r.partRuns.count() == 2 && r.partRuns.running == 0; }));
             r.controller->stopRecording(DictationActivationSource::popoverRecordButton());
             r.recorder.confirmStop("/tmp/velmora-test.wav");
             ASSERT_TRUE(test::waitUntil([&] { return !r.controller->hasDictationInProgress(); }));
         },
         "Before.\nPart 1. Part 2.", "Before.\nPart 1. Part 2.\nThe rest."},
        {"canceled at the stop",
         [](Rig& r) {
             r.recorder.speak({test::speech(11), test::pause(1), test::speech(12), test::pause(1), test::speech(7)});
             ASSERT_TRUE(test::waitUntil([&] { return r.partRuns.count() == 2 && r.partRuns.running == 0; }));
             r.partRuns.hold = true;
             r.controller->stopRecording(DictationActivationSource::popoverRecordButton());
             r.recorder.confirmStop("/tmp/velmora-test.wav");
             ASSERT_TRUE(test::waitUntil([&] { return r.partRuns.running == 1; }));
             r.controller->cancelTranscription(DictationActivationSource::popoverCancelButton());
             ASSERT_TRUE(test::waitUntil([&] { return r.partRuns.running == 0; }));
             r.partRuns.hold = false;
         },
         "Before.\nPart 1. Part 2.", "Before.\nPart 1. Part 2.\nThe rest."},
        {"left by a crash while it recorded",
         [](Rig& r) {
             KeptRecording left;
             left.audioPath = "/tmp/velmora-test.wav";
             left.recordedAt = r.wallClock;
             left.seconds = 31;
             left.heardText = "Part 1. Part 2.";
             left.heardThrough = 24 * 16000;
             r.keeper.keep(left);
         },
         "Before.", "Before.\nPart 1. Part 2. The rest."},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.followsParts = true;
        rig.make();
        rig.controller->transcript().setText("Before.");
        if (std::string(c.name) != "left by a crash while it recorded")
            rig.reach(Rig::Phase::recording);
        c.leave(rig);
        EXPECT_EQ(rig.controller->transcript().text(), QString::fromUtf8(c.transcriptBefore)) << c.name;
        ASSERT_EQ(rig.keeper.kept().size(), 1) << c.name;
        const KeptRecording kept = rig.keeper.kept()[0];
        EXPECT_GT(kept.heardThrough, 23 * 16000) << c.name;
        EXPECT_LT(kept.heardThrough, 26 * 16000) << c.name;

        rig.partRuns.clear();
        rig.partRuns.answer = [](const PartRequest&, size_t) -> TranscriptionResult { return QStringLiteral("The rest."); };
        rig.controller->transcribeKept(take, DictationActivationSource::popoverRecordButton());
        ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->hasDictationInProgress(); })) << c.name;
        ASSERT_EQ(rig.partRuns.count(), 1u) << c.name;
        const PartRequest rest = rig.partRuns.at(0);
        EXPECT_EQ(rest.recording, take) << c.name;
        EXPECT_EQ(rest.from, kept.heardThrough) << c.name << ": the parts heard are not run again";
        EXPECT_TRUE(rest.samples.empty()) << c.name;
        EXPECT_TRUE(rest.prompt && rest.prompt->contains("Part 2.")) << c.name << ": with what was said as context";
        EXPECT_GT(rest.sampleCount, 6 * 16000) << c.name;
        EXPECT_EQ(rig.controller->transcript().text(), QString::fromUtf8(c.transcriptAfter)) << c.name;
        EXPECT_TRUE(rig.keptPaths().empty()) << c.name;
        EXPECT_EQ(rig.removed, std::vector<QString>{take}) << c.name;
    }
}

// A delivered dictation goes into the history with what it went into and how; its
// recording goes only once the entry is stored. A dictation into a password manager
// is not kept at all.
TEST(DictationHistoryKeeping, ADeliveredDictationIsStoredBeforeItsRecordingGoes)
{
    Rig rig;
    AppPreferences preferences(rig.defaults);
    DictationHistory::Options options{rig.dir.path() + "/history.sqlite3", rig.dir.path() + "/kept"};
    options.retryAfter = std::chrono::milliseconds(100);
    // The rig's recordings are names only: what the history's thread removes is heard here.
    options.removeFile = [&rig](const QString& path) {
        platform::postToMainThread([&rig, path] { rig.removed.push_back(path); });
    };
    DictationHistory history(preferences, options);
    history.open();
    rig.history = &history;
    rig.make();
    (void)rig.defaults.setBool(Keys::directInsert, true);
    rig.controller->setVocabulary(cloudVocabulary);
    int changes = 0;
    QObject::connect(&history, &DictationHistory::changed, [&] { ++changes; });

    rig.reach(Phase::transcribing);
    rig.finish(QString("we use cube and eighties daily"));
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return rig.removed == std::vector<QString>{"/tmp/velmora-take.wav"}; }));
    QList<HistoryEntry> stored;
    QObject context;
    history.search({}, 10, &context, [&](const QList<HistoryEntry>& entries) { stored = entries; });
    ASSERT_TRUE(test::waitUntil([&] { return !stored.isEmpty(); }));
    const HistoryEntry& kept = stored[0];
    EXPECT_EQ(kept.text, "we use Kubernetes daily");
    EXPECT_EQ(kept.corrections, (QList<VocabularyCorrector::Correction>{{"cube and eighties", "Kubernetes"}}));
    EXPECT_EQ(kept.application, "notes") << "the application's name, never the window's title";
    EXPECT_EQ(kept.outcome, HistoryEntry::Outcome::inserted);
    EXPECT_EQ(kept.trigger, "popoverRecordButton");
    EXPECT_EQ(kept.mode, "batch");
    EXPECT_EQ(kept.model, "model.bin");
    EXPECT_EQ(kept.language, "en");
    EXPECT_TRUE(kept.audioPath.isEmpty()) << "recordings are not kept unless the user asks";

    // Into a password manager: nothing stored, the recording goes with the dictation.
    rig.removed.clear();
    rig.producer->rearm();
    rig.frontmost = platform::FrontmostApplication{0x500001, 999, QString("KeePassXC"), QString("keepassxc"), {}};
    rig.reach(Phase::transcribing);
    rig.finish(QString("my secret words"));
    ASSERT_TRUE(test::waitUntil([&] { return rig.removed.size() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(changes, 1);
}
