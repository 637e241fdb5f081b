#include "DictationController.h"

#include "BrowserDictation.h"
#include "LiveDictation.h"
#include "RecordedDictation.h"
#include "RecordingKeeper.h"

#include "BrowserBridge/BrowserBridgeFailureCode.h"
#include "History/DictationHistory.h"
#include "TextDelivery/PasteboardAccess.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

const DictationActivationSource browserSource = DictationActivationSource::unknown(QStringLiteral("browser"));

template <typename T>
bool changed(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

DictationController::DictationController(DictationServices services, WhisperConfiguration configuration, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.now) {
        QElapsedTimer monotonic;
        monotonic.start();
        m_services.now = [monotonic] { return monotonic.elapsed(); };
    }
    m_preferences = std::make_unique<AppPreferences>(*m_services.defaults);
    m_transcript = std::make_unique<DictationTranscript>(
        m_services.clipboard, m_services.now,
        DictationTranscript::Timing{m_services.copyIndicatorTime, m_services.autoClearTick});
    m_engine = std::make_unique<EngineSettings>(
        m_services, std::move(configuration),
        [this](const QString& action, const DictationActivationSource& source, const QString& message) {
            log(action, source, message);
        });
    m_notifications = std::make_unique<NotificationPermission>(m_services.notices, *m_preferences);
    m_context = std::make_unique<DictationContext>(DictationContext{
        m_services, *m_preferences,
        [this](const QString& action, const std::optional<DictationActivationSource>& source,
               const std::optional<QString>& message) { log(action, source, message); },
        [this](DictationSound sound) { play(sound); }, [this] { return m_vocabulary; }, m_services.now});
    m_delivery = std::make_unique<DictationDelivery>(
        m_services, *m_preferences, *m_transcript, *m_notifications,
        [this](const QString& action, const std::optional<QString>& message) { log(action, std::nullopt, message); },
        m_services.now);
    connect(m_delivery.get(), &DictationDelivery::status, this, &DictationController::line);
    connect(m_notifications.get(), &NotificationPermission::problem, this, &DictationController::setErrorMessage);
    connect(m_notifications.get(), &NotificationPermission::resolved, this, [this] {
        if (m_errorMessage.contains(QLatin1String("notification"), Qt::CaseInsensitive))
            setErrorMessage({});
    });
    connect(m_transcript.get(), &DictationTranscript::cleared, this, [this] {
        setErrorMessage({});
        setElapsedSeconds(0);
        setStatusMessage(m_isRecording ? QStringLiteral("Recording...") : QStringLiteral("Ready"));
    });
    if (m_services.loadVocabulary)
        m_vocabulary = m_services.loadVocabulary();
    if (m_services.keeper)
        connect(m_services.keeper, &RecordingKeeper::keptChanged, this, &DictationController::keptRecordingsChanged);
}

DictationController::~DictationController()
{
    // Dictations go first: ending one stops its run, and no callback of theirs outlives this.
    m_delivery->stop();
    m_current.reset();
    m_delivering.clear();
}

// ---- published fields ------------------------------------------------------

void DictationController::setIsRecording(bool value)
{
    if (changed(m_isRecording, value))
        emit isRecordingChanged();
}

void DictationController::setIsTranscribing(bool value)
{
    if (changed(m_isTranscribing, value))
        emit isTranscribingChanged();
}

void DictationController::setElapsedSeconds(double value)
{
    if (changed(m_elapsedSeconds, value))
        emit elapsedSecondsChanged();
}

void DictationController::setErrorMessage(const QString& value)
{
    if (changed(m_errorMessage, value))
        emit errorMessageChanged();
}

void DictationController::setStatusMessage(const QString& value)
{
    if (changed(m_statusMessage, value))
        emit statusMessageChanged();
}

void DictationController::setPartialTranscript(const QString& value)
{
    if (changed(m_partialTranscript, value))
        emit partialTranscriptChanged();
}

void DictationController::setVocabulary(const QList<VocabularyEntry>& entries)
{
    if (entries == m_vocabulary)
        return;
    m_vocabulary = entries;
    emit vocabularyChanged();
    if (m_services.vocabularyChanged)
        m_services.vocabularyChanged(entries);
}

void DictationController::log(const QString& action, const std::optional<DictationActivationSource>& source,
                              const std::optional<QString>& message)
{
    if (m_services.logger)
        m_services.logger->record(action, source, m_preferences->dictationMode(), m_isRecording, m_isTranscribing,
                                  m_elapsedSeconds, message);
}

void DictationController::play(DictationSound sound)
{
    // Read each time: switching sounds off applies to the very next one.
    if (m_services.playSound && m_preferences->soundEffectsEnabled())
        m_services.playSound(sound);
}

