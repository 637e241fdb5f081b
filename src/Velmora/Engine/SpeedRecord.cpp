#include "SpeedRecord.h"

#include "Platform/LogCategories.h"
#include "Platform/PreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

#include <QJsonArray>

#include <cmath>

namespace velmora {

SpeedRecord::SpeedRecord(platform::PreferencesStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    const QJsonArray stored = m_store.object(PreferenceKeys::runFigures).value_or(QJsonValue()).toArray();
    for (const QJsonValue& value : stored) {
        if (const auto figures = RunFigures::fromJson(value.toObject()))
            m_runs.append(*figures);
    }
}

void SpeedRecord::add(const RunFigures& figures)
{
    // A second of speech is mostly the tool's start: it says little of the speed.
    if (figures.audioSeconds < 1 || figures.computeSeconds <= 0)
        return;
    m_runs.append(figures);
    while (m_runs.size() > keptRuns)
        m_runs.removeFirst();
    QJsonArray array;
    for (const RunFigures& run : std::as_const(m_runs))
        array.append(run.toJson());
    if (m_store.setObject(PreferenceKeys::runFigures, array))
        qCWarning(logging::preferences) << "the speed of the last dictations was not saved";
    emit changed();
}

std::optional<double> SpeedRecord::realTimeFactor(const QString& model) const
{
    return realTimeFactor(m_runs, model);
}

std::optional<double> SpeedRecord::realTimeFactor(const QList<RunFigures>& runs, const QString& model)
{
    double audio = 0, compute = 0;
    int counted = 0;
    for (auto run = runs.crbegin(); run != runs.crend() && counted < measuredRuns; ++run) {
        if (run->model != model)
            continue;
        audio += run->audioSeconds;
        compute += run->computeSeconds;
        ++counted;
    }
    if (counted == 0 || compute <= 0)
        return std::nullopt;
    return audio / compute;
}

QString SpeedRecord::describe(double factor)
{
    const auto times = [](double ratio) {
        // Near 1 a tenth matters; further out the whole number says it.
        return ratio < 2 ? QString::number(std::round(ratio * 10) / 10, 'f', 1) : QString::number(std::lround(ratio));
    };
    if (factor >= 1.15)
        return QStringLiteral("about %1× faster than speech on this computer").arg(times(factor));
    if (factor > 1 / 1.15)
        return QStringLiteral("about as fast as speech on this computer");
    return QStringLiteral("about %1× slower than speech on this computer").arg(times(1 / factor));
}

} // namespace velmora
