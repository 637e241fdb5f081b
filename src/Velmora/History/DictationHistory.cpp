#include "DictationHistory.h"

#include "HistoryDatabase.h"

#include "Preferences/AppPreferences.h"

#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>

namespace velmora {

namespace {

// The recordings of what went; true when anything went.
bool removed(const std::variant<HistoryDatabase::Removed, HistoryError>& result)
{
    const auto* gone = std::get_if<HistoryDatabase::Removed>(&result);
    if (!gone) {
        qCWarning(logging::history).noquote() << "entries could not be removed:" << std::get<HistoryError>(result).detail;
        return false;
    }
    for (const QString& path : gone->recordings)
        QFile::remove(path);
    return gone->entries > 0;
}

} // namespace

DictationHistory::DictationHistory(AppPreferences& preferences, Options options, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_options(std::move(options))
    , m_database(std::make_shared<HistoryDatabase>(m_options.path))
{
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTime(); };
    if (!m_options.removeFile)
        m_options.removeFile = [](const QString& path) { QFile::remove(path); };
    // One thread for the file's whole life: a SQLite connection belongs to the thread that made it.
    m_disk.setMaxThreadCount(1);
    m_disk.setExpiryTimeout(-1);
    m_retry.setSingleShot(true);
    m_retry.setInterval(m_options.retryAfter);
    connect(&m_retry, &QTimer::timeout, this, &DictationHistory::writeNext);
    // Daily is enough for a choice counted in days; nothing wakes the computer for it.
    m_retention.setInterval(std::chrono::hours(24));
    connect(&m_retention, &QTimer::timeout, this, &DictationHistory::applyRetention);
    m_retention.start();
}

DictationHistory::~DictationHistory()
{
    // What still waits is written before the quit, where the file lets it; the one being
    // written is already on its way. The connection closes on the thread that opened it.
    std::deque<Waiting> waiting(m_waiting.begin() + (m_writing ? 1 : 0), m_waiting.end());
    run([database = std::move(m_database), waiting = std::move(waiting), audioFolder = m_options.audioFolder,
         removeFile = m_options.removeFile]() mutable {
        for (const Waiting& entry : waiting)
            if (!std::holds_alternative<qint64>(write(*database, entry, audioFolder, removeFile).result))
                break;
        database.reset();
    });
    m_disk.waitForDone();
}

void DictationHistory::run(std::function<void()> step)
{
    m_disk.start(std::move(step));
}

void DictationHistory::open()
{
    QTimer::singleShot(m_options.openAfter, this, &DictationHistory::openNow);
}

void DictationHistory::openNow()
{
    QPointer<DictationHistory> self(this);
    run([self, database = m_database] {
        const auto opened = database->open();
        const bool fullText = database->hasFullTextSearch();
        platform::postToMainThread([self, opened, fullText] {
            if (!self)
                return;
            self->m_fullText = fullText;
            if (const auto* failed = std::get_if<HistoryError>(&opened))
                return self->tell(*failed);
            if (const auto& moved = std::get<HistoryDatabase::Opened>(opened).movedAside)
                self->tell(*moved);
        });
    });
    applyRetention();
}

bool DictationHistory::keeps(const QString& application, const QString& windowClass) const
{
    if (!m_preferences.keepHistory() || m_paused)
        return false;
    // Without Qt's SQLite driver there is no history to wait for: a recording must not stay for it.
    static const bool driver = [] {
        const bool available = QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
        if (!available)
            qCWarning(logging::history) << "Qt's SQLite driver is missing (libqt6sql6-sqlite): no history is kept";
        return available;
    }();
    if (!driver)
        return false;
    for (const QString& excluded : m_preferences.historyExcludedApplications())
        if ((!application.isEmpty() && application.compare(excluded, Qt::CaseInsensitive) == 0)
            || (!windowClass.isEmpty() && windowClass.compare(excluded, Qt::CaseInsensitive) == 0))
            return false;
    return true;
}

void DictationHistory::record(HistoryEntry entry, std::function<void(bool)> stored, QString freedRecording)
{
    m_waiting.push_back({std::move(entry), std::move(stored), std::move(freedRecording)});
    writeNext();
}

void DictationHistory::writeNext()
{
    if (m_writing || m_waiting.empty())
        return;
    m_writing = true;
    m_retry.stop();
    QPointer<DictationHistory> self(this);
    run([self, database = m_database, waiting = m_waiting.front(), audioFolder = m_options.audioFolder,
         removeFile = m_options.removeFile] {
        const Written done = write(*database, waiting, audioFolder, removeFile);
        platform::postToMainThread([self, done] {
            if (self)
                self->written(done.result, done.movedAside);
        });
    });
}

DictationHistory::Written DictationHistory::write(HistoryDatabase& database, Waiting waiting, const QString& audioFolder,
                                                  const std::function<void(const QString&)>& removeFile)
{
    Written done{HistoryError{}, std::nullopt};
    HistoryEntry& entry = waiting.entry;
    const auto opened = database.open();
    if (const auto* failed = std::get_if<HistoryError>(&opened)) {
        done.result = *failed;
        return done;
    }
    done.movedAside = std::get<HistoryDatabase::Opened>(opened).movedAside;
    // Its recording goes beside the history, out of the folder of those waiting for their text.
    if (!entry.audioPath.isEmpty() && QDir().mkpath(audioFolder)) {
        const QString kept = audioFolder + QLatin1Char('/') + QFileInfo(entry.audioPath).fileName();
        entry.audioPath = QFile::rename(entry.audioPath, kept) ? kept : QString();
    }
    done.result = database.insert(entry);
    // Damage found only now: the file goes aside and the entry goes into a new one.
    if (const auto* failed = std::get_if<HistoryError>(&done.result); failed && failed->kind == HistoryError::Kind::damaged) {
        const auto again = database.startAnew(*failed);
        if (const auto* fresh = std::get_if<HistoryDatabase::Opened>(&again)) {
            done.movedAside = fresh->movedAside;
            done.result = database.insert(entry);
        } else {
            done.result = std::get<HistoryError>(again);
        }
    }
    // Here, not on the main thread later: a quit in between must not leave a recording whose
    // text is safe to be offered again as never transcribed.
    if (std::holds_alternative<qint64>(done.result) && !waiting.freed.isEmpty())
        removeFile(waiting.freed);
    return done;
}

void DictationHistory::written(const std::variant<qint64, HistoryError>& result,
                               const std::optional<HistoryError>& movedAside)
{
    m_writing = false;
    if (movedAside)
        tell(*movedAside);
    if (const auto* failed = std::get_if<HistoryError>(&result)) {
        tell(*failed);
        // It waits, in order, for the file to be writable again.
        m_retry.start();
        return;
    }
    if (m_told && m_told != HistoryError::Kind::damaged && m_told != HistoryError::Kind::newerSchema)
        qCInfo(logging::history) << "the history is written again";
    m_told.reset();
    Waiting done = std::move(m_waiting.front());
    m_waiting.pop_front();
    emit changed();
    if (done.stored)
        done.stored(true);
    writeNext();
}

void DictationHistory::tell(const HistoryError& error)
{
    qCWarning(logging::history).noquote() << error.description() << "(" << error.detail << ")";
    // A move aside is news each time; the same trouble again is not.
    const bool movedAside = error.kind == HistoryError::Kind::damaged || error.kind == HistoryError::Kind::newerSchema;
    if (m_told == error.kind && !movedAside)
        return;
    m_told = error.kind;
    emit problem(error.description());
}

void DictationHistory::search(const QString& words, int limit, QObject* context,
                              std::function<void(const QList<HistoryEntry>&)> done)
{
    QPointer<QObject> receiver(context);
    run([database = m_database, words, limit, receiver, done = std::move(done)] {
        QList<HistoryEntry> entries;
        if (std::holds_alternative<HistoryDatabase::Opened>(database->open())) {
            auto found = database->search(words, limit);
            if (auto* list = std::get_if<QList<HistoryEntry>>(&found))
                entries = std::move(*list);
            else
                qCWarning(logging::history).noquote() << "a search failed:" << std::get<HistoryError>(found).detail;
        }
        platform::postToMainThread([receiver, done, entries] {
            if (receiver)
                done(entries);
        });
    });
}

void DictationHistory::remove(qint64 id)
{
    QPointer<DictationHistory> self(this);
    run([self, database = m_database, id] {
        if (!removed(database->remove(id)))
            return;
        platform::postToMainThread([self] {
            if (self)
                emit self->changed();
        });
    });
}

void DictationHistory::clear()
{
    QPointer<DictationHistory> self(this);
    run([self, database = m_database] {
        if (!removed(database->clear()))
            return;
        platform::postToMainThread([self] {
            if (self)
                emit self->changed();
        });
    });
}

void DictationHistory::applyRetention()
{
    const int days = m_preferences.historyRetentionDays();
    if (days <= 0)
        return;
    const QDateTime cutoff = m_options.clock().addDays(-days);
    QPointer<DictationHistory> self(this);
    run([self, database = m_database, cutoff] {
        if (!std::holds_alternative<HistoryDatabase::Opened>(database->open()))
            return;
        if (!removed(database->removeOlderThan(cutoff)))
            return;
        platform::postToMainThread([self] {
            if (self)
                emit self->changed();
        });
    });
}

void DictationHistory::setPaused(bool paused)
{
    if (std::exchange(m_paused, paused) != paused)
        emit pausedChanged();
}

} // namespace velmora
