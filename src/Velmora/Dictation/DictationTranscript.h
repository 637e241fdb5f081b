#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

class PasteboardAccess;

// The transcript the popover shows and the user edits: its text, copying it
// (with the short "copied" sign), clearing it, and the countdown that clears it
// a while after a dictation. Main thread.
class DictationTranscript : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool showCopiedIndicator READ showCopiedIndicator NOTIFY showCopiedIndicatorChanged)
    Q_PROPERTY(int autoClearRemaining READ autoClearRemaining NOTIFY autoClearRemainingChanged)
public:
    struct Timing {
        std::chrono::milliseconds copiedSign{1500};
        std::chrono::milliseconds countdownTick{500};
    };

    DictationTranscript(PasteboardAccess* clipboard, std::function<qint64()> nowMs, Timing timing, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    // Set by Velmora: a dictation's text, a live transcription as it grows.
    void setText(const QString& text);
    // Joined to what is there with one line feed.
    void append(const QString& text);
    // The user's own change in the editor: never cleared under them.
    void edit(const QString& text);
    void clear();
    void copy();

    bool showCopiedIndicator() const { return m_showCopiedIndicator; }
    // Whole seconds until the countdown clears the transcript; 0: none runs.
    int autoClearRemaining() const { return m_autoClearRemaining; }
    // Clears the transcript `seconds` from now (at least one), unless it is stopped first.
    void startCountdown(qint64 seconds);
    void stopCountdown();

signals:
    void textChanged();
    // Only for the user's own changes.
    void edited(const QString& text);
    void copied();
    void cleared();
    void showCopiedIndicatorChanged();
    void autoClearRemainingChanged();

private:
    void setAutoClearRemaining(int value);
    void setShowCopiedIndicator(bool value);

    PasteboardAccess* m_clipboard;
    std::function<qint64()> m_now;
    Timing m_timing;
    QString m_text;
    bool m_showCopiedIndicator = false;
    int m_autoClearRemaining = 0;
    QTimer m_countdown;
    std::optional<qint64> m_clearsAtMs;
};

} // namespace velmora