// ---- dictations -------------------------------------------------------------

void DictationController::begin(std::unique_ptr<DictationSession> owned, const DictationActivationSource& source)
{
    DictationSession& session = *owned;
    session.setTrigger(source.logName());
    const quint64 number = session.number();
    m_current = std::move(owned);
    connect(&session, &DictationSession::statusChanged, this, [this, number](const QString& text) { line(number, text); });
    connect(&session, &DictationSession::phaseChanged, this, [this, &session] { phaseChanged(session); });
    connect(&session, &DictationSession::elapsedSecondsChanged, this, [this, &session] {
        if (m_current.get() == &session)
            setElapsedSeconds(session.elapsedSeconds());
    });
    connect(&session, &DictationSession::ended, this,
            [this, &session](const DictationSession::Ending& ending) { ended(session, ending); });
    if (auto* recorded = qobject_cast<RecordedDictation*>(&session)) {
        // A kept recording's text goes to the clipboard only: the window in front is not the one it was meant for.
        const auto way = qobject_cast<BrowserDictation*>(recorded) || recorded->isAgain()
                             ? DictationDelivery::Way::copyOnly
                             : DictationDelivery::Way::paste;
        connect(recorded, &RecordedDictation::textReady, this, [this, recorded, way](const QString& text) {
            textReady(*recorded, text, way, recorded->target());
        });
        connect(recorded, &RecordedDictation::heardTextKept, this, [this](const QString& text) { m_transcript->append(text); });
        connect(recorded, &RecordedDictation::previewChanged, this, [this, recorded] {
            if (m_current.get() == recorded)
                setPartialTranscript(recorded->preview());
        });
    } else if (auto* live = qobject_cast<LiveDictation*>(&session)) {
        connect(live, &LiveDictation::finished, this, [this, live](const std::optional<QString>& error) {
            if (error && isNewest(live->number()))
                setErrorMessage(*error);
            textReady(*live, QString(), DictationDelivery::Way::live, std::nullopt);
        });
    }
    session.start();
}

void DictationController::line(quint64 number, const QString& text)
{
    // An older dictation still delivering never takes the line from a newer one.
    if (isNewest(number))
        setStatusMessage(text);
}

void DictationController::phaseChanged(DictationSession& session)
{
    // Delivering, it no longer holds the microphone or the engine: the next one may start.
    if (session.phase() == Phase::delivering && m_current.get() == &session)
        m_delivering.push_back(std::move(m_current));
    publishPhase();
}

void DictationController::publishPhase()
{
    // Only the current dictation records or transcribes; one that is pasting does neither.
    const auto phase = m_current ? std::optional(m_current->phase()) : std::nullopt;
    setIsRecording(phase == Phase::recording || phase == Phase::stopping);
    setIsTranscribing(phase == Phase::transcribing);
    if (!m_current)
        setPartialTranscript({});
}

void DictationController::ended(DictationSession& session, const DictationSession::Ending& ending)
{
    std::unique_ptr<DictationSession> owned;
    if (m_current.get() == &session) {
        owned = std::move(m_current);
    } else {
        const auto it = std::find_if(m_delivering.begin(), m_delivering.end(),
                                     [&](const auto& s) { return s.get() == &session; });
        if (it != m_delivering.end()) {
            owned = std::move(*it);
            m_delivering.erase(it);
        }
    }
    publishPhase();
    // Its last lines go once it no longer records, and before a browser hears of it:
    // the browser may start anew, and that start's lines are the ones that stay.
    if (isNewest(session.number())) {
        if (ending.status)
            setStatusMessage(*ending.status);
        if (ending.error)
            setErrorMessage(*ending.error);
    }
    // Its own callbacks may be what ended it: the object goes once they returned.
    if (owned)
        owned.release()->deleteLater();
    emit dictationEnded();
}

void DictationController::textReady(DictationSession& session, const QString& text, DictationDelivery::Way way,
                                    std::optional<platform::FrontmostApplication> target)
{
    if (way != DictationDelivery::Way::live) {
        m_transcript->append(text);
        play(DictationSound::stop);
    }
    const quint64 number = session.number();
    m_delivery->deliver({number, way, text, std::move(target)},
                        [this, number, way](const DictationDelivery::Outcome& outcome) { delivered(number, way, outcome); });
}

