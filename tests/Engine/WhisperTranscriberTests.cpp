#include "Engine/WhisperTranscriber.h"

#include "Platform/Linux/BackgroundThread.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

using namespace velmora;
using test::readFile;
using test::writeFile;
using test::writeScript;

namespace {

// A transcriber whose tools are scripts in a temporary folder; no shipped runtime.
class WhisperTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(model(), "model");
        writeFile(audio(), "RIFF");
        descriptorsBefore = test::openDescriptorCount();
    }

    void TearDown() override
    {
        EXPECT_TRUE(test::childProcesses().isEmpty()) << "a child process was left behind";
        EXPECT_EQ(test::openDescriptorCount(), descriptorsBefore) << "a descriptor leaked";
    }

    QString model() const { return tools.path() + QStringLiteral("/model.bin"); }
    QString audio() const { return tools.path() + QStringLiteral("/velmora-rec.wav"); }
    QString tool(const char* name, const QByteArray& body) const
    {
        return writeScript(tools.path() + QLatin1Char('/') + QLatin1String(name), body);
    }
    WhisperConfiguration configuration(const QString& executable) const
    {
        return {executable, model(), QStringLiteral("auto")};
    }
    WhisperTranscriber transcriber(WhisperTranscriber::VadModelPathResolver resolver = {}) const
    {
        return WhisperTranscriber(resolver ? resolver : [](const WhisperConfiguration&) {
            return std::optional<QString>();
        }, [] { return std::optional<BundledWhisperRuntime>(); });
    }

    // A run of a tool that would take 30 s, returned once the tool is running.
    std::future<WhisperTranscriber::Result> startSlowRun(WhisperTranscriber& transcriber, const QString& slow) const
    {
        auto run = std::async(std::launch::async, [this, &transcriber, slow] {
            return transcriber.transcribe(audio(), configuration(slow), std::nullopt, false);
        });
        EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(startedMarker()); }, std::chrono::seconds(10)));
        return run;
    }
    QString startedMarker() const { return tools.path() + QStringLiteral("/started"); }
    QString slowTool() const { return tool("slow", "touch '" + startedMarker().toUtf8() + "'\nexec sleep 30\n"); }

    // Writes the text to its standard output, as whisper-cli does with "-of -".
    static QByteArray writesTranscript(const QByteArray& text) { return test::answerAsWhisper("printf '" + text + "'"); }

    QTemporaryDir tools;
    int descriptorsBefore = 0;
};

