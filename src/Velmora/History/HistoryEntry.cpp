#include "HistoryEntry.h"

namespace velmora {

QString HistoryEntry::outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::inserted:
        return QStringLiteral("inserted");
    case Outcome::copiedOnly:
        return QStringLiteral("copied");
    case Outcome::notInserted:
        return QStringLiteral("notInserted");
    case Outcome::recovered:
        return QStringLiteral("recovered");
    }
    return {};
}

std::optional<HistoryEntry::Outcome> HistoryEntry::outcomeNamed(const QString& name)
{
    for (const auto outcome : {Outcome::inserted, Outcome::copiedOnly, Outcome::notInserted, Outcome::recovered})
        if (outcomeName(outcome) == name)
            return outcome;
    return std::nullopt;
}

} // namespace velmora
