#include "AppPreferences.h"

#include "PreferenceKeys.h"

#include "Platform/LogCategories.h"
#include "Platform/PreferencesStore.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace Keys = PreferenceKeys;

AppPreferences::AppPreferences(platform::PreferencesStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
}

void AppPreferences::stored(std::optional<platform::PreferencesError> error)
{
    // The value applies for this run either way; only keeping it failed.
    if (error)
        qCWarning(logging::preferences).noquote() << "a setting was not saved:" << platform::describe(*error);
    emit changed();
}

void AppPreferences::setDictationMode(DictationMode mode) { stored(m_store.setString(Keys::dictationMode, rawValue(mode))); }
void AppPreferences::setAutoCopyToClipboard(bool on) { stored(m_store.setBool(Keys::autoCopyToClipboard, on)); }
void AppPreferences::setDirectInsert(bool on) { stored(m_store.setBool(Keys::directInsert, on)); }
void AppPreferences::setSpaceBetweenDictations(bool on) { stored(m_store.setBool(Keys::spaceBetweenDictations, on)); }
void AppPreferences::setNotifyOnTranscriptionComplete(bool on)
{
    stored(m_store.setBool(Keys::notifyOnTranscriptionComplete, on));
}
void AppPreferences::setAutoClearTranscript(bool on) { stored(m_store.setBool(Keys::autoClearTranscript, on)); }
void AppPreferences::setAutoClearDelay(qint64 seconds) { stored(m_store.setInteger(Keys::autoClearDelay, seconds)); }
void AppPreferences::setSoundEffectsEnabled(bool on) { stored(m_store.setBool(Keys::soundEffectsEnabled, on)); }
void AppPreferences::setSoundEffectsVolume(float volume)
{
    stored(m_store.setFloat(Keys::soundEffectsVolume, std::clamp(volume, 0.0f, 1.0f)));
}
void AppPreferences::setDurationWarningsEnabled(bool on) { stored(m_store.setBool(Keys::durationWarningsEnabled, on)); }
void AppPreferences::setTranscribeWhileSpeaking(bool on) { stored(m_store.setBool(Keys::transcribeWhileSpeaking, on)); }
void AppPreferences::setKeepHistory(bool on) { stored(m_store.setBool(Keys::keepHistory, on)); }
void AppPreferences::setHistoryRetentionDays(int days) { stored(m_store.setInteger(Keys::historyRetentionDays, days)); }
void AppPreferences::setKeepRecordings(bool on) { stored(m_store.setBool(Keys::keepRecordings, on)); }
void AppPreferences::setHistoryExcludedApplications(const QStringList& names)
{
    QJsonArray array;
    for (const QString& name : names)
        if (!name.trimmed().isEmpty())
            array.append(name.trimmed());
    stored(m_store.setObject(Keys::historyExcludedApplications, array));
}

DictationMode AppPreferences::dictationMode() const
{
    return dictationModeFromRawValue(m_store.stringValue(Keys::dictationMode).value_or(QString()));
}

bool AppPreferences::autoCopyToClipboard() const
{
    return m_store.boolValue(Keys::autoCopyToClipboard).value_or(true);
}

bool AppPreferences::spaceBetweenDictations() const
{
    return m_store.boolValue(Keys::spaceBetweenDictations).value_or(true);
}

bool AppPreferences::directInsert() const
{
    return m_store.boolValue(Keys::directInsert).value_or(false);
}

bool AppPreferences::keepHistory() const
{
    return m_store.boolValue(Keys::keepHistory).value_or(true);
}

const QList<int>& AppPreferences::historyRetentionChoices()
{
    static const QList<int> days{1, 7, 30, 365, 0};
    return days;
}

int AppPreferences::historyRetentionDays() const
{
    const qint64 stored = m_store.integerValue(Keys::historyRetentionDays).value_or(30);
    if (stored <= 0)
        return 0;
    for (const int days : historyRetentionChoices())
        if (days > 0 && stored <= days)
            return days;
    return 0;
}

bool AppPreferences::keepRecordings() const
{
    return m_store.boolValue(Keys::keepRecordings).value_or(false);
}

const QStringList& AppPreferences::defaultExcludedApplications()
{
    static const QStringList names{"KeePassXC", "KeePass", "Secrets", "Password Safe", "Passwords and Keys",
                                   "Seahorse", "KWalletManager", "Password Gorilla"};
    return names;
}

QStringList AppPreferences::historyExcludedApplications() const
{
    const auto stored = m_store.object(Keys::historyExcludedApplications);
    if (!stored || !stored->isArray())
        return defaultExcludedApplications();
    QStringList names;
    for (const QJsonValue& value : stored->toArray())
        if (value.isString() && !value.toString().trimmed().isEmpty())
            names << value.toString().trimmed();
    return names;
}

QStringList AppPreferences::terminalWindowClasses() const
{
    QStringList classes;
    const auto stored = m_store.object(Keys::terminalWindowClasses);
    if (!stored || !stored->isArray())
        return classes;
    for (const QJsonValue& value : stored->toArray()) {
        if (value.isString() && !value.toString().trimmed().isEmpty())
            classes << value.toString().trimmed();
    }
    return classes;
}

bool AppPreferences::notifyOnTranscriptionComplete() const
{
    return m_store.boolValue(Keys::notifyOnTranscriptionComplete).value_or(true);
}

bool AppPreferences::autoClearTranscript() const
{
    return m_store.boolValue(Keys::autoClearTranscript).value_or(true);
}

qint64 AppPreferences::normalizedAutoClearDelay(qint64 stored)
{
    return stored < 1 ? 10 : stored;
}

qint64 AppPreferences::autoClearDelay() const
{
    return normalizedAutoClearDelay(m_store.integerValue(Keys::autoClearDelay).value_or(10));
}

bool AppPreferences::soundEffectsEnabled() const
{
    return m_store.boolValue(Keys::soundEffectsEnabled).value_or(true);
}

float AppPreferences::soundEffectsVolume() const
{
    const auto stored = m_store.floatValue(Keys::soundEffectsVolume);
    if (!stored || std::isnan(*stored))
        return 0.5f;
    return std::clamp(*stored, 0.0f, 1.0f);
}

bool AppPreferences::durationWarningsEnabled() const
{
    return m_store.boolValue(Keys::durationWarningsEnabled).value_or(true);
}

bool AppPreferences::transcribeWhileSpeaking() const
{
    return m_store.boolValue(Keys::transcribeWhileSpeaking).value_or(true);
}

std::optional<QString> AppPreferences::selectedAudioDeviceUID() const
{
    return m_store.stringValue(Keys::selectedAudioDeviceUID);
}

bool AppPreferences::browserIntegration() const
{
    return m_store.boolValue(Keys::browserIntegration).value_or(true);
}

bool AppPreferences::launchAtLogin() const
{
    return m_store.boolValue(Keys::launchAtLogin).value_or(true);
}

bool AppPreferences::allowMultipleInstances() const
{
    return m_store.boolValue(Keys::allowMultipleInstances).value_or(false);
}

} // namespace velmora
