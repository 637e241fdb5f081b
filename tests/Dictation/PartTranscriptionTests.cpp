// A recording transcribed while it is made: parts cut in the pauses run in order
// while the user speaks, the stop leaves only the tail, and a cancel or a
// failure loses nothing and leaves nothing behind.
#include "Dictation/PartTranscription.h"
#include "Engine/WhisperTranscriber.h"

#include "PartStandIns.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

constexpr int rate = SpeechPartPlanner::sampleRate;

class PartTranscriptionTest : public ::testing::Test {
protected:
    void SetUp() override { pool.setMaxThreadCount(1); }
    void TearDown() override
    {
        cancellation->cancel();
        runs.hold = false;
        pool.waitForDone();
    }

    std::unique_ptr<PartTranscription> make(bool monitorFails = false, const QString& language = QStringLiteral("en"))
    {
        runs.answer = [](const PartRequest& request, size_t index) -> TranscriptionResult {
            return request.samples.empty() ? QStringLiteral("the tail.") : QStringLiteral("Part %1.").arg(index + 1);
        };
        return std::make_unique<PartTranscription>(std::make_unique<LoudnessMonitor>(monitorFails), runs.runner(),
                                                   cancellation, WhisperConfiguration{{}, {}, language},
                                                   [] { return std::optional<QString>(QStringLiteral("Kubernetes.")); },
                                                   pool, shortParts());
    }

