#include "SpeedAdvice.h"

#include "SpeedRecord.h"

namespace velmora {

QString SpeedAdvice::message() const
{
    return QStringLiteral("Dictations take longer than you speak with %1: it runs %2. %3 would keep up (%4%5). "
                          "Use it instead?")
        .arg(current.name, SpeedRecord::describe(currentFactor), suggested.name,
             SpeedRecord::describe(suggestedSpeed.realTimeFactor).remove(QStringLiteral(" on this computer")),
             suggestedSpeed.measured ? QString() : QStringLiteral(", estimated"));
}

std::optional<SpeedAdvice> SpeedAdvice::advise(const QList<RunFigures>& runs, const QString& chosenFileName,
                                               const QString& language, const QStringList& advised)
{
    const auto current = ModelCatalogue::withFileName(chosenFileName);
    if (!current || advised.contains(chosenFileName))
        return std::nullopt;
    int ran = 0;
    for (const RunFigures& run : runs)
        ran += run.model == chosenFileName;
    const auto factor = SpeedRecord::realTimeFactor(runs, chosenFileName);
    if (ran < runsNeeded || !factor || *factor >= keepsUp)
        return std::nullopt;
    std::optional<SpeedAdvice> best;
    for (const CatalogueModel& candidate : ModelCatalogue::models()) {
        // An English-only model only for one who dictates in English.
        if (candidate.encoderSeconds >= current->encoderSeconds || (candidate.englishOnly && language != QLatin1String("en")))
            continue;
        const auto speed = ModelSpeedEstimate::of(candidate, runs);
        if (!speed || speed->realTimeFactor < keepsUp)
            continue;
        // The largest that keeps up; of two the same size, the one made for English where that is the language.
        const bool larger = !best || candidate.encoderSeconds > best->suggested.encoderSeconds
                            || (candidate.encoderSeconds == best->suggested.encoderSeconds && candidate.englishOnly);
        if (larger)
            best = SpeedAdvice{*current, *factor, candidate, *speed};
    }
    return best;
}

} // namespace velmora
