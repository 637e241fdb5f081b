#include "SoundFile.h"

#include <QFile>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    // The header follows every write: a recording cut short by a crash is whole up to its last write.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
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

namespace {

quint32 little32(const unsigned char* at)
{
    return quint32(at[0]) | quint32(at[1]) << 8 | quint32(at[2]) << 16 | quint32(at[3]) << 24;
}

bool writeLittle32(int fd, off_t at, quint32 value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return ::pwrite(fd, bytes, 4, at) == 4;
}

} // namespace

std::optional<qint64> repairLength(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const auto result = [&]() -> std::optional<qint64> {
        unsigned char head[4096];
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        const off_t length = ::lseek(fd, 0, SEEK_END);
        if (got < 12 || length < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return std::nullopt;
        // The chunks before the samples: "fmt " and whatever libsndfile added; "data" is the last.
        for (ssize_t at = 12; at + 8 <= got;) {
            const quint32 size = little32(head + at + 4);
            if (std::memcmp(head + at, "data", 4) != 0) {
                at += 8 + ssize_t(size) + (size & 1);
                continue;
            }
            const off_t samplesAt = at + 8;
            // Whole 16-bit samples only; a half-written last one is not a sample.
            const qint64 bytes = std::max<qint64>(0, qint64(length - samplesAt)) & ~qint64(1);
            if (bytes > 0xFFFFFFF0LL)
                return std::nullopt;
            if (size != quint32(bytes) || little32(head + 4) != quint32(samplesAt + bytes - 8)) {
                if (!writeLittle32(fd, at + 4, quint32(bytes)) || !writeLittle32(fd, 4, quint32(samplesAt + bytes - 8)))
                    return std::nullopt;
            }
            return bytes / 2;
        }
        return std::nullopt;
    }();
    ::close(fd);
    return result;
}

} // namespace velmora::platform::SoundFile