TEST(WhisperTranscriberArguments, FollowTheToolsCommandLine)
{
    const WhisperConfiguration configuration{QStringLiteral("/cli"), QStringLiteral("/m.bin"), QStringLiteral("auto")};
    // Audio in on standard input, text out on standard output: no path of ours in the command line.
    const QStringList base{"-m", "/m.bin", "-f", "-", "-l", "auto", "-oj", "-of", "-", "-np", "-nt"};
    struct Case {
        const char* name;
        bool prompt;
        std::optional<QString> vad;
        QStringList tail;
    };
    const Case cases[] = {
        {"plain", false, std::nullopt, {}},
        {"the prompt by the name of its variable", true, std::nullopt, {"--prompt-env", "VELMORA_PROMPT"}},
        {"vad after the prompt", true, QStringLiteral("/vad.bin"),
         {"--prompt-env", "VELMORA_PROMPT", "--vad", "--vad-model", "/vad.bin", "--vad-speech-pad-ms", "200",
          "--vad-min-silence-duration-ms", "500"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperTranscriber::arguments(configuration, c.prompt, c.vad), base + c.tail) << c.name;
}

TEST(WhisperTranscriberArguments, VadOnlyWithTheShippedCliAndAnExistingModel)
{
    const BundledWhisperRuntime withVad{QStringLiteral("/b/whisper-cli"), std::nullopt, QStringLiteral("/b/vad.bin")};
    const BundledWhisperRuntime withoutVad{QStringLiteral("/b/whisper-cli"), std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        std::optional<BundledWhisperRuntime> runtime;
        QString executable;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"shipped cli with its model", withVad, QStringLiteral("/b/whisper-cli"), QStringLiteral("/b/vad.bin")},
        {"a user's cli", withVad, QStringLiteral("/usr/bin/whisper-cli"), std::nullopt},
        {"no shipped runtime", std::nullopt, QStringLiteral("/b/whisper-cli"), std::nullopt},
        {"shipped runtime without the model", withoutVad, QStringLiteral("/b/whisper-cli"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolver = WhisperTranscriber::defaultVadModelPathResolver([&] { return c.runtime; });
        EXPECT_EQ(resolver({c.executable, QStringLiteral("/m"), QStringLiteral("en")}), c.expected) << c.name;
    }
}

TEST_F(WhisperTranscriberTest, OnlyBackgroundWorkRunsAtLowPriorityAndOtherThreadsKeepTheirs)
{
    // The tool notes its own nice value (field 19 of its stat line).
    const QString niceFile = tools.path() + QStringLiteral("/nice");
    const QString cli = tool("cli", "cut -d' ' -f19 /proc/self/stat >> '" + niceFile.toUtf8() + "'\nexit 1\n");
    const auto niceValues = [&] { return test::readFile(niceFile).split('\n').mid(0, 5); };

    // The stand-in tool fails on purpose; only the priority it ran at matters here.
    const auto ran = [](const WhisperTranscriber::Result& result) {
        return std::holds_alternative<WhisperTranscriberError>(result);
    };
    auto dictation = transcriber();
    EXPECT_TRUE(ran(dictation.transcribe(audio(), configuration(cli), std::nullopt, false)));
    auto warmUp = transcriber();
    warmUp.setRunsInBackground(true);
    EXPECT_TRUE(ran(warmUp.transcribe(audio(), configuration(cli), std::nullopt, false)));
    // A background thread runs low itself, and another worker used afterwards does not.
    const int onBackgroundThread = platform::BackgroundThread::run<int>([] {
        return platform::BackgroundThread::currentNiceValue();
    }).result();
    int onOtherThread = -1;
    std::thread([&] {
        EXPECT_TRUE(ran(dictation.transcribe(audio(), configuration(cli), std::nullopt, false)));
        onOtherThread = platform::BackgroundThread::currentNiceValue();
    }).join();
    EXPECT_EQ(onBackgroundThread, 19);
    EXPECT_EQ(onOtherThread, 0);
    EXPECT_EQ(platform::BackgroundThread::currentNiceValue(), 0) << "the calling thread keeps its priority";
    // One run asked for in the background (a part cut while the user speaks), and the next one not.
    EXPECT_TRUE(ran(dictation.transcribe(audio(), configuration(cli), std::nullopt, false, {}, true)));
    EXPECT_TRUE(ran(dictation.transcribe(audio(), configuration(cli), std::nullopt, false)));
    EXPECT_EQ(niceValues(), (QList<QByteArray>{"0", "19", "0", "19", "0"}))
        << "dictation, warm-up, dictation from another thread, a part, the stop's run";
    // The background thread hands its result over before it has quite ended; its event dispatcher goes with it.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return test::openDescriptorCount() == descriptorsBefore;
    }));
}

TEST_F(WhisperTranscriberTest, ReturnsTheTrimmedTranscript)
{
    const QString cli = tool("cli", writesTranscript("\\n  Hello, Kubernetes world.  \\n\\n"));
    auto result = transcriber().transcribe(audio(), configuration(cli), std::nullopt, true);
    ASSERT_TRUE(std::holds_alternative<WhisperOutput>(result)) << std::get<WhisperTranscriberError>(result).description().toStdString();
    EXPECT_EQ(std::get<WhisperOutput>(result).text, QStringLiteral("Hello, Kubernetes world."));
    EXPECT_TRUE(QFile::exists(audio())) << "the recording belongs to its owner";
}

