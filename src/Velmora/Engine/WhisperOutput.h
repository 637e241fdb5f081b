#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora {

// What one run of whisper-cli heard, from its JSON output (-oj).
struct WhisperOutput {
    QString text;
    // The language it transcribed in: the one it detected when asked for "auto".
    QString language;
    // What detecting it cost, where the tool says (our build of it does).
    std::optional<double> detectionSeconds;

    bool operator==(const WhisperOutput&) const = default;

    // Nothing when the output is not whisper-cli's JSON.
    static std::optional<WhisperOutput> fromJson(const QByteArray& json);
};

} // namespace velmora
