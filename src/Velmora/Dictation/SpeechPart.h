#pragma once

#include <cstdint>

namespace velmora {

// A stretch of a recording, in samples from its start: [begin, end).
struct SpeechPart {
    int64_t begin = 0;
    int64_t end = 0;
    // Whether any speech was heard in it: a part without is not worth a run of the model.
    bool heardSpeech = false;
    // How much of it whisper-cli's own voice-activity step passes on to the model: pauses of
    // half a second and more shrink to their padding. What decides how many windows it costs.
    int64_t modelSamples = 0;

    bool operator==(const SpeechPart&) const = default;
};

} // namespace velmora
