#include "ModelSpeedEstimate.h"

#include "SpeedRecord.h"

namespace velmora {

std::optional<ModelSpeedEstimate> ModelSpeedEstimate::of(const CatalogueModel& model, const QList<RunFigures>& runs)
{
    if (const auto own = SpeedRecord::realTimeFactor(runs, model.pinned.fileName))
        return ModelSpeedEstimate{*own, true};
    // The newest run of a model whose cost is known says how fast this computer is now.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const auto ran = ModelCatalogue::withFileName(run->model);
        if (!ran || ran->encoderSeconds <= 0 || model.encoderSeconds <= 0)
            continue;
        const auto factor = SpeedRecord::realTimeFactor(runs, run->model);
        return ModelSpeedEstimate{*factor * ran->encoderSeconds / model.encoderSeconds, false};
    }
    return std::nullopt;
}

} // namespace velmora
