// Stop command -> text in the transcript for dictations of 5 s, 30 s and 120 s of
// speech-like audio (espeak-ng phrases joined by silences of 0.5 to 1.5 s, played
// into TestMic), with "Transcribe while I speak" off and on, through the real
// controller, recorder, velmora-vad and the bundle's whisper-cli on the given
// model, with the language on auto (the default) unless one is given. Run inside the test rig:
//   velmora-rig --pulse -- StopToText <bundle folder> <model> [rounds] [language]
#include "Audio/AudioRecorderService.h"
#include "Dictation/DictationController.h"
#include "Dictation/PartTranscription.h"
#include "Dictation/RecordingTranscriber.h"
#include "Engine/BundledWhisperRuntime.h"
#include "Engine/VoiceActivityTool.h"
#include "Engine/WhisperTranscriber.h"
#include "Platform/Linux/WorkFolder.h"
#include "Platform/Linux/MainBundle.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// Waits in the event loop without spinning: a busy loop would take a core from the tools.
bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer check;
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() > until)
            loop.quit();
    });
    if (!done()) {
        check.start(5);
        loop.exec();
    }
    return done();
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

const QStringList phrases{
    "The quarterly report is due on Friday, please send your numbers before noon.",
    "We moved the meeting with the design team to Thursday afternoon.",
    "Remember to book the train tickets for the conference in March.",
    "The new release fixes the crash when the network drops during an upload.",
    "Could you ask the landlord whether the heating will be repaired this week?",
    "Our customers in Lisbon asked for invoices in Portuguese and in English.",
    "I think we should test the installer on a clean machine before we ship it.",
    "Thanks for the quick reply, I will call you tomorrow morning at nine.",
};