void DictationController::delivered(quint64 number, DictationDelivery::Way way, const DictationDelivery::Outcome& outcome)
{
    DictationSession* session = find(number);
    if (outcome.notInserted && !isNewest(number))
        // The newer dictation has the status line; this one's text must not vanish unsaid.
        setErrorMessage(QStringLiteral("The dictation before this one was not inserted (%1). Its text is in the transcript.")
                            .arg(*outcome.notInserted));
    if (way == DictationDelivery::Way::copyOnly || (way == DictationDelivery::Way::paste && isNewest(number)))
        startAutoClearCountdown();
    if (auto* recorded = qobject_cast<RecordedDictation*>(session))
        keepInHistory(*recorded, way, outcome);
    if (session)
        session->end();
}

void DictationController::keepInHistory(RecordedDictation& dictation, DictationDelivery::Way way,
                                        const DictationDelivery::Outcome& outcome)
{
    const auto& target = dictation.target();
    const QString application = target && target->name ? *target->name : QString();
    const QString windowClass = target && target->identifier ? *target->identifier : QString();
    HistoryEntry entry = dictation.historyEntry();
    if (!m_services.history || entry.text.trimmed().isEmpty() || !m_services.history->keeps(application, windowClass))
        return; // the recording goes with the dictation: its text is in the transcript
    entry.application = application;
    if (dictation.isAgain())
        entry.outcome = HistoryEntry::Outcome::recovered;
    else if (way == DictationDelivery::Way::paste && outcome.pasted)
        entry.outcome = HistoryEntry::Outcome::inserted;
    else if (way == DictationDelivery::Way::paste && outcome.notInserted)
        entry.outcome = HistoryEntry::Outcome::notInserted;
    else
        entry.outcome = HistoryEntry::Outcome::copiedOnly;
    // The recording stays until the entry is stored: a crash before that offers it again.
    const QString recording = dictation.handOverRecording();
    const bool keepAudio = m_preferences->keepRecordings() && !recording.isEmpty();
    if (keepAudio)
        entry.audioPath = recording;
    m_services.history->record(entry, {}, keepAudio ? QString() : recording);
}

void DictationController::pasteAgain(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    const quint64 number = ++m_count;
    log(QStringLiteral("pasteAgain"), std::nullopt);
    // Where it goes is the window in front now.
    auto target = m_services.frontmost ? m_services.frontmost() : std::nullopt;
    m_delivery->deliver({number, DictationDelivery::Way::again, text, std::move(target)},
                        [](const DictationDelivery::Outcome&) {});
}

DictationSession* DictationController::find(quint64 number) const
{
    if (m_current && m_current->number() == number)
        return m_current.get();
    for (const auto& session : m_delivering)
        if (session->number() == number)
            return session.get();
    return nullptr;
}

// ---- commands --------------------------------------------------------------

void DictationController::toggleRecording(const DictationActivationSource& source)
{
    if (!m_current)
        return startRecording(source);
    switch (m_current->phase()) {
    case Phase::starting:
    case Phase::recording:
        return stopRecording(source);
    case Phase::stopping:
    case Phase::transcribing:
    case Phase::delivering:
        return refuseStart(source);
    }
}

void DictationController::refuseStart(const DictationActivationSource& source)
{
    if (m_current->phase() == Phase::starting || m_current->phase() == Phase::recording) {
        log(QStringLiteral("startIgnored"), source, QStringLiteral("already recording"));
        return;
    }
    // A press never cancels a transcription; the user who pressed is told why nothing starts.
    // While the recorder stops (a moment), the line still says it records.
    const bool transcribing = m_current->phase() == Phase::transcribing;
    log(QStringLiteral("startIgnored"), source,
        transcribing ? QStringLiteral("still transcribing") : QStringLiteral("the recording is stopping"));
    if (transcribing)
        line(m_current->number(),
             QStringLiteral("Transcribing... · a new dictation can start once its text is in"));
}

void DictationController::startRecording(const DictationActivationSource& source)
{
    log(QStringLiteral("startRequested"), source);
    if (m_current)
        return refuseStart(source);
    if (!prepareStart(source))
        return;
    const quint64 number = ++m_count;
    if (m_preferences->dictationMode() == DictationMode::stream)
        begin(std::make_unique<LiveDictation>(number, *m_context, *m_transcript, m_engine->configuration()), source);
    else
        begin(std::make_unique<RecordedDictation>(number, *m_context, m_engine->configuration()), source);
}

bool DictationController::prepareStart(const DictationActivationSource& source)
{
    m_transcript->stopCountdown();
    m_engine->restoreRuntimeIfNeeded();
    setErrorMessage({});
    if (!m_engine->ensureModelAvailable(source))
        return false;
    m_engine->save();
    return true;
}

void DictationController::stopRecording(const DictationActivationSource& source)
{
    if (m_current)
        m_current->stop(source);
}

std::optional<quint64> DictationController::currentDictation() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->number();
}

