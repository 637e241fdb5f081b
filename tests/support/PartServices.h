#pragma once

#include "Dictation/DictationServices.h"
#include "Engine/BundledWhisperRuntime.h"

namespace velmora {
class AudioRecorderService;
namespace platform {
class PreferencesStore;
}
} // namespace velmora

namespace velmora::test {

// The real recorder and velmora-vad, with whisper-cli from the configuration the controller gets.
DictationServices partServices(platform::PreferencesStore& defaults, AudioRecorderService& recorder,
                               const BundledWhisperRuntime& runtime);

} // namespace velmora::test
