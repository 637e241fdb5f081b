#pragma once

#include <QString>
#include <QUrl>

namespace velmora {

// A speech model Velmora installs, pinned to a revision and checksum: the default one by
// its SHA-256 and exact size; the others by the SHA-1 and rounded size of whisper.cpp's own
// model table, their exact size then being the one the server announces.
struct PinnedWhisperModel {
    QString fileName;
    QUrl url;
    QString sha256; // 64 lower-case hexadecimal digits, or empty where sha1 pins it
    qint64 byteCount = 0; // exact; 0 where only the approximate size is known
    QString sha1;   // 40 lower-case hexadecimal digits, where sha256 is empty
    qint64 approximateByteCount = 0;

    bool operator==(const PinnedWhisperModel&) const = default;

    QString checksum() const { return sha256.isEmpty() ? sha1 : sha256; }
    bool hasExactSize() const { return byteCount > 0; }
    // What to expect (for the free space and the progress) and the most a download may write:
    // a rounded size leaves a tenth more room.
    qint64 expectedByteCount() const { return hasExactSize() ? byteCount : approximateByteCount; }
    qint64 byteLimit() const { return hasExactSize() ? byteCount : approximateByteCount + approximateByteCount / 10; }

    static PinnedWhisperModel largeV3TurboQ5();
};

} // namespace velmora