void DictationController::stopDictation(quint64 dictation, const DictationActivationSource& source)
{
    if (!m_current || m_current->number() != dictation) {
        log(QStringLiteral("stopIgnored"), source, QStringLiteral("that dictation has ended"));
        return;
    }
    if (m_current->phase() != Phase::starting && m_current->phase() != Phase::recording) {
        log(QStringLiteral("stopIgnored"), source, QStringLiteral("it stops already"));
        return;
    }
    m_current->stop(source);
}

void DictationController::noteActivation(const QString& action, const DictationActivationSource& source)
{
    log(action, source);
}

void DictationController::setHotKeyHeld(bool held)
{
    m_delivery->setHotKeyHeld(held);
}

void DictationController::cancelTranscription(const DictationActivationSource& source)
{
    if (!m_current || m_current->phase() != Phase::transcribing)
        return;
    log(QStringLiteral("cancelTranscriptionRequested"), source);
    // Ending it stops its run, queued or started, and its live tool.
    m_current->cancelTranscription();
    log(QStringLiteral("transcriptionCanceled"), source);
}

void DictationController::transcribeKept(const QString& audioPath, const DictationActivationSource& source)
{
    log(QStringLiteral("transcribeKeptRequested"), source);
    if (m_current)
        return refuseStart(source);
    if (!m_services.keeper || !prepareStart(source))
        return;
    auto kept = m_services.keeper->take(audioPath);
    if (!kept)
        return;
    begin(std::make_unique<RecordedDictation>(++m_count, *m_context, m_engine->configuration(), std::move(kept)), source);
}

void DictationController::discardKept(const QString& audioPath)
{
    if (m_services.keeper)
        m_services.keeper->discard(audioPath);
}

QList<KeptRecording> DictationController::keptRecordings() const
{
    return m_services.keeper ? m_services.keeper->kept() : QList<KeptRecording>();
}

void DictationController::copyText(const QString& text)
{
    if (!m_services.clipboard || text.isEmpty())
        return;
    m_services.clipboard->writeText(text);
    setStatusMessage(QStringLiteral("Copied to clipboard"));
}

void DictationController::copyTranscript()
{
    m_transcript->copy();
    setStatusMessage(QStringLiteral("Copied to clipboard"));
}

void DictationController::clearTranscript()
{
    m_transcript->clear();
}

void DictationController::refreshVocabularyFromSync()
{
    if (m_services.refreshVocabulary)
        m_services.refreshVocabulary();
}

void DictationController::shutDown()
{
    m_transcript->stopCountdown();
    m_delivery->stop();
    if (m_current)
        m_current->end();
    while (!m_delivering.empty())
        m_delivering.front()->end();
    m_engine->cancelWarmUp();
}

void DictationController::startAutoClearCountdown()
{
    if (m_preferences->autoClearTranscript() && !m_isRecording && !m_isTranscribing)
        m_transcript->startCountdown(m_preferences->autoClearDelay());
}

// ---- browser dictations ----------------------------------------------------

BrowserDictation* DictationController::browserDictation(const QString& id) const
{
    auto* browser = qobject_cast<BrowserDictation*>(m_current.get());
    return browser && browser->id() == id && !browser->wasCancelled() ? browser : nullptr;
}

bool DictationController::hasBrowserSession() const
{
    return qobject_cast<BrowserDictation*>(m_current.get());
}

bool DictationController::startBrowserSession(const QString& id, Emit emitEvent)
{
    using Code = BrowserBridgeFailureCode;
    if (m_current) {
        emitEvent(BrowserBridgeEvent::failed(id, Code::busy, BrowserBridgeMessages::busy));
        return false;
    }
    if (m_preferences->dictationMode() == DictationMode::stream) {
        emitEvent(BrowserBridgeEvent::failed(id, Code::liveMode, BrowserBridgeMessages::liveMode));
        return false;
    }
    if (!prepareStart(browserSource)) {
        const auto message = m_services.modelState ? m_services.modelState().unavailableMessage() : std::nullopt;
        emitEvent(BrowserBridgeEvent::failed(id, Code::modelUnavailable,
                                             message.value_or(BrowserBridgeMessages::modelNotReady)));
        return false;
    }
    begin(std::make_unique<BrowserDictation>(++m_count, *m_context, m_engine->configuration(), id, std::move(emitEvent)),
          browserSource);
    return true;
}

void DictationController::stopBrowserSession(const QString& id)
{
    if (BrowserDictation* browser = browserDictation(id))
        browser->requestStop();
}

void DictationController::cancelBrowserSession(const QString& id)
{
    BrowserDictation* browser = browserDictation(id);
    if (!browser)
        return;
    if (browser->phase() == Phase::transcribing)
        return cancelTranscription(browserSource);
    browser->requestCancel();
}

} // namespace velmora
