// velmora-vad, our own child that follows the speech activity of a recording as
// it is made, on the bundle's real VAD model and spoken phrases; and the parts
// the planner cuts from what it reports.
#include "Dictation/SpeechPartPlanner.h"
#include "Engine/BundledWhisperRuntime.h"

#include "Platform/Linux/MainBundle.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace velmora;

namespace {

struct Activity {
    int exitCode = -1;
    std::vector<float> probabilities;
    std::vector<float> loudness;
    QByteArray errors;
};

Activity listen(const QString& tool, const QStringList& arguments, const QString& rawInput)
{
    QProcess process;
    process.setStandardInputFile(rawInput);
    process.start(tool, arguments);
    Activity activity;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return activity;
    }
    activity.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    activity.errors = process.readAllStandardError();
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2) {
            activity.probabilities.push_back(fields[0].toFloat());
            activity.loudness.push_back(fields[1].toFloat());
        }
    }
    return activity;
}

class SpeechActivity : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bundle = platform::MainBundle::forExecutable(test::bundleDir() + QStringLiteral("/bin/velmora"),
                                                                std::nullopt);
        const auto runtime = BundledWhisperRuntime::current(bundle);
        ASSERT_TRUE(runtime && runtime->vadModelPath) << "the build tree has no whisper runtime; run scripts/setup";
        ASSERT_TRUE(runtime->activityExecutablePath) << "the bundle has no velmora-vad";
        tool = *runtime->activityExecutablePath;
        model = *runtime->vadModelPath;
        ASSERT_TRUE(folder.isValid());
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    // Raw 16 kHz mono samples, as the recorder hands them on; no dither, fixed seeds, so each run
    // hears the same samples.
    void sox(const QStringList& arguments)
    {
        const auto result = test::runProcess(QStringLiteral("sox"), QStringList{QStringLiteral("-D"), QStringLiteral("-R")} + arguments);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    }

    QString tool;
    QString model;
    QTemporaryDir folder;
};

const QStringList raw{QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("16000"),
                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                      QStringLiteral("-e"), QStringLiteral("signed")};

} // namespace

