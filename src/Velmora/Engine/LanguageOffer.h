#pragma once

#include "RunFigures.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// With the language on auto, whisper-cli runs once more per dictation to detect it. When the
// last dictations were all heard in one language, the popover offers to set it, with what the
// detection has cost on this computer; never more often than once a month for one who keeps Auto.
struct LanguageOffer {
    // The dictations it takes to call a language the user's own.
    static constexpr int dictationsNeeded = 5;
    static constexpr int quietDays = 30;

    QString language; // "en"
    std::optional<double> secondsSooner; // what the detection cost each of those dictations

    QString message() const;
    QString acceptTitle() const { return QStringLiteral("Set ") + languageName(language); }
    static QString keepTitle() { return QStringLiteral("Keep Auto"); }

    // `runs` newest last; `setting` as set; `keptAutoAt`: when the user last answered Keep Auto.
    static std::optional<LanguageOffer> offer(const QList<RunFigures>& runs, const QString& setting,
                                              const std::optional<QDateTime>& keptAutoAt, const QDateTime& now);
    // What detecting the language costs a dictation here, from the last runs that detected it.
    static std::optional<double> detectionCost(const QList<RunFigures>& runs);
    // "English" for "en"; the code itself where Qt knows no name.
    static QString languageName(const QString& code);
    // "about 30 s", "about 2 s", "less than a second".
    static QString secondsText(double seconds);
};

} // namespace velmora