    // In the recorder's stretches of 20 ms, with the event loop turning as it would.
    static void say(PartTranscription& parts, const std::vector<std::vector<short>>& script)
    {
        for (const auto& stretch : script) {
            for (size_t at = 0; at < stretch.size(); at += 320) {
                parts.addSamples(stretch.data() + at, std::min<size_t>(320, stretch.size() - at));
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();
    }

    // The stop comes while a held run is busy; then the run is let go.
    std::optional<TranscriptionResult> finishWhileARunIsHeld(PartTranscription& parts)
    {
        std::optional<TranscriptionResult> result;
        parts.finish(QStringLiteral("/recordings/velmora-take.wav"), [&](const TranscriptionResult& r) { result = r; });
        runs.hold = false;
        test::waitUntil([&] { return result.has_value(); }, 10s);
        return result;
    }

    std::optional<TranscriptionResult> finish(PartTranscription& parts)
    {
        std::optional<TranscriptionResult> result;
        parts.finish(QStringLiteral("/recordings/velmora-take.wav"), [&](const TranscriptionResult& r) { result = r; });
        test::waitUntil([&] { return result.has_value(); }, 10s);
        return result;
    }

    QThreadPool pool;
    std::shared_ptr<RunCancellation> cancellation = std::make_shared<RunCancellation>();
    ScriptedRuns runs;
};

QString textOf(const std::optional<TranscriptionResult>& result)
{
    if (!result)
        return QStringLiteral("<no result>");
    if (const auto* error = std::get_if<WhisperTranscriberError>(&*result))
        return QStringLiteral("<error: ") + error->description() + QLatin1Char('>');
    return std::get<QString>(*result);
}

} // namespace

TEST_F(PartTranscriptionTest, PartsRunWhileTheUserSpeaksAndTheStopLeavesOnlyTheTail)
{
    auto parts = make();
    QStringList previews;
    QObject::connect(parts.get(), &PartTranscription::previewChanged, [&] { previews << parts->preview(); });
    say(*parts, {speech(11), pause(1), speech(12), pause(1), speech(3)});
    // Both parts ran before the stop, each with the end of the text so far as context.
    ASSERT_TRUE(test::waitUntil([&] { return previews.size() == 2; }));
    EXPECT_EQ(previews, (QStringList{"Part 1.", "Part 1. Part 2."}));

    const auto result = finish(*parts);
    EXPECT_EQ(textOf(result), QStringLiteral("Part 1. Part 2. the tail."));
    ASSERT_EQ(runs.count(), 3u);
    const PartRequest first = runs.at(0), second = runs.at(1), tail = runs.at(2);
    EXPECT_EQ(first.prompt, QStringLiteral("Kubernetes."));
    EXPECT_EQ(second.prompt, QStringLiteral("Kubernetes. Part 1."));
    EXPECT_EQ(tail.prompt, QStringLiteral("Kubernetes.")) << "three seconds get the terms alone";
    // The parts ran behind the user's own work; the user waits for the tail.
    EXPECT_TRUE(first.background);
    EXPECT_TRUE(second.background);
    EXPECT_FALSE(tail.background);
    // The parts follow one another, and the tail is the recording after the second cut.
    const double firstCut = double(first.samples.size()) / rate;
    EXPECT_GT(firstCut, 11.0);
    EXPECT_LT(firstCut, 12.0);
    EXPECT_EQ(tail.from, qint64(first.samples.size() + second.samples.size()));
    EXPECT_TRUE(tail.samples.empty());
    EXPECT_EQ(tail.recording, QStringLiteral("/recordings/velmora-take.wav"));
}

TEST_F(PartTranscriptionTest, WhatGivesNoPartRunsOnceOnTheWholeRecording)
{
    struct Case {
        const char* what;
        std::vector<std::vector<short>> script;
        bool monitorFails;
    };
    const std::vector<Case> cases{
        {"a short dictation", {speech(4), pause(0.6), speech(2)}, false},
        {"pauses before ten seconds", {speech(3), pause(1), speech(3), pause(1), speech(3)}, false},
        {"the activity tool is missing", {speech(11), pause(1), speech(12), pause(1), speech(3)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runs.requests.clear();
        auto parts = make(c.monitorFails);
        say(*parts, c.script);
        EXPECT_EQ(textOf(finish(*parts)), QStringLiteral("the tail."));
        ASSERT_EQ(runs.count(), 1u);
        const PartRequest whole = runs.at(0);
        EXPECT_TRUE(whole.samples.empty());
        EXPECT_EQ(whole.from, 0);
        // Exactly today's prompt: the user's terms and nothing else.
        EXPECT_EQ(whole.prompt, QStringLiteral("Kubernetes."));
    }
}

TEST_F(PartTranscriptionTest, SilenceIsNeverRunAndEmptyOrEchoedPartsAddNothing)
{
    auto parts = make();
    runs.answer = [](const PartRequest& request, size_t index) -> TranscriptionResult {
        if (!request.samples.empty())
            return index == 0 ? QString() : QStringLiteral("Kubernetes.");
        return QStringLiteral("Said at last.");
    };
    int transcribed = 0;
    QObject::connect(parts.get(), &PartTranscription::previewChanged, [&] { ++transcribed; });
    // Thirty seconds of nothing (one part that heard nothing), then two parts that say nothing useful.
    say(*parts, {pause(30), speech(11), pause(1), speech(11), pause(1), speech(2)});
    ASSERT_TRUE(test::waitUntil([&] { return transcribed == 2; }));
    EXPECT_EQ(parts->preview(), QString());
    EXPECT_EQ(textOf(finish(*parts)), QStringLiteral("Said at last."));
    // The silent first part never reached the model: the first run's audio begins after it.
    EXPECT_LT(double(runs.at(0).samples.size()) / rate, 15.0);
}

// With the language on auto, the first part that says something fixes it for the rest of the
// dictation: one detection, and no paragraph in another language in the middle.
TEST_F(PartTranscriptionTest, TheFirstPartThatSaysSomethingFixesTheLanguageOnAuto)
{
    struct Case {
        const char* name;
        QString chosen;
        QStringList heard;     // the language each run says it heard in, in order
        QStringList answers;   // what each part says; the tail says "the tail."
        QStringList languages; // each run was asked for, in order
    };
    const Case cases[] = {
        {"the first part decides", "auto", {"de", "en", "en"}, {"Eins.", "Zwei."}, {"auto", "de", "de"}},
        {"a part that says nothing decides nothing", "auto", {"ja", "de", "de"}, {"", "Zwei."}, {"auto", "auto", "de"}},
        {"a language the user chose stays", "fr", {"de", "de", "de"}, {"Un.", "Deux."}, {"fr", "fr", "fr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = make(false, c.chosen);
        runs.answer = [&c](const PartRequest& request, size_t index) -> TranscriptionResult {
            return request.samples.empty() ? QStringLiteral("the tail.") : c.answers.value(int(index));
        };
        runs.heardIn = [&c](size_t index) { return c.heard.value(int(index)); };
        say(*parts, {speech(11), pause(1), speech(12), pause(1), speech(3)});
        // Both parts' answers are in before the stop, so the tail runs alone.
        ASSERT_TRUE(test::waitUntil([&] { return parts->preview().endsWith(c.answers.last()); }));
        EXPECT_EQ(textOf(finish(*parts)), (c.answers + QStringList{"the tail."}).join(' ').trimmed());
        ASSERT_EQ(runs.count(), 3u);
        QStringList asked;
        for (size_t i = 0; i < runs.count(); ++i)
            asked << runs.at(i).configuration.language;
        EXPECT_EQ(asked, c.languages);
        parts.reset();
        pool.waitForDone();
        runs.clear();
    }
}

TEST_F(PartTranscriptionTest, AStopWhileALongPartRunsWaitsForItAndThenTheTail)
{
    auto parts = make();
    runs.hold = true;
    // The running part and the tail together are longer than one part: they stay two runs.
    say(*parts, {speech(11), pause(1), speech(20)});
    ASSERT_TRUE(test::waitUntil([&] { return runs.running == 1; }));
    std::optional<TranscriptionResult> result;
    parts->finish(QStringLiteral("/recordings/velmora-take.wav"), [&](const TranscriptionResult& r) { result = r; });
    // The tail waits behind the running part.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.count(), 1u);
    EXPECT_FALSE(result);
    runs.hold = false;
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(textOf(result), QStringLiteral("Part 1. the tail."));
    ASSERT_EQ(runs.count(), 2u);
    EXPECT_EQ(runs.cancelled, 0);
    EXPECT_FALSE(runs.at(0).samples.empty());
    EXPECT_EQ(runs.at(1).from, qint64(runs.at(0).samples.size()));
    // The tail's context is the part it waited for.
    EXPECT_EQ(runs.at(1).prompt, QStringLiteral("Kubernetes. Part 1."));
}

// Whether all of it fits in one window is counted as the model gets it: whisper-cli's own
// voice-activity step shrinks pauses of half a second and more to their padding.
TEST_F(PartTranscriptionTest, AStopWhileAPartRunsRunsItAndTheTailAsOneWhenTheyFit)
{
    struct Case {
        const char* name;
        std::vector<std::vector<short>> script;
        double modelSeconds; // of the one run, as the model gets it
    };
    const Case cases[] = {
        {"shorter than a window", {speech(11), pause(1), speech(2)}, 13.4},
        {"longer than a window, but not to the model", {speech(10.5), pause(1), speech(4), pause(12), speech(4)}, 19.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = make();
        runs.answer = [](const PartRequest& request, size_t) -> TranscriptionResult {
            return !request.samples.empty() && !request.recording.isEmpty() ? QStringLiteral("Everything left.")
                                                                             : QStringLiteral("Too soon.");
        };
        runs.hold = true;
        say(*parts, c.script);
        ASSERT_TRUE(test::waitUntil([&] { return runs.running == 1; }));
        EXPECT_EQ(textOf(finishWhileARunIsHeld(*parts)), QStringLiteral("Everything left."));
        // The running part was stopped, and one run took its samples and then the recording after them.
        EXPECT_EQ(runs.cancelled, 1);
        ASSERT_EQ(runs.count(), 2u);
        const PartRequest stopped = runs.at(0), merged = runs.at(1);
        EXPECT_EQ(merged.samples, stopped.samples);
        EXPECT_EQ(merged.recording, QStringLiteral("/recordings/velmora-take.wav"));
        EXPECT_EQ(merged.from, qint64(stopped.samples.size()));
        EXPECT_EQ(merged.prompt, QStringLiteral("Kubernetes."));
        EXPECT_NEAR(double(merged.modelSamples) / rate, c.modelSeconds, 0.3);
        parts.reset();
        pool.waitForDone();
        runs.clear();
        runs.cancelled = 0;
    }
}

// A computer slower than speech: parts cut while a run is busy join into one run of up to a
// window (28 s), so no backlog of runs builds up, each paying for the model and whole windows.
TEST_F(PartTranscriptionTest, PartsCutWhileARunIsBusyJoinTheOneRunWaiting)
{
    struct Case {
        const char* name;
        int parts;                   // of 11 s of speech and a pause each
        std::vector<double> seconds; // of each run, in order
    };
    const Case cases[] = {
        {"two behind a busy run are one", 3, {12, 24}},
        {"so are three, longer than a window together: no queue of runs grows", 4, {12, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = make();
        runs.hold = true;
        std::vector<std::vector<short>> script;
        for (int i = 0; i < c.parts; ++i) {
            script.push_back(speech(11));
            script.push_back(pause(1));
        }
        say(*parts, script);
        ASSERT_TRUE(test::waitUntil([&] { return runs.running == 1; }));
        runs.hold = false;
        ASSERT_TRUE(test::waitUntil([&] { return runs.count() == c.seconds.size() && runs.running == 0; }));
        QCoreApplication::processEvents();
        for (size_t i = 0; i < c.seconds.size(); ++i) {
            EXPECT_NEAR(double(runs.at(i).samples.size()) / rate, c.seconds[i], 1.0) << "run " << i;
            EXPECT_TRUE(runs.at(i).background) << "cut while the user speaks";
        }
        std::optional<TranscriptionResult> result;
        parts->finish(QStringLiteral("/recordings/velmora-take.wav"), [&](const TranscriptionResult& r) { result = r; });
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        parts.reset();
        pool.waitForDone();
        runs.clear();
    }
}

// The user stops behind a backlog: everything not yet transcribed is one run after the running
// part, at the normal priority, with the text so far as context.
TEST_F(PartTranscriptionTest, AStopBehindABacklogRunsEverythingLeftAsOneRun)
{
    auto parts = make();
    runs.hold = true;
    say(*parts, {speech(11), pause(1), speech(11), pause(1), speech(11), pause(1), speech(11), pause(1), speech(2)});
    ASSERT_TRUE(test::waitUntil([&] { return runs.running == 1; }));
    EXPECT_EQ(textOf(finishWhileARunIsHeld(*parts)), QStringLiteral("Part 1. Part 2."));
    ASSERT_EQ(runs.count(), 2u);
    const PartRequest first = runs.at(0), rest = runs.at(1);
    EXPECT_EQ(runs.cancelled, 0) << "the running part is not thrown away";
    EXPECT_NEAR(double(rest.samples.size()) / rate, 36.0, 2.0) << "the three parts that waited";
    EXPECT_EQ(rest.recording, QStringLiteral("/recordings/velmora-take.wav"));
    EXPECT_EQ(rest.from, qint64(first.samples.size() + rest.samples.size())) << "then the tail after them";
    EXPECT_FALSE(rest.background);
    EXPECT_EQ(rest.prompt, QStringLiteral("Kubernetes. Part 1."));
}

TEST_F(PartTranscriptionTest, AFailedPartGivesWayToTheWholeRecordingAtTheStop)
{
    auto parts = make();
    runs.answer = [](const PartRequest& request, size_t index) -> TranscriptionResult {
        if (index == 0)
            return WhisperTranscriberError::processFailure(QStringLiteral("out of memory"));
        return request.samples.empty() && request.from == 0 ? QStringLiteral("Everything I said.")
                                                             : QStringLiteral("Never asked.");
    };
    say(*parts, {speech(11), pause(1), speech(12), pause(1), speech(3)});
    ASSERT_TRUE(test::waitUntil([&] { return runs.count() == 1 && runs.running == 0; }));
    QCoreApplication::processEvents(); // the failure's answer reaches the main thread
    const auto result = finish(*parts);
    EXPECT_EQ(textOf(result), QStringLiteral("Everything I said."));
    // No part after the failure ran; the stop ran the whole recording with the terms alone.
    ASSERT_EQ(runs.count(), 2u);
    EXPECT_EQ(runs.at(1).from, 0);
    EXPECT_TRUE(runs.at(1).samples.empty());
    EXPECT_EQ(runs.at(1).prompt, QStringLiteral("Kubernetes."));

    // And when the whole recording fails too, that failure is what the user reads.
    runs.requests.clear();
    auto failing = make();
    runs.answer = [](const PartRequest&, size_t) -> TranscriptionResult {
        return WhisperTranscriberError::processFailure(QStringLiteral("out of memory"));
    };
    say(*failing, {speech(11), pause(1), speech(2)});
    EXPECT_EQ(textOf(finish(*failing)),
              QStringLiteral("<error: ") + WhisperTranscriberError::processFailure(QStringLiteral("out of memory")).description()
                  + QLatin1Char('>'));
}

TEST_F(PartTranscriptionTest, ACancelStopsTheRunningPartAndNothingComesBack)
{
    auto parts = make();
    runs.hold = true;
    say(*parts, {speech(11), pause(1), speech(20)});
    ASSERT_TRUE(test::waitUntil([&] { return runs.running == 1; }));
    bool reported = false;
    parts->finish(QStringLiteral("/recordings/velmora-take.wav"), [&](const TranscriptionResult&) { reported = true; });
    // What the dictation's end does.
    cancellation->cancel();
    parts->stop();
    ASSERT_TRUE(test::waitUntil([&] { return runs.sawCancel.load() && runs.running == 0; }));
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
    // The tail queued behind the running part never ran.
    EXPECT_EQ(runs.count(), 1u);
}

// A part reaches the tool as a file in memory on its standard input: it has no name in any
// folder that someone could swap or read, and nothing is left behind, however the run ends.
TEST(PartRunner, APartReachesTheToolInMemoryWhetherItsRunEndsOrIsCancelled)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // whisper-cli's stand-in: notes what its input is, keeps it, then sleeps until stopped or answers.
    const QString tool = test::writeScript(folder.filePath(QStringLiteral("whisper-cli")),
                                           "dir=$(dirname \"$0\")\n"
                                           "readlink /proc/$$/fd/0 > \"$dir/input\"\n"
                                           "cat > \"$dir/seen.wav\"\n"
                                           "[ -e \"$dir/sleep\" ] && exec sleep 30\n"
                                           + test::answerAsWhisper("echo ' heard'"));
    const QString model = folder.filePath(QStringLiteral("model.bin"));
    test::writeFile(model, "model");
    auto transcriber = std::make_shared<WhisperTranscriber>(WhisperTranscriber::VadModelPathResolver{},
                                                            [] { return std::optional<BundledWhisperRuntime>(); });
    const PartRunner run = defaultPartRunner(transcriber);
    PartRequest request;
    request.samples = speech(2);
    request.configuration = WhisperConfiguration{tool, model, QStringLiteral("en")};

    const PartResult answered = run(request, std::make_shared<RunCancellation>());
    ASSERT_TRUE(std::holds_alternative<WhisperOutput>(answered));
    EXPECT_EQ(std::get<WhisperOutput>(answered).text, QStringLiteral("heard"));
    // The tool got the part's own samples, from a file with no folder.
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("seen.wav"))).size(), qint64(request.samples.size() * 2 + 44));
    EXPECT_TRUE(test::readFile(folder.filePath(QStringLiteral("input"))).startsWith("/memfd:velmora-part"))
        << test::readFile(folder.filePath(QStringLiteral("input"))).toStdString();

    test::writeFile(folder.filePath(QStringLiteral("sleep")), "");
    QFile::remove(folder.filePath(QStringLiteral("seen.wav")));
    auto cancellation = std::make_shared<RunCancellation>();
    std::optional<PartResult> stopped;
    std::thread worker([&] { stopped = run(request, cancellation); });
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(folder.filePath(QStringLiteral("seen.wav"))).size() > 44; }));
    cancellation->cancel();
    worker.join();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(std::holds_alternative<WhisperTranscriberError>(*stopped));
}
