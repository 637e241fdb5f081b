// A dictation through the real recorder, velmora-vad, parts and keeper, for a test
// to kill at a moment of its choosing. Arguments: the recordings folder, whisper-cli,
// the model. Reads "start" and "stop" lines; writes what happens, a line each:
// "recording", "heard", "stopping", "transcribing", "text <transcript>", "ended".
#include "Audio/AudioRecorderService.h"
#include "Dictation/DictationController.h"
#include "Dictation/RecordingKeeper.h"
#include "Engine/BundledWhisperRuntime.h"
#include "Platform/Linux/MainBundle.h"
#include "Platform/Linux/WorkFolder.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Preferences/PreferenceKeys.h"
#include "TextDelivery/DirectInserter.h"

#include "MemoryClipboard.h"
#include "PartServices.h"
#include "PartStandIns.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace velmora;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 64;
    const QString folderPath = QString::fromLocal8Bit(argv[1]);
    const auto runtime = BundledWhisperRuntime::current(
        platform::MainBundle::forExecutable(test::bundleDir() + "/bin/velmora", std::nullopt));
    const auto folder = platform::WorkFolder::at(folderPath);
    if (!runtime || !runtime->activityExecutablePath || !runtime->vadModelPath || !folder)
        return 65;

    platform::MemoryPreferencesStore defaults;
    (void)defaults.setBool(PreferenceKeys::transcribeWhileSpeaking, true);
    (void)defaults.setBool(PreferenceKeys::soundEffectsEnabled, false);
    (void)defaults.setBool(PreferenceKeys::autoClearTranscript, false);
    (void)defaults.setBool(PreferenceKeys::autoCopyToClipboard, false);
    (void)defaults.setBool(PreferenceKeys::directInsert, true);
    RecordingKeeper keeper(RecordingKeeper::in(folder));
    AudioRecorderService recorder(folder);
    DictationServices services = test::partServices(defaults, recorder, *runtime);
    services.partLimits = test::shortParts();
    services.keeper = &keeper;
    // The paste never finishes: the test kills it during the delivery.
    test::MemoryClipboard clipboard, primary;
    const platform::FrontmostApplication editor{0x400001, 4242, QString("notes"), QString("Gedit"), QString("gedit")};
    DirectInserter inserter(clipboard, primary, [](platform::PasteChord, auto, auto) {}, [editor] { return editor; });
    services.inserter = &inserter;
    services.clipboard = &clipboard;
    services.canPostKeys = [] { return true; };
    services.frontmost = [editor] { return std::optional(editor); };
    services.ownFocus = [] { return false; };
    services.removeFile = [&keeper](const QString& path) { keeper.remove(path); };
    DictationController controller(std::move(services),
                                   {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), "en"});

    QObject::connect(&controller, &DictationController::isRecordingChanged, [&] {
        say(controller.isRecording() ? "recording" : "stopping");
    });
    QObject::connect(&controller, &DictationController::isTranscribingChanged, [&] {
        if (controller.isTranscribing())
            say("transcribing");
    });
    QObject::connect(&controller, &DictationController::partialTranscriptChanged, [&] {
        if (!controller.partialTranscript().isEmpty())
            say("heard");
    });
    QObject::connect(&controller.transcript(), &DictationTranscript::textChanged,
                     [&] { say("text " + controller.transcript().text()); });
    QObject::connect(&controller, &DictationController::dictationEnded, [] { say("ended"); });

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0)
            return QCoreApplication::quit();
        const QString command = QString::fromLatin1(line).trimmed();
        if (command == "start")
            controller.startRecording(DictationActivationSource::commandLine());
        else if (command == "stop")
            controller.stopRecording(DictationActivationSource::commandLine());
    });
    return application.exec();
}
