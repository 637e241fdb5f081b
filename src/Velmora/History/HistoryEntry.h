#pragma once

#include "Vocabulary/VocabularyCorrector.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// One delivered dictation as the history keeps it.
struct HistoryEntry {
    enum class Outcome {
        inserted,    // pasted into the window it was dictated into
        copiedOnly,  // in the transcript and on the clipboard (a browser's, or pasting is off)
        notInserted, // a paste was wanted and did not happen
        recovered,   // a kept recording transcribed later
    };

    qint64 id = 0;
    QDateTime when; // when the recording began
    double seconds = 0;
    QString mode;    // "batch", "live"
    QString trigger; // what started it, as the activation log names it
    QString application; // the application's name, never a window's title; empty: none known
    QString text;
    QList<VocabularyCorrector::Correction> corrections;
    Outcome outcome = Outcome::copiedOnly;
    QString model;    // the model file's name
    QString language; // the language it was transcribed in
    QString audioPath; // its recording, when the user keeps recordings

    static QString outcomeName(Outcome outcome);
    static std::optional<Outcome> outcomeNamed(const QString& name);
    bool operator==(const HistoryEntry&) const = default;
};

} // namespace velmora
