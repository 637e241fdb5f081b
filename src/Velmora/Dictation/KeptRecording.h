#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora {

// A recording whose text is not safe yet, kept in the recordings folder with a
// note beside it (the same name, ".json") until it is transcribed or discarded.
struct KeptRecording {
    enum class Reason {
        interrupted, // Velmora ended (a crash, a quit) before its text was in
        failed,      // the transcription failed
        canceled,    // the user canceled the transcription
    };
    // How long one stays once kept (once found, for one a crash left), unless the user acts.
    static constexpr int daysKept = 7;

    QString audioPath;
    QDateTime recordedAt; // when its recording began
    double seconds = 0;
    Reason reason = Reason::interrupted;
    QString failure; // the failure as the user read it
    // Parts transcribed while the user spoke, as heard, and the samples they cover from the start.
    QString heardText;
    qint64 heardThrough = 0;
    // That text is in the transcript already: only the rest is delivered.
    bool heardDelivered = false;
    QString language; // the one the parts were heard in; empty: the setting
    QDateTime keptAt; // none: still being recorded

    // The note beside the audio.
    QString notePath() const { return notePathOf(audioPath); }
    static QString notePathOf(const QString& audioPath);

    QJsonObject toJson() const;
    // None when the note is not one of ours; the audio path is where it was found.
    static std::optional<KeptRecording> fromJson(const QJsonObject& note, const QString& audioPath);

    // "A dictation from 10:42 (2 min 13 s) was not transcribed." The date is named
    // when it was not today (`today` in the same time zone as recordedAt).
    QString offer(const QDate& today) const;
    // What a late failure left: "The first 1 min 40 s is in the transcript; 33 s was not transcribed."
    QString missing() const;
    // "Transcribe" for one Velmora never ran, "Try Again" for one that failed or was canceled.
    QString actionTitle() const;
    // Past its time: a week after it was kept.
    bool hasExpired(const QDateTime& now) const;

    bool operator==(const KeptRecording&) const = default;
};

// "45 s", "2 min 13 s", "2 min", "1 h 5 min".
QString spokenDuration(double seconds);

} // namespace velmora