// The recording is opened here and given as the tool's standard input, never through a link
// or a pipe put at its name; the tool writes its text to a pipe of ours, and an empty text is
// no speech.
TEST_F(WhisperTranscriberTest, TheToolReadsTheOpenedRecordingAndAnEmptyTextIsNoSpeech)
{
    const QString marker = tools.path() + QStringLiteral("/ran");
    const QString cli = tool("cli", "touch '" + marker.toUtf8() + "'\n" + writesTranscript(""));
    const auto result = transcriber().transcribe(audio(), configuration(cli), std::nullopt, false);
    ASSERT_TRUE(std::holds_alternative<WhisperOutput>(result)) << std::get<WhisperTranscriberError>(result).description().toStdString();
    EXPECT_EQ(std::get<WhisperOutput>(result).text, QString());
    ASSERT_TRUE(QFile::remove(marker));

    const QString target = tools.path() + QStringLiteral("/elsewhere.wav");
    writeFile(target, "RIFF");
    const QString link = tools.path() + QStringLiteral("/link.wav");
    ASSERT_TRUE(QFile::link(target, link));
    const QString fifo = tools.path() + QStringLiteral("/fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& planted : {link, fifo}) {
        SCOPED_TRACE(planted.toStdString());
        const auto refused = transcriber().transcribe(planted, configuration(cli), std::nullopt, false);
        ASSERT_TRUE(std::holds_alternative<WhisperTranscriberError>(refused));
        EXPECT_EQ(std::get<WhisperTranscriberError>(refused).kind(), WhisperTranscriberError::Kind::startFailed);
        EXPECT_FALSE(QFile::exists(marker)) << "the tool never ran";
    }
}

TEST_F(WhisperTranscriberTest, FailuresCarryTheirTexts)
{
    struct Case {
        const char* name;
        QByteArray body;
        WhisperTranscriberError expected;
    };
    const Case cases[] = {
        {"status 1, silent", "exit 1\n", WhisperTranscriberError::processFailure("whisper-cli exited with status 1.")},
        {"status 2 with a message", "printf '\\n error: failed to read audio \\n' >&2\nexit 2\n",
         WhisperTranscriberError::processFailure("error: failed to read audio")},
        {"undecodable standard error", "printf '\\377\\376' >&2\nexit 4\n",
         WhisperTranscriberError::processFailure("whisper-cli exited with status 4.")},
        {"killed by a signal", "kill -KILL $$\n", WhisperTranscriberError::processFailure("whisper-cli exited with status 9.")},
        {"a recording that is not there", "exit 0\n", WhisperTranscriberError::startFailed("")},
    };
    for (const auto& c : cases) {
        const QString cli = tool("cli", c.body);
        const bool missing = c.expected.kind() == WhisperTranscriberError::Kind::startFailed;
        auto result = transcriber().transcribe(missing ? audio() + ".gone" : audio(), configuration(cli), std::nullopt, false);
        ASSERT_TRUE(std::holds_alternative<WhisperTranscriberError>(result)) << c.name;
        if (missing) {
            EXPECT_EQ(std::get<WhisperTranscriberError>(result).description(),
                      "whisper-cli could not be started: the recording cannot be read: No such file or directory")
                << c.name;
        } else {
            EXPECT_EQ(std::get<WhisperTranscriberError>(result), c.expected) << c.name;
        }
    }
}

TEST_F(WhisperTranscriberTest, MissingToolOrModelIsReportedBeforeAnythingStarts)
{
    const QString marker = tools.path() + QStringLiteral("/ran");
    const QString cli = tool("cli", "touch '" + marker.toUtf8() + "'\n");
    auto missingModel = transcriber().transcribe(audio(), {cli, tools.path() + QStringLiteral("/none.bin"), "en"},
                                                 std::nullopt, false);
    EXPECT_EQ(std::get<WhisperTranscriberError>(missingModel).description(),
              QStringLiteral("Whisper model file not found at %1/none.bin. Download the speech model or pick another one in Settings.")
                  .arg(tools.path()));
    ::chmod(cli.toLocal8Bit().constData(), 0644);
    auto missingTool = transcriber().transcribe(audio(), configuration(cli), std::nullopt, false);
    EXPECT_EQ(std::get<WhisperTranscriberError>(missingTool).description(),
              QStringLiteral("whisper-cli was not found at %1. Install whisper.cpp and update the path in the app.").arg(cli));
    EXPECT_FALSE(QFile::exists(marker));
}

