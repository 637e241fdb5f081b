#pragma once

#include "Dictation/DictationMode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "Platform/PreferencesStore.h"

namespace velmora {

// The typed, normalised reads of the preference keys: a missing key and a
// value of the wrong type both give the key's default. The settings write
// through it, and whoever shows or follows a setting hears `changed`: reads
// are never cached, so a change made by hand in the file counts from the next read.
class AppPreferences : public QObject {
    Q_OBJECT
public:
    explicit AppPreferences(platform::PreferencesStore& store, QObject* parent = nullptr);

    DictationMode dictationMode() const;
    bool autoCopyToClipboard() const;
    bool directInsert() const;
    bool spaceBetweenDictations() const;
    // Strings of the stored array; anything else in it, or another type, is left out.
    QStringList terminalWindowClasses() const;
    bool notifyOnTranscriptionComplete() const;
    bool autoClearTranscript() const;
    // Seconds; a stored value below 1 reads as 10.
    qint64 autoClearDelay() const;
    bool soundEffectsEnabled() const;
    // 0 to 1; a stored 0 stays silent.
    float soundEffectsVolume() const;
    bool durationWarningsEnabled() const;
    // Standard mode transcribes the parts of a recording while the user speaks.
    bool transcribeWhileSpeaking() const;
    std::optional<QString> selectedAudioDeviceUID() const;
    bool browserIntegration() const;
    // The hot key and its trigger mode: standardHotKeySettingsStore and HotKeyModeStore.
    bool launchAtLogin() const;
    bool allowMultipleInstances() const;
    // The dictation history: kept (on by default), for how many days (0: for ever; a month
    // by default; anything else reads as the nearest longer choice), each dictation's audio
    // beside its entry (off), and the applications whose dictations are never kept.
    bool keepHistory() const;
    int historyRetentionDays() const;
    bool keepRecordings() const;
    QStringList historyExcludedApplications() const;
    static const QList<int>& historyRetentionChoices();
    // The password managers Debian ships, as their windows name themselves.
    static const QStringList& defaultExcludedApplications();

    // Kept at once; a value that could not be written still applies until the next start.
    void setDictationMode(DictationMode mode);
    void setAutoCopyToClipboard(bool on);
    void setDirectInsert(bool on);
    void setSpaceBetweenDictations(bool on);
    void setNotifyOnTranscriptionComplete(bool on);
    void setAutoClearTranscript(bool on);
    void setAutoClearDelay(qint64 seconds);
    void setSoundEffectsEnabled(bool on);
    void setSoundEffectsVolume(float volume);
    void setDurationWarningsEnabled(bool on);
    void setTranscribeWhileSpeaking(bool on);
    void setKeepHistory(bool on);
    void setHistoryRetentionDays(int days);
    void setKeepRecordings(bool on);
    void setHistoryExcludedApplications(const QStringList& names);

    static qint64 normalizedAutoClearDelay(qint64 stored);

signals:
    void changed();

private:
    void stored(std::optional<platform::PreferencesError> error);

    platform::PreferencesStore& m_store;
};

} // namespace velmora
