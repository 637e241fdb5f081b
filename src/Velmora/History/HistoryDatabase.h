#pragma once

#include "HistoryEntry.h"
#include "HistoryError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace velmora {

// The history file, a SQLite database through Qt SQL. Every call blocks on the
// disk and belongs to the one thread that made the object. Opening creates the
// file (0600, WAL), brings an older schema up to date, and moves a damaged file
// or one of a newer Velmora aside ("history.sqlite3.damaged-<time>") to start
// anew: what is in it is never read as something else, and a dictation is never
// refused because of it.
class HistoryDatabase {
public:
    static constexpr int schemaVersion = 1;

    struct Opened {
        std::optional<HistoryError> movedAside; // a damaged or newer file went; a new one is open
    };

    explicit HistoryDatabase(QString path);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Once open, it stays open; a passing error (busy, full, unwritable) may be tried again.
    std::variant<Opened, HistoryError> open();
    // The open file turned out damaged (`found`): it is moved aside and a new one opened.
    std::variant<Opened, HistoryError> startAnew(HistoryError found);
    bool isOpen() const { return m_open; }
    // SQLite's full-text search is there (else a search is a plain match).
    bool hasFullTextSearch() const { return m_fullText; }

    std::variant<qint64, HistoryError> insert(const HistoryEntry& entry);
    // The latest stored first (a dictation transcribed again later comes first); every word
    // given must start a word of the text (any case), or, without full-text search, be part of it.
    std::variant<QList<HistoryEntry>, HistoryError> search(const QString& words, int limit);
    // What went: how many entries, and the recordings kept beside them.
    struct Removed {
        int entries = 0;
        QStringList recordings;
    };
    std::variant<Removed, HistoryError> remove(qint64 id);
    std::variant<Removed, HistoryError> clear();
    std::variant<Removed, HistoryError> removeOlderThan(const QDateTime& cutoff);
    std::variant<qint64, HistoryError> count();

private:
    std::optional<HistoryError> connect();
    void disconnect();
    QString moveAside();
    std::optional<HistoryError> migrate(int from);
    std::variant<Removed, HistoryError> removeWhere(const QString& condition, const QVariantList& values);

    QString m_path;
    QString m_connection;
    bool m_open = false;
    bool m_fullText = false;
};

} // namespace velmora
