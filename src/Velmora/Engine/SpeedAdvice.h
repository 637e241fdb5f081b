#pragma once

#include "ModelSpeedEstimate.h"
#include "RunFigures.h"

#include "Model/ModelCatalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// When the chosen model keeps the user waiting on this computer, the largest smaller model
// of the catalogue that would keep up, said once per model.
struct SpeedAdvice {
    // Below this many seconds of speech per second of work the wait grows with each dictation.
    static constexpr double keepsUp = 1.5;
    // Fewer runs say more about the moment than about the computer.
    static constexpr int runsNeeded = 3;

    CatalogueModel current;
    double currentFactor = 0;
    CatalogueModel suggested;
    ModelSpeedEstimate suggestedSpeed;

    QString message() const;
    QString acceptTitle() const { return QStringLiteral("Use ") + suggested.name; }
    QString declineTitle() const { return QStringLiteral("Keep ") + current.name; }

    // `runs` newest last; `language` as set ("auto", "en", ...); `advised`: the model files
    // already pointed out.
    static std::optional<SpeedAdvice> advise(const QList<RunFigures>& runs, const QString& chosenFileName,
                                             const QString& language, const QStringList& advised);
};

} // namespace velmora
