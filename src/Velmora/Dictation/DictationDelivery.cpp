#include "DictationDelivery.h"

#include "DictationTranscript.h"
#include "NotificationPermission.h"

#include "Preferences/AppPreferences.h"

#include <QCoreApplication>
#include <QPointer>

namespace velmora {

namespace {

// Why a paste that was allowed did not happen. A clipboard that could not be saved
// is the classic reason; the keys themselves can fail too, and saying "clipboard"
// then would be wrong.
QString notInsertedReason(const std::optional<InsertResult>& result)
{
    if (result && result->outcome == InsertOutcome::targetChanged)
        return QStringLiteral("you switched apps");
    if (result && result->outcome == InsertOutcome::clipboardChanged)
        return QStringLiteral("you copied something meanwhile");
    if (!result || result->outcome != InsertOutcome::pasteNotSent)
        return QStringLiteral("clipboard could not be saved");
    if (result->keyError == platform::KeyInjectionError::modifiersHeld)
        return QStringLiteral("a modifier key was still held");
    if (result->keyError == platform::KeyInjectionError::unreachable)
        return QStringLiteral("this desktop does not let Velmora type into Wayland windows");
    if (result->keyError == platform::KeyInjectionError::notAllowed)
        return QStringLiteral("typing was not allowed; you are asked again next time");
    return QStringLiteral("the paste keys could not be sent");
}

} // namespace

DictationDelivery::DictationDelivery(DictationServices& services, AppPreferences& preferences,
                                     DictationTranscript& transcript, NotificationPermission& notices, Log log,
                                     std::function<qint64()> nowMs, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_preferences(preferences)
    , m_transcript(transcript)
    , m_notices(notices)
    , m_log(std::move(log))
    , m_now(std::move(nowMs))
{
}

DictationDelivery::~DictationDelivery() = default;

void DictationDelivery::deliver(Request request, std::function<void(const Outcome&)> done)
{
    m_queue.push_back({std::move(request), std::move(done)});
    if (!m_busy)
        startNext();
}

void DictationDelivery::stop()
{
    m_queue.clear();
    m_busy = false;
    m_waitsForRelease = false;
}

void DictationDelivery::setHotKeyHeld(bool held)
{
    m_hotKeyHeld = held;
    if (!held && std::exchange(m_waitsForRelease, false) && !m_queue.empty())
        paste(m_queue.front());
}

void DictationDelivery::startNext()
{
    if (m_queue.empty()) {
        m_busy = false;
        return;
    }
    m_busy = true;
    Item& item = m_queue.front();
    const quint64 dictation = item.request.dictation;
    item.copied = m_preferences.autoCopyToClipboard();
    if (item.request.way == Way::again) {
        item.copied = false;
        return paste(item);
    }
    if (item.request.way == Way::live) {
        // Its words are the transcript's already: only the copy and the notice are left.
        if (m_transcript.text().trimmed().isEmpty()) {
            emit status(dictation, QStringLiteral("Ready"));
            return finish({});
        }
        if (item.copied)
            m_transcript.copy();
        emit status(dictation, item.copied ? QStringLiteral("Copied to clipboard") : QStringLiteral("Ready"));
        m_notices.notifyCompleted(item.copied);
        return finish({});
    }
    if (item.copied)
        m_transcript.copy();
    emit status(dictation, item.copied ? QStringLiteral("Transcription complete · Copied")
                                       : QStringLiteral("Transcription complete"));
    if (item.request.way == Way::copyOnly)
        return completed({});
    paste(item);
}

void DictationDelivery::paste(Item& item)
{
    const Request& request = item.request;
    DirectInsertContext context;
    context.isEnabled = m_preferences.directInsert();
    context.text = request.text;
    context.hasPermission = m_services.canPostKeys && m_services.canPostKeys();
    context.ownPID = static_cast<qint32>(QCoreApplication::applicationPid());
    if (request.target) {
        context.targetPID = request.target->processId;
        context.targetWindow = request.target->window;
    }
    if (const auto now = m_services.frontmost ? m_services.frontmost() : std::nullopt) {
        context.frontmostPID = now->processId;
        context.frontmostWindow = now->window;
    }
    context.ownAppHasFocus = m_services.ownFocus && m_services.ownFocus();
    const auto decision = DirectInsertPolicy::decide(context);
    if (decision == DirectInsertDecision::disabled)
        return completed({});
    if (decision != DirectInsertDecision::paste || !m_services.inserter)
        return pasted(std::nullopt, decision, {});
    const PastedDictation here{context.frontmostWindow, context.frontmostPID, m_now()};
    QString text = DirectInsertPolicy::pasteText(request.text);
    // Decided now, after every earlier dictation's paste.
    if (m_preferences.spaceBetweenDictations() && DirectInsertPolicy::continuesPrevious(m_lastPaste, here, text))
        text.prepend(QLatin1Char(' '));
    // The inserter checks again, right before the keys go, that this window is still in front.
    QPointer<DictationDelivery> self(this);
    const quint64 dictation = request.dictation;
    m_services.inserter->insert(text, context.frontmostWindow, [self, decision, here, dictation](InsertResult result) {
        if (!self || self->m_queue.empty() || self->m_queue.front().request.dictation != dictation)
            return; // stopped meanwhile
        // The user holds the hot key for the next dictation: this paste goes once it is let go.
        if (result.outcome == InsertOutcome::pasteNotSent && result.keyError == platform::KeyInjectionError::modifiersHeld
            && self->m_hotKeyHeld) {
            self->m_waitsForRelease = true;
            self->m_log(QStringLiteral("directInsertWaits"), QStringLiteral("the hot key is held for the next dictation"));
            return;
        }
        self->pasted(result, decision, here);
    });
}

void DictationDelivery::pasted(const std::optional<InsertResult>& result, DirectInsertDecision decision,
                               const PastedDictation& here)
{
    const Item& item = m_queue.front();
    const quint64 dictation = item.request.dictation;
    const bool inserted = result && result->outcome == InsertOutcome::inserted;
    if (inserted)
        m_lastPaste = here;
    Outcome outcome;
    outcome.pasted = inserted;
    if (inserted) {
        emit status(dictation, item.copied ? QStringLiteral("Transcription complete · Inserted & copied")
                                           : QStringLiteral("Transcription complete · Inserted"));
    } else if (decision == DirectInsertDecision::missingPermission) {
        outcome.notInserted = QStringLiteral("needs Accessibility access");
    } else if (decision == DirectInsertDecision::targetChanged) {
        outcome.notInserted = QStringLiteral("you switched apps");
    } else if (decision == DirectInsertDecision::paste) {
        outcome.notInserted = notInsertedReason(result);
    }
    // A failed paste names its reason in the log, where a report from the user starts.
    m_log(QStringLiteral("directInsert"),
          inserted ? QStringLiteral("inserted")
                   : QStringLiteral("skipped: ") + caseName(decision)
                         + (decision == DirectInsertDecision::paste && outcome.notInserted
                                ? QStringLiteral(" (") + *outcome.notInserted + QLatin1Char(')')
                                : QString()));
    if (outcome.notInserted)
        emit status(dictation, QStringLiteral("Not inserted · ") + *outcome.notInserted);
    completed(outcome);
}

void DictationDelivery::completed(const Outcome& outcome)
{
    if (m_queue.front().request.way != Way::again) {
        m_log(QStringLiteral("transcriptionCompleted"), std::nullopt);
        m_notices.notifyCompleted(m_queue.front().copied);
    }
    finish(outcome);
}

void DictationDelivery::finish(const Outcome& outcome)
{
    Item item = std::move(m_queue.front());
    m_queue.pop_front();
    m_waitsForRelease = false;
    // Its owner may end the dictation here; the next delivery starts after.
    if (item.done)
        item.done(outcome);
    startNext();
}

} // namespace velmora
