#pragma once

#include "DictationActivationSource.h"
#include "DictationContext.h"
#include "DictationDelivery.h"
#include "DictationMode.h"
#include "DictationServices.h"
#include "DictationSession.h"
#include "DictationTranscript.h"
#include "EngineSettings.h"
#include "KeptRecording.h"
#include "NotificationPermission.h"

#include "BrowserBridge/BrowserSessionController.h"
#include "Preferences/AppPreferences.h"
#include "Vocabulary/VocabularyEntry.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class BrowserDictation;
class RecordedDictation;

// The one way into dictation, on the main thread. Every trigger calls its
// commands; it starts the kind of dictation the settings ask for, keeps the
// current one and those still delivering, and publishes what the popover and
// the tray icon draw: only the newest dictation's lines reach them. The
// transcript, the engine's settings, the delivery of texts and the notice
// permission are its parts.
class DictationController : public QObject, public BrowserSessionController {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(double elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    // The text of the parts already transcribed while the user still speaks; empty otherwise.
    Q_PROPERTY(QString partialTranscript READ partialTranscript NOTIFY partialTranscriptChanged)
public:
    explicit DictationController(DictationServices services, WhisperConfiguration configuration,
                                 QObject* parent = nullptr);
    ~DictationController() override;

    // Commands
    void toggleRecording(const DictationActivationSource& source);
    void startRecording(const DictationActivationSource& source);
    void stopRecording(const DictationActivationSource& source);
    void cancelTranscription(const DictationActivationSource& source);
    // The dictation under way (from the microphone opening to its text), by number.
    std::optional<quint64> currentDictation() const;
    // Stops that dictation only: once it records if the microphone is still opening,
    // nothing if it has ended or stops already. The hot key's release says which one it held.
    void stopDictation(quint64 dictation, const DictationActivationSource& source);
    // A trigger that changed nothing on purpose, for the activation log.
    void noteActivation(const QString& action, const DictationActivationSource& source);
    // The hot key held to talk went down or up.
    void setHotKeyHeld(bool held);
    // A kept recording (one that failed, was canceled, or a crash left), transcribed again with
    // the model and language set now; its text is copied and announced, not pasted.
    void transcribeKept(const QString& audioPath, const DictationActivationSource& source);
    void discardKept(const QString& audioPath);
    // Oldest first.
    QList<KeptRecording> keptRecordings() const;
    // A text from the history, pasted into the window in front now through the usual delivery.
    void pasteAgain(const QString& text);
    // A text of the history on the clipboard, as the user copies anything.
    void copyText(const QString& text);
    void copyTranscript();
    void clearTranscript();
    // Clears the transcript after the set delay, when that is on and no dictation records or transcribes.
    void startAutoClearCountdown();
    // The popover opening: the vocabulary file may have changed on another computer.
    void refreshVocabularyFromSync();
    // The application is quitting: every dictation ends now, its tool run stopped
    // rather than waited for. The recorder ends with its owner.
    void shutDown();
    // A dictation from its start to its paste; an installer's quit waits for none.
    bool hasDictationInProgress() const { return m_current || !m_delivering.empty(); }

    // Browser sessions: a recorded dictation owned by a bridge request.
    bool startBrowserSession(const QString& id, Emit emitEvent) override;
    void stopBrowserSession(const QString& id) override;
    void cancelBrowserSession(const QString& id) override;
    bool hasBrowserSession() const;

    DictationTranscript& transcript() { return *m_transcript; }
    const DictationTranscript& transcript() const { return *m_transcript; }
    EngineSettings& engine() { return *m_engine; }
    const EngineSettings& engine() const { return *m_engine; }
    AppPreferences& preferences() { return *m_preferences; }
    NotificationPermission& notifications() { return *m_notifications; }
    QList<VocabularyEntry> vocabulary() const { return m_vocabulary; }
    void setVocabulary(const QList<VocabularyEntry>& entries);

    // Published fields
    bool isRecording() const { return m_isRecording; }
    bool isTranscribing() const { return m_isTranscribing; }
    double elapsedSeconds() const { return m_elapsedSeconds; }
    QString errorMessage() const { return m_errorMessage; } // empty: none
    QString statusMessage() const { return m_statusMessage; }
    QString partialTranscript() const { return m_partialTranscript; }

signals:
    void isRecordingChanged();
    void isTranscribingChanged();
    void elapsedSecondsChanged();
    void errorMessageChanged();
    void statusMessageChanged();
    void partialTranscriptChanged();
    void vocabularyChanged();
    // A dictation ended, its paste included: what waited for it may go ahead.
    void dictationEnded();
    void keptRecordingsChanged();

private:
    using Phase = DictationSession::Phase;

    void log(const QString& action, const std::optional<DictationActivationSource>& source,
             const std::optional<QString>& message = std::nullopt);
    void setIsRecording(bool value);
    void setIsTranscribing(bool value);
    void setElapsedSeconds(double value);
    void setErrorMessage(const QString& value);
    void setStatusMessage(const QString& value);
    void setPartialTranscript(const QString& value);
    void play(DictationSound sound);

    // What every start does first: the countdown goes, paths are repaired, the
    // model gate is asked and the configuration is kept. False: the gate refused.
    bool prepareStart(const DictationActivationSource& source);
    // A start while the current dictation has the microphone or the engine: logged, and
    // when it is only waiting for its text, the user reads why nothing starts.
    void refuseStart(const DictationActivationSource& source);
    // Becomes the current dictation, its signals wired, then starts.
    void begin(std::unique_ptr<DictationSession> session, const DictationActivationSource& source);
    // Into the history, if it keeps this dictation; its recording goes once the entry is stored.
    void keepInHistory(RecordedDictation& dictation, DictationDelivery::Way way, const DictationDelivery::Outcome& outcome);
    // A line of dictation `number`: shown only while it is the newest.
    void line(quint64 number, const QString& text);
    bool isNewest(quint64 number) const { return number == m_count; }
    void phaseChanged(DictationSession& session);
    void publishPhase();
    void ended(DictationSession& session, const DictationSession::Ending& ending);
    void textReady(DictationSession& session, const QString& text, DictationDelivery::Way way,
                   std::optional<platform::FrontmostApplication> target);
    void delivered(quint64 number, DictationDelivery::Way way, const DictationDelivery::Outcome& outcome);
    DictationSession* find(quint64 number) const;
    BrowserDictation* browserDictation(const QString& id) const;

    DictationServices m_services;
    std::unique_ptr<AppPreferences> m_preferences;
    std::unique_ptr<DictationTranscript> m_transcript;
    std::unique_ptr<EngineSettings> m_engine;
    std::unique_ptr<NotificationPermission> m_notifications;
    std::unique_ptr<DictationContext> m_context;
    std::unique_ptr<DictationDelivery> m_delivery;
    QList<VocabularyEntry> m_vocabulary;

    bool m_isRecording = false;
    bool m_isTranscribing = false;
    double m_elapsedSeconds = 0;
    QString m_errorMessage;
    QString m_statusMessage = QStringLiteral("Ready");
    QString m_partialTranscript;

    // The dictation under way, and those whose paste is still on its way.
    std::unique_ptr<DictationSession> m_current;
    std::vector<std::unique_ptr<DictationSession>> m_delivering;
    quint64 m_count = 0;
};

} // namespace velmora
