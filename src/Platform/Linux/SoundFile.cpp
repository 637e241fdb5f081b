#include "SoundFile.h"

#include <QFile>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace velmora::platform::SoundFile {

std::optional<DecodedSound> decode(const QString& path, qint64 fromFrame)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    const sf_count_t from = std::clamp<sf_count_t>(fromFrame, 0, info.frames);
    if (from > 0 && sf_seek(file, from, SEEK_SET) != from) {
        sf_close(file);
        return std::nullopt;
    }
    const sf_count_t frames = info.frames - from;
    DecodedSound sound{std::vector<short>(size_t(frames) * size_t(info.channels)), info.samplerate, info.channels};
    const sf_count_t read = frames > 0 ? sf_readf_short(file, sound.samples.data(), frames) : 0;
    sf_close(file);
    sound.samples.resize(size_t(read) * size_t(info.channels));
    return sound;
}

SNDFILE* createSpeech(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    SF_INFO format{};
    format.samplerate = 16000;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &format, SF_TRUE);
    if (!file)
        ::close(fd);
    return file;
}

bool writeSpeech(const QString& path, const short* samples, size_t count)
{
    SNDFILE* file = createSpeech(path);
    if (!file)
        return false;
    const bool complete = sf_write_short(file, samples, sf_count_t(count)) == sf_count_t(count);
    return sf_close(file) == 0 && complete;
}

} // namespace velmora::platform::SoundFile
