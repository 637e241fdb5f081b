// velmora-vad: the speech activity of a recording as it is made, for cutting it
// into parts while the user still speaks. Reads 16 kHz mono signed 16-bit
// samples on standard input and writes one line per window of 512 samples:
// the voice-activity model's speech probability and the window's loudness
// (root mean square, 0 to 1). A child of its own, so a fault in the model code
// never takes the application down; it ends when its input does.
//   velmora-vad <ggml VAD model>
#include <whisper.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int windowSamples = 512;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-vad <VAD model>\n");
        return 64;
    }
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    auto params = whisper_vad_default_context_params();
    // One thread: the speech model needs the other cores for the parts.
    params.n_threads = 1;
    params.use_gpu = false;
    whisper_vad_context* vad = whisper_vad_init_from_file_with_params(argv[1], params);
    if (!vad) {
        std::fprintf(stderr, "velmora-vad: the VAD model %s does not load\n", argv[1]);
        return 66;
    }
    std::vector<int16_t> samples(windowSamples);
    std::vector<float> window(windowSamples);
    int status = 0;
    // A short last window is left out: it would be judged on padding.
    while (std::fread(samples.data(), sizeof(int16_t), windowSamples, stdin) == size_t(windowSamples)) {
        double energy = 0;
        for (int i = 0; i < windowSamples; ++i) {
            window[size_t(i)] = float(samples[size_t(i)]) / 32768.0f;
            energy += double(window[size_t(i)]) * window[size_t(i)];
        }
        // The model keeps its state from window to window, as over one long recording.
        if (!whisper_vad_detect_speech_no_reset(vad, window.data(), windowSamples) || whisper_vad_n_probs(vad) < 1) {
            std::fprintf(stderr, "velmora-vad: the VAD model failed on a window\n");
            status = 70;
            break;
        }
        std::printf("%.4f %.5f\n", double(whisper_vad_probs(vad)[0]), std::sqrt(energy / windowSamples));
        std::fflush(stdout);
    }
    whisper_vad_free(vad);
    return status;
}
