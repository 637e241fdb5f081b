#include "PartServices.h"

#include "Audio/AudioRecorderService.h"
#include "Engine/VoiceActivityTool.h"
#include "Engine/WhisperTranscriber.h"

#include <QFile>

namespace velmora::test {

DictationServices partServices(platform::PreferencesStore& defaults, AudioRecorderService& recorder,
                               const BundledWhisperRuntime& runtime)
{
    auto transcriber = std::make_shared<WhisperTranscriber>(
        [](const WhisperConfiguration&) { return std::optional<QString>(); },
        [] { return std::optional<BundledWhisperRuntime>(); });
    DictationServices services;
    services.defaults = &defaults;
    services.recorder = &recorder;
    services.transcribeRecording = defaultRecordingTranscriber(transcriber);
    services.runPart = defaultPartRunner(transcriber);
    services.makeActivityMonitor = [runtime]() -> std::unique_ptr<SpeechActivityMonitor> {
        return std::make_unique<VoiceActivityTool>(*runtime.activityExecutablePath, *runtime.vadModelPath);
    };
    services.removeFile = [](const QString& path) { QFile::remove(path); };
    return services;
}

} // namespace velmora::test
