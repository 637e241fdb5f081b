#pragma once

#include "Engine/SpeedAdvice.h"

#include "Widgets/OfferBanner.h"

#include <optional>

namespace velmora {

namespace platform {
class PreferencesStore;
}
class DictationController;
class ModelCatalogueDownloads;
class SpeedRecord;

// The popover's word, once per model, that the chosen model keeps the user waiting on this
// computer, with the model that would keep up: "Use small" downloads it where it is missing
// and switches once it is ready; "Keep" leaves everything as it is. Hidden otherwise.
class SpeedAdviceView : public OfferBanner {
    Q_OBJECT
public:
    SpeedAdviceView(SpeedRecord& speed, DictationController& controller, ModelCatalogueDownloads& catalogue,
                    platform::PreferencesStore& defaults, QWidget* parent = nullptr);

    const std::optional<SpeedAdvice>& advice() const { return m_advice; }

private:
    void refresh();
    void settle(); // this model's advice was given: not again
    void accept();
    void switchIfReady();

    SpeedRecord& m_speed;
    DictationController& m_controller;
    ModelCatalogueDownloads& m_catalogue;
    platform::PreferencesStore& m_defaults;
    std::optional<SpeedAdvice> m_advice;
    std::optional<CatalogueModel> m_switchTo; // downloading, to be used once ready
};

} // namespace velmora
