#pragma once

#include "Engine/LanguageOffer.h"
#include "Widgets/OfferBanner.h"

#include <functional>
#include <optional>

namespace velmora {

namespace platform {
class PreferencesStore;
}
class DictationController;
class SpeedRecord;

// The popover's offer to set the language the last dictations were all heard in, with what
// detecting it costs here: "Set English" sets it for the next dictation, "Keep Auto" is
// asked again in a month at the soonest. Never switches by itself.
class LanguageOfferView : public OfferBanner {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    LanguageOfferView(SpeedRecord& speed, DictationController& controller, platform::PreferencesStore& defaults,
                      Clock now = &QDateTime::currentDateTimeUtc, QWidget* parent = nullptr);

    const std::optional<LanguageOffer>& offer() const { return m_offer; }

private:
    void refresh();

    SpeedRecord& m_speed;
    DictationController& m_controller;
    platform::PreferencesStore& m_defaults;
    Clock m_now;
    std::optional<LanguageOffer> m_offer;
};

} // namespace velmora
