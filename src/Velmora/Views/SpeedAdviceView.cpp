#include "SpeedAdviceView.h"

#include "Dictation/DictationController.h"
#include "Engine/SpeedRecord.h"
#include "Model/ModelCatalogueDownloads.h"
#include "Platform/LogCategories.h"
#include "Platform/PreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

#include <QFileInfo>
#include <QJsonArray>

namespace velmora {

namespace {

QStringList advisedModels(const platform::PreferencesStore& defaults)
{
    QStringList models;
    for (const QJsonValue& value : defaults.object(PreferenceKeys::speedAdviceGiven).value_or(QJsonValue()).toArray())
        models << value.toString();
    return models;
}

} // namespace

SpeedAdviceView::SpeedAdviceView(SpeedRecord& speed, DictationController& controller,
                                 ModelCatalogueDownloads& catalogue, platform::PreferencesStore& defaults, QWidget* parent)
    : OfferBanner(parent)
    , m_speed(speed)
    , m_controller(controller)
    , m_catalogue(catalogue)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("speedAdvice"));
    connect(this, &OfferBanner::accepted, this, &SpeedAdviceView::accept);
    connect(this, &OfferBanner::declined, this, [this] {
        settle();
        refresh();
    });
    connect(&m_speed, &SpeedRecord::changed, this, &SpeedAdviceView::refresh);
    connect(&m_controller.engine(), &EngineSettings::modelPathChanged, this, &SpeedAdviceView::refresh);
    connect(&m_controller.engine(), &EngineSettings::languageChanged, this, &SpeedAdviceView::refresh);
    connect(&m_catalogue, &ModelCatalogueDownloads::changed, this, &SpeedAdviceView::switchIfReady);
    refresh();
}

void SpeedAdviceView::refresh()
{
    m_advice = SpeedAdvice::advise(m_speed.runs(), QFileInfo(m_controller.engine().modelPath()).fileName(),
                                   m_controller.engine().language(), advisedModels(m_defaults));
    setVisible(m_advice.has_value());
    if (m_advice)
        setOffer(m_advice->message(), m_advice->acceptTitle(), m_advice->declineTitle());
}

void SpeedAdviceView::settle()
{
    if (!m_advice)
        return;
    QJsonArray advised = m_defaults.object(PreferenceKeys::speedAdviceGiven).value_or(QJsonValue()).toArray();
    advised.append(m_advice->current.pinned.fileName);
    if (m_defaults.setObject(PreferenceKeys::speedAdviceGiven, advised))
        qCWarning(logging::preferences) << "that the speed advice was given was not saved";
}

void SpeedAdviceView::accept()
{
    if (!m_advice)
        return;
    m_switchTo = m_advice->suggested;
    settle();
    const WhisperModelState* state = m_catalogue.state(*m_switchTo);
    // The default model or one already here is used at once; the others come first.
    const bool here = m_switchTo->pinned.fileName == QFileInfo(m_controller.engine().managedModelPath()).fileName()
                      || QFileInfo::exists(m_catalogue.pathOf(*m_switchTo));
    if (!here && !(state && state->kind == WhisperModelState::Kind::ready))
        m_catalogue.download(*m_switchTo);
    switchIfReady();
    refresh();
}

void SpeedAdviceView::switchIfReady()
{
    if (!m_switchTo)
        return;
    const WhisperModelState* state = m_catalogue.state(*m_switchTo);
    const bool downloading = state && state->kind != WhisperModelState::Kind::ready && state->kind != WhisperModelState::Kind::failed;
    if (downloading)
        return;
    if (state && state->kind == WhisperModelState::Kind::failed) {
        m_switchTo.reset(); // said in the settings' model list
        return;
    }
    m_controller.engine().setModelPath(m_catalogue.pathOf(*m_switchTo));
    m_switchTo.reset();
}

} // namespace velmora