// What the tool heard, from its JSON; a run whose output is not that fails rather than
// passing something else off as the user's words.
TEST_F(WhisperTranscriberTest, TheTextAndLanguageComeFromTheToolsJson)
{
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<WhisperOutput> expected; // none: the run fails
    };
    const auto segments = [](const QByteArray& language, const QByteArray& list) {
        return "printf '{\"result\": {\"language\": \"" + language + "\"}, \"transcription\": [" + list + "]}'\n";
    };
    const Case cases[] = {
        {"blank", writesTranscript("\\n\\n   \\n"), WhisperOutput{QString(), "en"}},
        {"a character cut by a token", writesTranscript("caf\\303 au lait"), WhisperOutput{"caf\uFFFD au lait", "en"}},
        {"segments, one a line", segments("de", R"({"text": " Guten Tag."}, {"text": " Wie geht es?"})"),
         WhisperOutput{"Guten Tag.\n Wie geht es?", "de"}},
        {"no segment", segments("fr", ""), WhisperOutput{QString(), "fr"}},
        {"what detecting the language cost",
         "printf '{\"result\": {\"language\": \"de\", \"detection_us\": 1234000}, \"transcription\": []}'\n",
         WhisperOutput{QString(), "de", 1.234}},
        {"a line break and a tab inside a segment, as the tool writes them",
         segments("en", R"({"text": " Dear Sam,\n\tthanks so much"})"), WhisperOutput{"Dear Sam,\n\tthanks so much", "en"}},
        {"plain text", "printf 'Hello there'\n", std::nullopt},
        {"nothing at all", "true\n", std::nullopt},
        {"cut short", "printf '{\"transcription\": [{\"text\": \"Hel'\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = transcriber().transcribe(audio(), configuration(tool("cli", c.body)), std::nullopt, false);
        if (c.expected) {
            ASSERT_TRUE(std::holds_alternative<WhisperOutput>(result)) << c.name;
            EXPECT_EQ(std::get<WhisperOutput>(result), *c.expected) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<WhisperTranscriberError>(result)) << c.name;
            EXPECT_EQ(std::get<WhisperTranscriberError>(result),
                      WhisperTranscriberError::processFailure("whisper-cli's output could not be read."))
                << c.name;
        }
    }
}

TEST_F(WhisperTranscriberTest, ArgumentsArriveAsGivenAndNoDescriptorIsInherited)
{
    const QString args = tools.path() + QStringLiteral("/args");
    const QString fds = tools.path() + QStringLiteral("/fds");
    const QString given = tools.path() + QStringLiteral("/prompt");
    const QString cli = tool("cli", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + args.toUtf8()
                                        + "'\nprintf '%s' \"$VELMORA_PROMPT\" > '" + given.toUtf8()
                                        + "'\nls -l /proc/$$/fd/ > '" + fds.toUtf8() + "'\n");
    // A descriptor the application holds without close-on-exec must stay with it.
    const int leaky = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaky, 0);
    const QString prompt = QStringLiteral("-dash \"quoted\" 'single' $HOME `x` ;|&");
    // The tool only records what it got; whatever it returns is not the point here.
    [[maybe_unused]] const auto result =
        transcriber([&](const WhisperConfiguration&) { return std::optional<QString>(QStringLiteral("/vad model.bin")); })
            .transcribe(audio(), configuration(cli), prompt, true);
    ::close(leaky);

    const QList<QByteArray> received = readFile(args).split('\0');
    ASSERT_GE(received.size(), 14);
    EXPECT_EQ(received.at(11), "--prompt-env");
    EXPECT_EQ(received.at(12), "VELMORA_PROMPT");
    EXPECT_EQ(received.at(15), "/vad model.bin");
    EXPECT_EQ(QString::fromUtf8(readFile(given)), prompt) << "the prompt, through the environment";
    EXPECT_FALSE(readFile(args).contains("quoted")) << "and never in the command line";

    const QByteArray listing = readFile(fds);
    EXPECT_FALSE(listing.contains("/dev/zero")) << listing.toStdString();
    EXPECT_TRUE(listing.contains(("0 -> " + audio()).toUtf8())) << "standard input is the recording";
    EXPECT_TRUE(listing.contains("1 -> pipe:")) << "the text comes back on a pipe";
}

