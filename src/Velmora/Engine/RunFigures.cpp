#include "RunFigures.h"

#include <algorithm>

namespace velmora {

QJsonObject RunFigures::toJson() const
{
    return {{QStringLiteral("model"), model},
            {QStringLiteral("audioSeconds"), audioSeconds},
            {QStringLiteral("computeSeconds"), computeSeconds},
            {QStringLiteral("languageAsked"), languageAsked},
            {QStringLiteral("languageHeard"), languageHeard},
            {QStringLiteral("when"), when.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("detectionSeconds"), detectionSeconds}};
}

std::optional<RunFigures> RunFigures::fromJson(const QJsonObject& object)
{
    RunFigures figures{object.value(QLatin1String("model")).toString(),
                       object.value(QLatin1String("audioSeconds")).toDouble(-1),
                       object.value(QLatin1String("computeSeconds")).toDouble(-1),
                       object.value(QLatin1String("languageAsked")).toString(),
                       object.value(QLatin1String("languageHeard")).toString(),
                       QDateTime::fromString(object.value(QLatin1String("when")).toString(), Qt::ISODate),
                       std::max(0.0, object.value(QLatin1String("detectionSeconds")).toDouble(0))};
    // A record edited by hand or cut short is dropped, not guessed at.
    if (figures.model.isEmpty() || !(figures.audioSeconds > 0) || !(figures.computeSeconds > 0) || !figures.when.isValid())
        return std::nullopt;
    return figures;
}

} // namespace velmora
