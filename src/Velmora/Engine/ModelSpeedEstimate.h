#pragma once

#include "RunFigures.h"

#include "Model/ModelCatalogue.h"

#include <QList>

#include <optional>

namespace velmora {

// How fast a catalogue model turns speech into text on this computer: measured, from its own
// last runs, or else estimated from the model that ran last and what the two cost against
// each other.
struct ModelSpeedEstimate {
    double realTimeFactor = 0;
    bool measured = false;

    bool operator==(const ModelSpeedEstimate&) const = default;

    // `runs`: newest last.
    static std::optional<ModelSpeedEstimate> of(const CatalogueModel& model, const QList<RunFigures>& runs);
};

} // namespace velmora