TEST_F(WhisperTranscriberTest, CancellingStopsTheRunningToolAndLeavesTheTranscriberUsable)
{
    auto transcriber = this->transcriber();
    auto run = startSlowRun(transcriber, slowTool());
    // The tool may announce itself a moment before the transcriber has taken note of it: cancel until it ends.
    ASSERT_TRUE(test::waitUntil([&] {
        transcriber.cancelCurrentProcess();
        return run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }, std::chrono::seconds(10))) << "the tool was not stopped";
    const auto result = run.get();
    EXPECT_EQ(std::get<WhisperTranscriberError>(result),
              WhisperTranscriberError::processFailure("whisper-cli exited with status 15."));

    const auto again = transcriber.transcribe(audio(), configuration(tool("cli", writesTranscript("next"))),
                                              std::nullopt, false);
    EXPECT_EQ(std::get<WhisperOutput>(again).text, QStringLiteral("next"));
}

TEST_F(WhisperTranscriberTest, InvalidatingStopsTheRunAndRefusesEveryLaterOne)
{
    const QString slow = slowTool();
    auto transcriber = this->transcriber();
    auto run = startSlowRun(transcriber, slow);
    transcriber.invalidate();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(std::get<WhisperTranscriberError>(run.get()).kind(), WhisperTranscriberError::Kind::processFailure);

    QFile::remove(startedMarker());
    const auto refused = transcriber.transcribe(audio(), configuration(slow), std::nullopt, false);
    EXPECT_EQ(std::get<WhisperTranscriberError>(refused), WhisperTranscriberError::cancelled());
    EXPECT_FALSE(QFile::exists(startedMarker())) << "an invalidated transcriber starts no process";
}

TEST_F(WhisperTranscriberTest, AChattyToolCannotBlockOnAFullPipe)
{
    // Two megabytes of diagnostics, far beyond a pipe's buffer.
    const QString cli = tool("cli", "head -c 2097152 /dev/zero | tr '\\0' x >&2\nexit 3\n");
    const auto result = transcriber().transcribe(audio(), configuration(cli), std::nullopt, false);
    EXPECT_EQ(std::get<WhisperTranscriberError>(result).payload().size(), 2097152);
}

} // namespace

namespace {

// Each dictation's run tells how long its speech was and how long the tool took, with the model
// and the languages asked and heard; failed runs and background runs (the warm-up) tell nothing.
TEST_F(WhisperTranscriberTest, EachRunThatGivesTextToldItsFigures)
{
    // 3 s of 16-bit samples at 16 kHz after the 44-byte header.
    writeFile(audio(), QByteArray(44, 'h') + QByteArray(3 * 32000, '\0'));
    const QString heardGerman = tool("cli", "sleep 0.2\nprintf '{\"result\": {\"language\": \"de\"}, \"transcription\": "
                                            "[{\"text\": \" Guten Tag.\"}]}'\n");
    std::vector<RunFigures> told;
    WhisperTranscriber runs = transcriber();
    runs.setRunObserver([&](const RunFigures& figures) { told.push_back(figures); });

    ASSERT_TRUE(std::holds_alternative<WhisperOutput>(runs.transcribe(audio(), configuration(heardGerman), std::nullopt, false)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].model, "model.bin");
    EXPECT_DOUBLE_EQ(told[0].audioSeconds, 3.0);
    EXPECT_GE(told[0].computeSeconds, 0.2);
    EXPECT_LT(told[0].computeSeconds, 10);
    EXPECT_EQ(told[0].languageAsked, "auto");
    EXPECT_EQ(told[0].languageHeard, "de");
    EXPECT_LE(std::abs(told[0].when.secsTo(QDateTime::currentDateTimeUtc())), 5);

    EXPECT_TRUE(std::holds_alternative<WhisperOutput>(
        runs.transcribe(audio(), configuration(heardGerman), std::nullopt, false, {}, /*background=*/true)));
    EXPECT_TRUE(std::holds_alternative<WhisperTranscriberError>(
        runs.transcribe(audio(), configuration(tool("failing", "exit 3\n")), std::nullopt, false)));
    EXPECT_EQ(told.size(), 1u) << "the warm-up and a failure are not the model's speed";
}

} // namespace
