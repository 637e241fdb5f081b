#pragma once

#include <QString>

#include <optional>
#include <vector>

struct sf_private_tag;

namespace velmora::platform {

// A sound file decoded whole into interleaved signed 16-bit samples (any format libsndfile reads).
struct DecodedSound {
    std::vector<short> samples;
    int rate = 0;
    int channels = 0;
};

namespace SoundFile {

// From `fromFrame` on (past the end: no samples).
std::optional<DecodedSound> decode(const QString& path, qint64 fromFrame = 0);
// A new 16 kHz mono 16-bit WAV file that only its owner can read (speech is private from the
// first byte), open for writing; sf_close completes its header. None when it cannot be made.
sf_private_tag* createSpeech(const QString& path);
// Such a file holding `samples`.
bool writeSpeech(const QString& path, const short* samples, size_t count);
// Brings a 16-bit WAV file's header in step with its length, as when its writer was
// killed before it closed it: its frames, or none when it is not a WAV file at all.
std::optional<qint64> repairLength(const QString& path);

} // namespace SoundFile

} // namespace velmora::platform
