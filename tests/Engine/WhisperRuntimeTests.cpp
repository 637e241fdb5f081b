// The bundle's own whisper-cli, built by setup, on the fixture model.
#include "Engine/BundledWhisperRuntime.h"
#include "Engine/WhisperTranscriber.h"

#include "Platform/Linux/MainBundle.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;

namespace {

class WhisperRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bundle = platform::MainBundle::forExecutable(test::bundleDir() + QStringLiteral("/bin/velmora"),
                                                                std::nullopt);
        runtime = BundledWhisperRuntime::current(bundle);
        ASSERT_TRUE(runtime) << "the build tree has no whisper runtime; run scripts/setup";
        ASSERT_TRUE(runtime->streamExecutablePath);
        ASSERT_TRUE(QFileInfo::exists(QFileInfo(*runtime->streamExecutablePath).absolutePath()
                                      + QStringLiteral("/libSDL2-2.0.so.0")));
        const auto made = test::runProcess(QStringLiteral("sox"),
                                           {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                            QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                            QStringLiteral("16"), wav(), QStringLiteral("synth"), QStringLiteral("2"),
                                            QStringLiteral("sine"), QStringLiteral("300-900"), QStringLiteral("vol"),
                                            QStringLiteral("0.3")});
        ASSERT_EQ(made.exitCode, 0) << made.standardError.toStdString();
    }

    QString wav() const { return dir.path() + QStringLiteral("/speech.wav"); }
    QString model() const { return test::testModel(); }

    QTemporaryDir dir;
    std::optional<BundledWhisperRuntime> runtime;
};

TEST_F(WhisperRuntimeTest, TranscribesAWavToATextFileWithAndWithoutAPrompt)
{
    const std::optional<QString> prompts[] = {std::nullopt, QStringLiteral("-Kubernetes, \"kubectl\" and 'Velmora'")};
    int run = 0;
    for (const auto& prompt : prompts) {
        const QString output = dir.path() + QStringLiteral("/velmora-output-%1").arg(run++);
        QStringList arguments{QStringLiteral("-m"), model(),  QStringLiteral("-f"),  wav(), QStringLiteral("-l"),
                              QStringLiteral("en"), QStringLiteral("-otxt"), QStringLiteral("-of"), output,
                              QStringLiteral("-np"), QStringLiteral("-t"), QStringLiteral("2")};
        if (prompt)
            arguments << QStringLiteral("--prompt") << *prompt;
        const auto result = test::runProcess(runtime->executablePath, arguments, QProcessEnvironment::systemEnvironment(),
                                             std::chrono::seconds(120));
        EXPECT_FALSE(result.timedOut);
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_TRUE(QFileInfo(output + QStringLiteral(".txt")).isFile()) << "no text file from whisper-cli";
    }
}

// The shipped tool reads the recording on its standard input and writes the text to its
// standard output; the prompt reaches it through its environment, never its command line,
// which any local user can read.
TEST_F(WhisperRuntimeTest, TheTranscriberRunsTheShippedCliToTheEnd)
{
    const auto shipped = runtime;
    WhisperTranscriber transcriber({}, [shipped] { return shipped; });
    const WhisperConfiguration configuration{QStringLiteral("/elsewhere/whisper-cli"), model(), QStringLiteral("en")};
    const std::optional<QString> prompts[] = {std::nullopt, QStringLiteral("Kubernetes, kubectl, \"Velmora\"")};
    for (const auto& prompt : prompts) {
        std::atomic<bool> running = true;
        QByteArrayList commandLines, environments;
        std::thread sampler([&] {
            while (running) {
                for (const int child : test::childProcesses()) {
                    commandLines << test::readFile(QStringLiteral("/proc/%1/cmdline").arg(child));
                    environments << test::readFile(QStringLiteral("/proc/%1/environ").arg(child));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // The test model has random weights: it runs to the end, and what it hears means nothing.
        const auto result = transcriber.transcribe(wav(), configuration, prompt, true);
        running = false;
        sampler.join();
        ASSERT_TRUE(std::holds_alternative<WhisperOutput>(result))
            << std::get<WhisperTranscriberError>(result).description().toStdString();
        EXPECT_EQ(std::get<WhisperOutput>(result).language, QStringLiteral("en"));
        ASSERT_FALSE(commandLines.isEmpty()) << "the tool was seen running";
        for (const QByteArray& line : commandLines)
            EXPECT_FALSE(line.contains("Kubernetes")) << line.toStdString();
        if (prompt) {
            EXPECT_TRUE(std::any_of(environments.begin(), environments.end(),
                                    [](const QByteArray& e) { return e.contains("VELMORA_PROMPT=Kubernetes"); }));
        }
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("velmora-")).isEmpty());
    EXPECT_TRUE(test::childProcesses().isEmpty());
}

// Our build of whisper-cli says what detecting the language cost: nothing when it was given.
TEST_F(WhisperRuntimeTest, TheShippedCliSaysWhatDetectingTheLanguageCost)
{
    const auto shipped = runtime;
    WhisperTranscriber transcriber({}, [shipped] { return shipped; });
    for (const QString language : {"auto", "en"}) {
        SCOPED_TRACE(language.toStdString());
        const auto result = transcriber.transcribe(
            wav(), {QStringLiteral("/elsewhere/whisper-cli"), test::multilingualTestModel(), language}, std::nullopt, false);
        ASSERT_TRUE(std::holds_alternative<WhisperOutput>(result))
            << std::get<WhisperTranscriberError>(result).description().toStdString();
        const auto detection = std::get<WhisperOutput>(result).detectionSeconds;
        ASSERT_TRUE(detection.has_value()) << "the patched tool always says";
        if (language == "auto")
            EXPECT_GT(*detection, 0);
        else
            EXPECT_EQ(*detection, 0);
    }
}

TEST_F(WhisperRuntimeTest, AMissingModelFailsWithAStatusAndAMessage)
{
    const auto result = test::runProcess(runtime->executablePath,
                                         {QStringLiteral("-m"), dir.path() + QStringLiteral("/absent.bin"),
                                          QStringLiteral("-f"), wav(), QStringLiteral("-otxt"), QStringLiteral("-of"),
                                          dir.path() + QStringLiteral("/never")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.standardError.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/never.txt")));
}

} // namespace