TEST_F(SpeechActivity, PhrasesAndPausesAreToldApartAndTheRecordingIsCutOnlyInThePauses)
{
    const QStringList phrases{
        QStringLiteral("The quarterly report is due on Friday, please send your numbers before noon."),
        QStringLiteral("We moved the meeting with the design team to Thursday afternoon."),
        QStringLiteral("Remember to book the train tickets for the conference in March."),
    };
    // About fifty seconds: phrases joined by pauses of 0.6 to 1.5 seconds, as people dictate.
    const std::vector<double> pauses{0.6, 1.5, 0.8, 1.2, 0.7, 1.0, 0.9, 1.4, 0.6, 1.1, 0.8, 1.3};
    QStringList pieces;
    struct Stretch {
        double begin;
        double end;
    };
    std::vector<Stretch> silences;
    double at = 0;
    for (size_t i = 0; i < pauses.size(); ++i) {
        const QString spoken = path(QStringLiteral("phrase%1.wav").arg(i));
        const auto said = test::runProcess(QStringLiteral("espeak-ng"),
                                           {QStringLiteral("-w"), path(QStringLiteral("said.wav")), phrases[int(i % 3)]});
        ASSERT_EQ(said.exitCode, 0);
        // espeak-ng's own lead-in and trail are cut so the pauses are what this test says.
        ASSERT_NO_FATAL_FAILURE(sox({path(QStringLiteral("said.wav")), QStringLiteral("-r"), QStringLiteral("16000"),
                                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                     spoken, QStringLiteral("silence"), QStringLiteral("1"), QStringLiteral("0.01"),
                                     QStringLiteral("0.5%"), QStringLiteral("reverse"), QStringLiteral("silence"),
                                     QStringLiteral("1"), QStringLiteral("0.01"), QStringLiteral("0.5%"),
                                     QStringLiteral("reverse")}));
        const double length =
            test::runProcess(QStringLiteral("soxi"), {QStringLiteral("-D"), spoken}).standardOutput.trimmed().toDouble();
        ASSERT_GT(length, 2.0);
        const QString quiet = path(QStringLiteral("pause%1.wav").arg(i));
        ASSERT_NO_FATAL_FAILURE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                     quiet, QStringLiteral("trim"), QStringLiteral("0"), QString::number(pauses[i])}));
        pieces << spoken << quiet;
        silences.push_back({at + length, at + length + pauses[i]});
        at += length + pauses[i];
    }
    const QString recording = path(QStringLiteral("recording.raw"));
    ASSERT_NO_FATAL_FAILURE(sox(QStringList(pieces) << raw << recording));

    const Activity activity = listen(tool, {model}, recording);
    ASSERT_EQ(activity.exitCode, 0) << activity.errors.toStdString();
    const qint64 samples = QFile(recording).size() / 2;
    ASSERT_EQ(qint64(activity.probabilities.size()), samples / SpeechPartPlanner::windowSamples);

    const auto window = [](double seconds) {
        return size_t(seconds * SpeechPartPlanner::sampleRate / SpeechPartPlanner::windowSamples);
    };
    // Each phrase is heard, and the middle of each pause is not.
    double phraseBegin = 0;
    for (const Stretch& silence : silences) {
        float loudest = 0;
        for (size_t w = window(phraseBegin); w < window(silence.begin); ++w)
            loudest = std::max(loudest, activity.probabilities[w]);
        EXPECT_GT(loudest, 0.5f) << "the phrase at " << phraseBegin << " s";
        const double middle = (silence.begin + silence.end) / 2;
        EXPECT_LT(activity.probabilities[window(middle)], 0.35f) << "the pause at " << silence.begin << " s";
        EXPECT_LT(activity.loudness[window(middle)], 0.001f);
        phraseBegin = silence.end;
    }

    SpeechPartPlanner planner;
    std::vector<SpeechPart> parts;
    for (size_t w = 0; w < activity.probabilities.size(); ++w) {
        if (auto part = planner.add(activity.probabilities[w], activity.loudness[w]))
            parts.push_back(*part);
    }
    ASSERT_GE(parts.size(), 1u) << "fifty seconds with pauses fill a window before the end";
    for (const SpeechPart& part : parts) {
        const double cut = double(part.end) / SpeechPartPlanner::sampleRate;
        const double length = double(part.end - part.begin) / SpeechPartPlanner::sampleRate;
        EXPECT_GE(length, 10.0);
        EXPECT_LE(length, 28.0);
        const bool inAPause = std::any_of(silences.begin(), silences.end(), [cut](const Stretch& silence) {
            return cut > silence.begin && cut < silence.end;
        });
        EXPECT_TRUE(inAPause) << "a cut at " << cut << " s";
        EXPECT_TRUE(part.heardSpeech);
    }
}

TEST_F(SpeechActivity, ReportsWholeWindowsAndRefusesWhatItCannotRun)
{
    const QString shortInput = path(QStringLiteral("short.raw"));
    // Three windows and a half: the half is left out.
    ASSERT_NO_FATAL_FAILURE(sox(QStringList{QStringLiteral("-n")} << raw << shortInput << QStringLiteral("synth")
                                                                  << QStringLiteral("0.112") << QStringLiteral("sine")
                                                                  << QStringLiteral("440")));
    const QString notAModel = path(QStringLiteral("not-a-model.bin"));
    QFile garbage(notAModel);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a model at all");
    garbage.close();

    struct Case {
        const char* what;
        QStringList arguments;
        int exitCode;
        size_t windows;
    };
    const std::vector<Case> cases{
        {"whole windows only", {model}, 0, 3},
        {"no model named", {}, 64, 0},
        {"a file that is no model", {notAModel}, 66, 0},
        {"a model that is not there", {path(QStringLiteral("missing.bin"))}, 66, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Activity activity = listen(tool, c.arguments, shortInput);
        EXPECT_EQ(activity.exitCode, c.exitCode) << activity.errors.toStdString();
        EXPECT_EQ(activity.probabilities.size(), c.windows);
        if (c.exitCode != 0) {
            EXPECT_FALSE(activity.errors.isEmpty());
        }
    }
}
