#pragma once

#include "DictationServices.h"

#include "TextDelivery/DirectInsertPolicy.h"
#include "TextDelivery/DirectInserter.h"

#include "Platform/FrontmostApplicationSource.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace velmora {

class AppPreferences;
class DictationTranscript;
class NotificationPermission;

// What happens to a dictation's text once it is in the transcript: the copy
// when auto-copy is on, the paste into the window it was dictated into, the
// reason when it was not pasted, the space between two dictations into one
// field, and the completion notice. Deliveries run one after another, so a
// later dictation's copy never overwrites the clipboard an earlier one pastes
// through, and its space follows the earlier one's paste.
class DictationDelivery : public QObject {
    Q_OBJECT
public:
    enum class Way {
        paste,    // a recorded dictation: copied, pasted, announced
        copyOnly, // a browser's: it has its text already
        live,     // a live dictation, whose text the transcript shows already
        again,    // a text from the history, pasted again: no copy of the transcript, no notice
    };
    struct Request {
        quint64 dictation = 0;
        Way way = Way::paste;
        QString text; // as added to the transcript
        std::optional<platform::FrontmostApplication> target;
    };
    struct Outcome {
        bool pasted = false;
        // Why a paste that was wanted did not happen, in the status line's words.
        std::optional<QString> notInserted;
    };
    using Log = std::function<void(const QString& action, const std::optional<QString>& message)>;

    DictationDelivery(DictationServices& services, AppPreferences& preferences, DictationTranscript& transcript,
                      NotificationPermission& notices, Log log, std::function<qint64()> nowMs, QObject* parent = nullptr);
    ~DictationDelivery() override;

    void deliver(Request request, std::function<void(const Outcome&)> done);
    // The hot key is held down for a newer dictation: a paste its modifiers stop waits
    // for their release instead of failing.
    void setHotKeyHeld(bool held);
    // The application quits: nothing waiting is pasted.
    void stop();

signals:
    // A status line of one dictation; its owner shows those of the newest only.
    void status(quint64 dictation, const QString& text);

private:
    struct Item {
        Request request;
        std::function<void(const Outcome&)> done;
        bool copied = false;
    };
    void startNext();
    void paste(Item& item);
    void pasted(const std::optional<InsertResult>& result, DirectInsertDecision decision, const PastedDictation& here);
    // The log line and the notice, then the next one.
    void completed(const Outcome& outcome);
    void finish(const Outcome& outcome);

    DictationServices& m_services;
    AppPreferences& m_preferences;
    DictationTranscript& m_transcript;
    NotificationPermission& m_notices;
    Log m_log;
    std::function<qint64()> m_now;
    std::deque<Item> m_queue;
    bool m_busy = false;
    bool m_hotKeyHeld = false;
    bool m_waitsForRelease = false;
    std::optional<PastedDictation> m_lastPaste;
};

} // namespace velmora
