#include "EngineSettings.h"

#include "Engine/ConfigurationStore.h"
#include "Preferences/PreferenceKeys.h"
#include "TextDelivery/TranscriptionNotificationService.h"

#include "Platform/LogCategories.h"

namespace velmora {

namespace {

void kept(std::optional<platform::PreferencesError> error)
{
    // The value applies for this run either way; only keeping it failed.
    if (error)
        qCWarning(logging::preferences).noquote() << "an engine setting was not saved:" << platform::describe(*error);
}

} // namespace

EngineSettings::EngineSettings(DictationServices& services, WhisperConfiguration configuration, Log log, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_log(std::move(log))
    , m_executablePath(configuration.executablePath)
    , m_modelPath(configuration.modelPath)
    , m_language(configuration.language)
{
}

void EngineSettings::setExecutablePath(const QString& path)
{
    if (std::exchange(m_executablePath, path) != path)
        emit executablePathChanged();
}

// The model and the language are kept the moment they change: a choice made in
// the settings would otherwise last only until the next dictation started.
void EngineSettings::setModelPath(const QString& path)
{
    if (std::exchange(m_modelPath, path) == path)
        return;
    kept(m_services.defaults->setString(PreferenceKeys::modelPath, configuration().modelPath));
    emit modelPathChanged();
}

void EngineSettings::setLanguage(const QString& language)
{
    if (std::exchange(m_language, language) == language)
        return;
    kept(m_services.defaults->setString(PreferenceKeys::language, configuration().language));
    emit languageChanged();
}

WhisperConfiguration EngineSettings::configuration() const
{
    const QString language = m_language.trimmed();
    return {m_executablePath.trimmed(), m_modelPath.trimmed(), language.isEmpty() ? WhisperConfiguration::autoLanguage : language};
}

bool EngineSettings::usesDownloadedModel() const
{
    return !m_services.managedModelPath.isEmpty() && m_modelPath.trimmed() == m_services.managedModelPath;
}

void EngineSettings::save()
{
    ConfigurationStore::save(configuration(), *m_services.defaults);
}

bool EngineSettings::restoreRuntimeIfNeeded()
{
    if (!m_services.restoredRuntime)
        return false;
    const WhisperConfiguration restored = m_services.restoredRuntime(configuration());
    if (restored.executablePath == m_executablePath && restored.modelPath == m_modelPath)
        return false;
    setExecutablePath(restored.executablePath);
    setModelPath(restored.modelPath);
    save();
    return true;
}

bool EngineSettings::ensureModelAvailable(const DictationActivationSource& source)
{
    if (!usesDownloadedModel() || !m_services.modelState)
        return true;
    if (m_services.modelState().kind == WhisperModelState::Kind::ready)
        return true;
    if (m_services.modelState().kind == WhisperModelState::Kind::missing && m_services.downloadModel)
        m_services.downloadModel();
    const QString message = m_services.modelState().unavailableMessage().value_or(QString());
    m_log(QStringLiteral("startFailed"), source, message);
    if (m_services.notices)
        m_services.notices->notifyModelUnavailable(message);
    return false;
}

void EngineSettings::startWarmUp()
{
    if (!m_services.startWarmUpOnce)
        return;
    disconnect(m_warmUpModelObservation);
    const auto ready = [this] {
        return !m_services.modelState || m_services.modelState().kind == WhisperModelState::Kind::ready;
    };
    if (!usesDownloadedModel() || ready()) {
        m_services.startWarmUpOnce(configuration());
        return;
    }
    if (!m_services.onModelStateChanged)
        return;
    // The first time the managed model is ready, with the configuration of that moment.
    m_warmUpModelObservation = m_services.onModelStateChanged(this, [this, ready] {
        if (!ready())
            return;
        disconnect(m_warmUpModelObservation);
        m_services.startWarmUpOnce(configuration());
    });
}

void EngineSettings::cancelWarmUp()
{
    if (m_services.cancelWarmUp)
        m_services.cancelWarmUp();
}

} // namespace velmora
