#include "LanguageOfferView.h"

#include "Dictation/DictationController.h"
#include "Engine/SpeedRecord.h"
#include "Platform/LogCategories.h"
#include "Platform/PreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

namespace velmora {

LanguageOfferView::LanguageOfferView(SpeedRecord& speed, DictationController& controller,
                                     platform::PreferencesStore& defaults, Clock now, QWidget* parent)
    : OfferBanner(parent)
    , m_speed(speed)
    , m_controller(controller)
    , m_defaults(defaults)
    , m_now(std::move(now))
{
    setObjectName(QStringLiteral("languageOffer"));
    connect(this, &OfferBanner::accepted, this, [this] {
        if (m_offer)
            m_controller.engine().setLanguage(m_offer->language);
        refresh();
    });
    connect(this, &OfferBanner::declined, this, [this] {
        if (m_defaults.setString(PreferenceKeys::languageOfferKeptAuto, m_now().toUTC().toString(Qt::ISODate)))
            qCWarning(logging::preferences) << "the answer Keep Auto was not saved";
        refresh();
    });
    connect(&m_speed, &SpeedRecord::changed, this, &LanguageOfferView::refresh);
    connect(&m_controller.engine(), &EngineSettings::languageChanged, this, &LanguageOfferView::refresh);
    refresh();
}

void LanguageOfferView::refresh()
{
    std::optional<QDateTime> keptAuto;
    if (const auto stored = m_defaults.stringValue(PreferenceKeys::languageOfferKeptAuto)) {
        const QDateTime at = QDateTime::fromString(*stored, Qt::ISODate);
        if (at.isValid())
            keptAuto = at;
    }
    m_offer = LanguageOffer::offer(m_speed.runs(), m_controller.engine().language(), keptAuto, m_now());
    setVisible(m_offer.has_value());
    if (m_offer)
        setOffer(m_offer->message(), m_offer->acceptTitle(), LanguageOffer::keepTitle());
}

} // namespace velmora
