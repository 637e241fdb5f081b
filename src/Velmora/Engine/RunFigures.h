#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora {

// What one run of whisper-cli cost: the speed of this computer with one model, and the
// language it was asked for and heard.
struct RunFigures {
    QString model;          // the model file's name
    double audioSeconds = 0;
    double computeSeconds = 0; // from the tool's start to its end
    QString languageAsked;  // "auto" or a code
    QString languageHeard;  // what the tool said it transcribed in
    QDateTime when;
    double detectionSeconds = 0; // of the compute time, spent detecting the language

    // Seconds of speech per second of work: above 1 keeps up with the speaker.
    double realTimeFactor() const { return computeSeconds > 0 ? audioSeconds / computeSeconds : 0; }

    QJsonObject toJson() const;
    static std::optional<RunFigures> fromJson(const QJsonObject& object);
    bool operator==(const RunFigures&) const = default;
};

} // namespace velmora