// Phrases and pauses until `seconds`, cut there; 16 kHz mono, as the microphone gives it.
QString dictation(const QString& folder, int seconds, std::mt19937& random)
{
    std::uniform_real_distribution<double> gap(0.5, 1.5);
    QStringList pieces;
    double length = 0;
    for (int i = 0; length < seconds; ++i) {
        const QString said = folder + QStringLiteral("/phrase-%1-%2.wav").arg(seconds).arg(i);
        run("espeak-ng", {"-w", said, phrases[int(random() % phrases.size())]});
        const QString pcm = said + QStringLiteral(".16k.wav");
        run("sox", {said, "-r", "16000", "-c", "1", "-b", "16", pcm});
        QProcess soxi;
        soxi.start("soxi", {"-D", pcm});
        soxi.waitForFinished();
        length += soxi.readAllStandardOutput().trimmed().toDouble();
        pieces << pcm;
        const double pause = gap(random);
        const QString quiet = folder + QStringLiteral("/pause-%1-%2.wav").arg(seconds).arg(i);
        run("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", quiet, "trim", "0", QString::number(pause)});
        pieces << quiet;
        length += pause;
    }
    const QString whole = folder + QStringLiteral("/dictation-%1s.wav").arg(seconds);
    run("sox", QStringList(pieces) << whole << "trim" << "0" << QString::number(seconds));
    return whole;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: StopToText <bundle folder> <model> [rounds] [language]\n");
        return 64;
    }
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    const QString language = argc > 4 ? QString::fromLocal8Bit(argv[4]) : WhisperConfiguration::autoLanguage;
    const auto bundle = platform::MainBundle::forExecutable(QString::fromLocal8Bit(argv[1]) + "/bin/velmora", std::nullopt);
    const auto runtime = BundledWhisperRuntime::current(bundle);
    if (!runtime || !runtime->activityExecutablePath || !runtime->vadModelPath) {
        std::fprintf(stderr, "the bundle has no whisper-cli, velmora-vad or VAD model\n");
        return 1;
    }
    const QString feeder = qEnvironmentVariable("VELMORA_RIG_FEED_MIC");
    if (feeder.isEmpty()) {
        std::fprintf(stderr, "run inside velmora-rig --pulse with VELMORA_RIG_FEED_MIC set\n");
        return 64;
    }
    QTemporaryDir dir;
    std::mt19937 random(31);
    const std::vector<int> lengths{5, 30, 120};
    std::map<int, QString> takes;
    for (const int seconds : lengths)
        takes[seconds] = dictation(dir.path(), seconds, random);

    platform::MemoryPreferencesStore defaults;
    (void)defaults.setBool(PreferenceKeys::notifyOnTranscriptionComplete, false);
    (void)defaults.setBool(PreferenceKeys::autoClearTranscript, false);
    (void)defaults.setBool(PreferenceKeys::autoCopyToClipboard, false);
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    AudioRecorderService recorder(platform::WorkFolder::at(dir.path()));
    const auto shipped = [runtime] { return runtime; };
    auto transcriber = std::make_shared<WhisperTranscriber>(WhisperTranscriber::defaultVadModelPathResolver(shipped), shipped);
    std::atomic<int> partRuns = 0;
    DictationServices services;
    services.defaults = &defaults;
    services.recorder = &recorder;
    services.transcribeRecording = defaultRecordingTranscriber(transcriber);
    const PartRunner runPart = defaultPartRunner(transcriber);
    services.runPart = [&partRuns, runPart](const PartRequest& request, const std::shared_ptr<RunCancellation>& cancel) {
        ++partRuns;
        return runPart(request, cancel);
    };
    services.makeActivityMonitor = [runtime]() -> std::unique_ptr<SpeechActivityMonitor> {
        return std::make_unique<VoiceActivityTool>(*runtime->activityExecutablePath, *runtime->vadModelPath);
    };
    services.removeFile = [](const QString& path) { QFile::remove(path); };
    DictationController controller(std::move(services),
                                   {runtime->executablePath, QString::fromLocal8Bit(argv[2]), language});

    struct Figure {
        std::vector<double> stopToText;
        std::vector<double> runs;
    };
    std::map<std::pair<int, bool>, Figure> figures;
    for (int round = 0; round < rounds; ++round) {
        for (const int seconds : lengths) {
            for (const bool whileSpeaking : {false, true}) {
                controller.preferences().setTranscribeWhileSpeaking(whileSpeaking);
                partRuns = 0;
                controller.clearTranscript();
                controller.startRecording(DictationActivationSource::globalHotKey());
                if (!waitFor([&] { return controller.isRecording(); }, 10000))
                    return 2;
                // Played while the event loop turns: the samples go to velmora-vad as they come.
                QProcess feed;
                feed.start(feeder, {takes[seconds]});
                if (!feed.waitForStarted(5000)
                    || !waitFor([&] { return feed.state() == QProcess::NotRunning; }, (seconds + 30) * 1000)
                    || feed.exitCode() != 0)
                    return 3;
                const auto stopAt = Clock::now();
                controller.stopRecording(DictationActivationSource::globalHotKey());
                if (!waitFor([&] { return !controller.isRecording() && !controller.isTranscribing(); }, 600000))
                    return 4;
                const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - stopAt).count();
                if (!controller.errorMessage().isEmpty()) {
                    std::fprintf(stderr, "%s\n", qPrintable(controller.errorMessage()));
                    return 5;
                }
                figures[{seconds, whileSpeaking}].stopToText.push_back(elapsed);
                figures[{seconds, whileSpeaking}].runs.push_back(whileSpeaking ? partRuns.load() : 1);
                std::fprintf(stderr, "%d s, %s: %.0f ms\n", seconds, whileSpeaking ? "on" : "off", elapsed);
            }
        }
    }
    std::printf("stop -> text, median of %d round(s); model %s, language %s\n", rounds, argv[2], qPrintable(language));
    std::printf("%8s  %14s  %14s  %18s\n", "speech", "off (ms)", "on (ms)", "whisper-cli runs on");
    for (const int seconds : lengths) {
        std::printf("%6d s  %14.0f  %14.0f  %18.0f\n", seconds, median(figures[{seconds, false}].stopToText),
                    median(figures[{seconds, true}].stopToText), median(figures[{seconds, true}].runs));
    }
    const double shortOn = median(figures[{5, true}].stopToText);
    std::printf("with it on, 120 s against 5 s: %.2f x (target at most 1.5 x); 5 s on against off: %.2f x\n",
                median(figures[{120, true}].stopToText) / shortOn, shortOn / median(figures[{5, false}].stopToText));
    return 0;
}
