// Hold to talk on the rig's X display and microphone: from an XTest key event of
// another client to Velmora's hot-key callback (press and release), and from the
// release to the recorder stopped (capture closed, WAV file finished), through the
// real grab, the real controller and the real recorder, 20 holds of about 0.5 s.
// Run inside the test rig: velmora-rig --x11 --pulse -- HoldToTalkLatency
#include "Audio/AudioRecorderService.h"
#include "Dictation/DictationController.h"
#include "Dictation/HoldToTalk.h"
#include "HotKeyCore/GlobalHotKeyManager.h"
#include "HotKeyCore/HotKeySettings.h"
#include "Platform/Linux/X11KeyCodes.h"
#include "Platform/Linux/WorkFolder.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Waits in the event loop, looking every millisecond: no busy loop takes the core.
bool waitFor(const std::function<bool()>& done, int limitMs = 10000)
{
    QEventLoop loop;
    QTimer check, limit;
    bool reached = done();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if ((reached = done()))
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!reached) {
        check.start(1);
        limit.start(limitMs);
        loop.exec();
    }
    return reached;
}

void report(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s over %zu holds: median %.2f ms, worst %.2f ms\n", what, values.size(), values[values.size() / 2],
                values.back());
}

// The real recorder, with the moment its stop completes noted.
struct NotedRecorder : DictationRecorder {
    AudioRecorderService& real;
    std::optional<Clock::time_point> stopped;
    explicit NotedRecorder(AudioRecorderService& recorder) : real(recorder) {}
    void startRecording(const std::optional<AudioInputDevice>& device, Completion done, SampleTap) override
    {
        real.startRecording(device, std::move(done));
    }
    void stopRecording(Completion done) override
    {
        real.stopRecording([this, done](const Result& result) {
            stopped = Clock::now();
            done(result);
        });
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    xcb_connection_t* typist = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(typist)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    for (const auto key : {PreferenceKeys::notifyOnTranscriptionComplete, PreferenceKeys::autoClearTranscript,
                           PreferenceKeys::autoCopyToClipboard, PreferenceKeys::soundEffectsEnabled})
        (void)defaults.setBool(key, false);
    QFile model(dir.filePath("model.bin"));
    model.open(QIODevice::WriteOnly);
    model.write("model");
    model.close();
    AudioRecorderService service(platform::WorkFolder::at(dir.path()));
    NotedRecorder recorder(service);
    DictationServices services;
    services.defaults = &defaults;
    services.recorder = &recorder;
    services.transcribeRecording = [](auto&&...) -> TranscriptionResult { return QString(); };
    services.removeFile = [](const QString& path) { QFile::remove(path); };
    DictationController controller(std::move(services), WhisperConfiguration{"/cli", model.fileName(), "en"});
    HoldToTalk hold(controller);

    HotKeyCore::GlobalHotKeyManager manager("VLHR");
    if (!manager.registerSettings(HotKeyCore::HotKeySettings())) {
        std::fprintf(stderr, "Control+Space could not be registered\n");
        return 1;
    }
    // As the application takes them: each in a turn of its own.
    std::optional<Clock::time_point> pressArrived, releaseArrived;
    manager.onHotKeyPressed = [&] {
        pressArrived = Clock::now();
        QTimer::singleShot(0, &controller, [&] { hold.pressed(); });
    };
    manager.onHotKeyReleased = [&] {
        releaseArrived = Clock::now();
        QTimer::singleShot(0, &controller, [&] { hold.released(); });
    };
    const auto control = static_cast<std::uint8_t>(*platform::x11KeyCode(59));
    const auto space = static_cast<std::uint8_t>(*platform::x11KeyCode(49));
    const auto send = [&](std::uint8_t type, std::uint8_t key) {
        xcb_test_fake_input(typist, type, key, 0, XCB_NONE, 0, 0, 0);
        xcb_flush(typist);
    };
    const auto roundTrip = [&] { std::free(xcb_get_input_focus_reply(typist, xcb_get_input_focus(typist), nullptr)); };

    std::vector<double> pressToCallback, releaseToCallback, releaseToStopped;
    for (int round = 0; round < 20; ++round) {
        pressArrived.reset();
        releaseArrived.reset();
        recorder.stopped.reset();
        send(XCB_KEY_PRESS, control);
        roundTrip();
        const auto pressedAt = Clock::now();
        send(XCB_KEY_PRESS, space);
        if (!waitFor([&] { return pressArrived && controller.statusMessage() == QLatin1String("Recording..."); })) {
            std::fprintf(stderr, "hold %d: no recording (%s)\n", round, qPrintable(controller.errorMessage()));
            return 2;
        }
        pressToCallback.push_back(ms(*pressArrived - pressedAt));
        waitFor([] { return false; }, 500); // speaking
        const auto releasedAt = Clock::now();
        send(XCB_KEY_RELEASE, space);
        if (!waitFor([&] { return recorder.stopped.has_value(); })) {
            std::fprintf(stderr, "hold %d: the recorder never stopped\n", round);
            return 3;
        }
        releaseToCallback.push_back(ms(*releaseArrived - releasedAt));
        releaseToStopped.push_back(ms(*recorder.stopped - releasedAt));
        send(XCB_KEY_RELEASE, control);
        roundTrip();
        waitFor([&] { return !controller.hasDictationInProgress(); });
    }
    xcb_disconnect(typist);
    report("hot key press -> callback", pressToCallback);
    report("hot key release -> callback", releaseToCallback);
    report("hot key release -> recorder stopped (capture closed, file finished)", releaseToStopped);
    return 0;
}
