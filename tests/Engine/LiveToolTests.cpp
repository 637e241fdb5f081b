// The bundle's real whisper-stream, capturing the rig's "TestMic" source.
#include "Audio/SDL2DeviceLookup.h"
#include "Engine/BundledWhisperRuntime.h"
#include "Engine/WhisperStreamTranscriber.h"

#include "Platform/Linux/MainBundle.h"

#include "SecondMicrophone.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using test::waitUntil;

namespace {

TEST(LiveTool, StartsCapturesAndStopsCleanly)
{
    const auto runtime = BundledWhisperRuntime::current(
        platform::MainBundle::forExecutable(test::bundleDir() + QStringLiteral("/bin/velmora"), std::nullopt));
    ASSERT_TRUE(runtime && runtime->streamExecutablePath) << "the build tree has no whisper-stream; run scripts/setup";

    // Speech-like sound on the microphone while the tool listens.
    QTemporaryDir dir;
    const QString tone = dir.path() + QStringLiteral("/tone.wav");
    ASSERT_EQ(test::runProcess(QStringLiteral("sox"), {"-n", "-r", "16000", "-c", "1", "-b", "16", tone, "synth", "4",
                                                      "sine", "200-800", "vol", "0.4"})
                  .exitCode,
              0);

    WhisperStreamTranscriber transcriber;
    QStringList seen;
    QObject::connect(&transcriber, &WhisperStreamTranscriber::liveTextChanged, [&] { seen << transcriber.liveText(); });
    transcriber.start(*runtime->streamExecutablePath, test::testModel(),
                      QStringLiteral("en"), 0);
    ASSERT_TRUE(transcriber.isRunning()) << transcriber.errorMessageText().toStdString();

    QProcess feed;
    feed.start(QString::fromLocal8Bit(qgetenv("VELMORA_RIG_FEED_MIC")), {tone});
    waitUntil([&] { return feed.state() == QProcess::NotRunning; }, std::chrono::seconds(10));
    EXPECT_TRUE(transcriber.isRunning()) << transcriber.errorMessageText().toStdString();

    bool stopped = false;
    transcriber.stop([&] { stopped = true; });
    ASSERT_TRUE(waitUntil([&] { return stopped; }, std::chrono::seconds(10)));
    EXPECT_FALSE(transcriber.isRunning());
    EXPECT_FALSE(transcriber.errorMessage()) << transcriber.errorMessageText().toStdString();
    for (const QString& text : seen)
        EXPECT_FALSE(text.contains(QStringLiteral("[Start speaking]"))) << text.toStdString();
    EXPECT_TRUE(waitUntil([] { return test::childProcesses().isEmpty(); }));
}

// Live mode with the microphone the user picked: whisper-stream is given that
// microphone's SDL2 index, and its capture stream is the one reading that source.
TEST(LiveTool, CapturesThePickedMicrophone)
{
    const auto runtime = BundledWhisperRuntime::current(
        platform::MainBundle::forExecutable(test::bundleDir() + QStringLiteral("/bin/velmora"), std::nullopt));
    ASSERT_TRUE(runtime && runtime->streamExecutablePath);
    test::SecondMicrophone second;
    second.plugIn();
    const std::shared_ptr<void> unplugged(nullptr, [&](void*) { second.unplug(); }); // whatever fails below
    const QString secondIndex = test::SecondMicrophone::sourceIndex();
    ASSERT_FALSE(secondIndex.isEmpty());
    const auto index = SDL2DeviceLookup::captureDeviceIndex(
        QStringLiteral("SecondMic"),
        QFileInfo(*runtime->streamExecutablePath).absolutePath() + QStringLiteral("/libSDL2-2.0.so.0"));
    ASSERT_TRUE(index.has_value()) << "SDL2 lists the second microphone";
    EXPECT_NE(*index, 0) << "not the default one's";

    WhisperStreamTranscriber transcriber;
    transcriber.start(*runtime->streamExecutablePath, test::testModel(), QStringLiteral("en"), *index);
    ASSERT_TRUE(transcriber.isRunning()) << transcriber.errorMessageText().toStdString();
    // `pactl list short source-outputs`: index, source index, client, driver, sample spec. The
    // rig's own remapped sources read their masters through the module's driver, not a client's.
    QStringList sources;
    ASSERT_TRUE(waitUntil([&] {
        sources.clear();
        for (const QString& line : test::pactl({"list", "short", "source-outputs"}).split('\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split('\t');
            if (fields.value(3).contains(QStringLiteral("protocol-native")))
                sources << fields.value(1);
        }
        return !sources.isEmpty();
    }, std::chrono::seconds(10))) << "the tool never opened a capture stream";
    EXPECT_EQ(sources, QStringList{secondIndex}) << "the tool reads the picked microphone";

    bool stopped = false;
    transcriber.stop([&] { stopped = true; });
    ASSERT_TRUE(waitUntil([&] { return stopped; }, std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([] { return test::childProcesses().isEmpty(); }));
}

} // namespace
