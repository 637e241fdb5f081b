#pragma once

#include "HistoryEntry.h"
#include "HistoryError.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmora {

class AppPreferences;
class HistoryDatabase;

// The dictations kept in the history file, on the main thread. Every read and
// write of the file runs on one thread of its own, in order. An entry waits in
// memory while the file is busy, the disk full or the folder unwritable, and is
// written when it can be; a damaged file is moved aside and a new one started.
// A dictation is never held up by any of it.
class DictationHistory final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString path;        // the history file
        QString audioFolder; // where the recordings kept with their entries go
        std::function<QDateTime()> clock;
        std::chrono::milliseconds retryAfter{std::chrono::seconds(30)};
        // The launch's own work comes first: checking a large file competes for the same cores.
        std::chrono::milliseconds openAfter{std::chrono::seconds(5)};
        // Called on the history's own thread.
        std::function<void(const QString&)> removeFile;
    };

    DictationHistory(AppPreferences& preferences, Options options, QObject* parent = nullptr);
    // Waits for what was asked of the file (an entry is written before the quit, when it can be).
    ~DictationHistory() override;

    // Opens the file and removes what is past its time, once the launch has settled, off the main
    // thread like the rest; an entry or a search before then opens it at once.
    void open();
    // Whether a dictation into this application would be kept now: on, not paused, not excluded.
    bool keeps(const QString& application, const QString& windowClass = {}) const;
    // `stored` hears, on the main thread, true once the entry is in the file. An entry with its
    // recording keeps that recording beside it; `freedRecording` goes once the entry is stored.
    void record(HistoryEntry entry, std::function<void(bool stored)> stored = {}, QString freedRecording = {});
    // Newest first, on the main thread while `context` lives.
    void search(const QString& words, int limit, QObject* context, std::function<void(const QList<HistoryEntry>&)> done);
    void remove(qint64 id);
    void clear();
    // Entries (and their recordings) older than the chosen time go.
    void applyRetention();

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    int waiting() const { return int(m_waiting.size()); }
    // The file offers SQLite's full-text search; known once it is open.
    bool hasFullTextSearch() const { return m_fullText; }

signals:
    void changed();
    // Something the user should know, once for each kind of trouble until it passes.
    void problem(const QString& text);
    void pausedChanged();

private:
    struct Waiting {
        HistoryEntry entry;
        std::function<void(bool)> stored;
        QString freed;
    };
    struct Written {
        std::variant<qint64, HistoryError> result;
        std::optional<HistoryError> movedAside;
    };
    // On the history's thread.
    static Written write(HistoryDatabase& database, Waiting waiting, const QString& audioFolder,
                         const std::function<void(const QString&)>& removeFile);
    void writeNext();
    void openNow();
    void written(const std::variant<qint64, HistoryError>& result, const std::optional<HistoryError>& movedAside);
    void tell(const HistoryError& error);
    void run(std::function<void()> step);

    AppPreferences& m_preferences;
    Options m_options;
    std::shared_ptr<HistoryDatabase> m_database; // used on m_disk's thread only
    QThreadPool m_disk;
    std::deque<Waiting> m_waiting;
    bool m_writing = false;
    bool m_paused = false;
    bool m_fullText = false;
    std::optional<HistoryError::Kind> m_told;
    QTimer m_retry;
    QTimer m_retention;
};

} // namespace velmora
