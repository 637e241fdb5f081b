#pragma once

#include "SpeechPart.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// Decides, while the user speaks, where the recording may be cut into parts
// that can be transcribed before the stop. It sees one analysis window at a
// time (its speech probability and loudness) and cuts only in the middle of a
// pause that follows speech. Every run of the model costs whole 30 s windows,
// so a part is cut once it fills one, at its latest pause: the pause closest to
// the window's end. A speaker who never pauses is cut shortly before the longest
// part, in the longest stretch of low speech probability (between words), else at
// the quietest window.
class SpeechPartPlanner {
public:
    static constexpr int sampleRate = 16000;
    // The voice-activity model's window.
    static constexpr int windowSamples = 512;

    struct Limits {
        std::chrono::milliseconds minimumPause{500};
        // A pause before this is no place to cut: every part costs the speech model a whole
        // 30 s window, however short.
        std::chrono::milliseconds minimumPart{10000};
        // Once a part is this long, it is cut at its latest pause. A computer fast enough to
        // spend a window on less speech can have fresher text sooner with less.
        std::chrono::milliseconds fillPart{28000};
        // Stays inside one of those windows.
        std::chrono::milliseconds maximumPart{28000};
        // How far before the longest part the quietest window is looked for.
        std::chrono::milliseconds quietSearch{3000};
        float speechStarts = 0.5f;
        // Below this a stretch of speech has ended; between the two, whatever it was goes on.
        float speechEnds = 0.35f;
    };

    SpeechPartPlanner();
    explicit SpeechPartPlanner(Limits limits);

    // The next window; a part when this window closes one.
    std::optional<SpeechPart> add(float speechProbability, float loudness);
    // The recording ended: what is left, from the last cut to the last window
    // (empty when nothing came after it).
    SpeechPart finish();
    // What whisper-cli's voice-activity step would pass on of the windows not cut yet.
    int64_t modelSamplesSoFar() const { return modelSamples(m_part.size()); }
    // The windows not cut yet, in samples.
    int64_t samplesSoFar() const { return int64_t(m_part.size()) * windowSamples; }

    // The padding it keeps either side of speech (--vad-speech-pad-ms).
    static constexpr int speechPadSamples = sampleRate / 5;

private:
    struct Window {
        float speechProbability;
        float loudness;
    };

    int windowsIn(std::chrono::milliseconds span) const;
    // The speech state and the latest place to cut, with the part's last window.
    void follow(const Window& window);
    SpeechPart cutAt(int64_t windowCount);
    int64_t modelSamples(size_t windowCount) const;

    Limits m_limits;
    int64_t m_partBegin = 0; // in windows
    std::vector<Window> m_part;
    bool m_inSpeech = false;
    bool m_heardSpeech = false;
    int64_t m_pauseBegin = -1; // index in m_part; -1 while speaking or before any speech
    int64_t m_latestCut = -1;  // where the latest pause long enough would cut; -1 for none yet
};

} // namespace velmora
