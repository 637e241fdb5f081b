#include "HistoryDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace velmora {

namespace {

HistoryError errorOf(const QSqlError& error)
{
    // SQLite's primary result codes, as the driver passes them on.
    const int code = error.nativeErrorCode().toInt();
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    switch (code & 0xff) {
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return {HistoryError::Kind::damaged, detail, {}};
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return {HistoryError::Kind::busy, detail, {}};
    case 13: // SQLITE_FULL
        return {HistoryError::Kind::full, detail, {}};
    case 8:  // SQLITE_READONLY
    case 10: // SQLITE_IOERR
    case 14: // SQLITE_CANTOPEN
        return {HistoryError::Kind::unwritable, detail, {}};
    default:
        return {HistoryError::Kind::failed, detail, {}};
    }
}

QString correctionsJson(const QList<VocabularyCorrector::Correction>& corrections)
{
    QJsonArray array;
    for (const auto& correction : corrections)
        array.append(QJsonObject{{QStringLiteral("heard"), correction.heard}, {QStringLiteral("written"), correction.written}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<VocabularyCorrector::Correction> correctionsFrom(const QString& json)
{
    QList<VocabularyCorrector::Correction> corrections;
    for (const QJsonValue& value : QJsonDocument::fromJson(json.toUtf8()).array())
        corrections.append({value[QStringLiteral("heard")].toString(), value[QStringLiteral("written")].toString()});
    return corrections;
}

const QString columns = QStringLiteral("id, at, seconds, mode, trigger, application, text, corrections, outcome, model, "
                                       "language, audio");

HistoryEntry entryAt(const QSqlQuery& row)
{
    HistoryEntry entry;
    entry.id = row.value(0).toLongLong();
    entry.when = QDateTime::fromMSecsSinceEpoch(row.value(1).toLongLong());
    entry.seconds = row.value(2).toDouble();
    entry.mode = row.value(3).toString();
    entry.trigger = row.value(4).toString();
    entry.application = row.value(5).toString();
    entry.text = row.value(6).toString();
    entry.corrections = correctionsFrom(row.value(7).toString());
    entry.outcome = HistoryEntry::outcomeNamed(row.value(8).toString()).value_or(HistoryEntry::Outcome::copiedOnly);
    entry.model = row.value(9).toString();
    entry.language = row.value(10).toString();
    entry.audioPath = row.value(11).toString();
    return entry;
}

// Each word as the start of a word, quoted so that nothing the user types is read as syntax.
QString fullTextQuery(const QStringList& words)
{
    QStringList terms;
    for (QString word : words)
        terms << QLatin1Char('"') + word.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QStringLiteral("\"*");
    return terms.join(QStringLiteral(" AND "));
}

QString likePattern(QString word)
{
    word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    word.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    word.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + word + QLatin1Char('%');
}

} // namespace

HistoryDatabase::HistoryDatabase(QString path)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("velmora-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

HistoryDatabase::~HistoryDatabase()
{
    disconnect();
}

void HistoryDatabase::disconnect()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

std::optional<HistoryError> HistoryDatabase::connect()
{
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath()))
        return HistoryError{HistoryError::Kind::unwritable, QStringLiteral("its folder cannot be made"), {}};
    if (!file.exists()) {
        // Made private before SQLite writes a byte: its journal files take the file's mode.
        QFile made(m_path);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return HistoryError{HistoryError::Kind::unwritable, made.errorString(), {}};
        made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(m_path);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!database.open())
        return errorOf(database.lastError());
    return std::nullopt;
}

QString HistoryDatabase::moveAside()
{
    disconnect();
    const QString aside = m_path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::rename(m_path, aside);
    // Its journal belongs to it; the new file must not pick it up.
    for (const QString suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(m_path + suffix))
            QFile::rename(m_path + suffix, aside + suffix);
    return aside;
}

std::variant<HistoryDatabase::Opened, HistoryError> HistoryDatabase::open()
{
    if (m_open)
        return Opened{};
    Opened opened;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto failed = connect()) {
            disconnect();
            return *failed;
        }
        QSqlDatabase database = QSqlDatabase::database(m_connection, false);
        QSqlQuery query(database);
        // Half a megabyte of pages: a tray application's history is read a screenful at a time.
        query.exec(QStringLiteral("PRAGMA cache_size=-512"));
        std::optional<HistoryError> damage;
        int version = 0;
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
            damage = errorOf(query.lastError());
        } else {
            version = query.value(0).toInt();
            if (version > schemaVersion)
                damage = HistoryError{HistoryError::Kind::newerSchema, QStringLiteral("schema %1").arg(version), {}};
            else if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
                damage = errorOf(query.lastError());
            else if (query.value(0).toString() != QLatin1String("ok"))
                damage = HistoryError{HistoryError::Kind::damaged, query.value(0).toString(), {}};
        }
        if (damage && damage->isPassing()) {
            disconnect();
            return *damage;
        }
        if (damage && damage->kind == HistoryError::Kind::failed)
            damage->kind = HistoryError::Kind::damaged; // unreadable as a database is damaged, whatever SQLite called it
        if (damage) {
            damage->movedTo = moveAside();
            opened.movedAside = damage;
            continue;
        }
        // The check read the whole file through the cache: a tray application keeps little of it.
        query.exec(QStringLiteral("PRAGMA shrink_memory"));
        query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        if (auto failed = migrate(version)) {
            disconnect();
            return *failed;
        }
        m_fullText = query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'entries_text'")) && query.next();
        m_open = true;
        return opened;
    }
    return HistoryError{HistoryError::Kind::failed, QStringLiteral("a new history could not be started"), {}};
}

std::variant<HistoryDatabase::Opened, HistoryError> HistoryDatabase::startAnew(HistoryError found)
{
    found.movedTo = moveAside();
    auto opened = open();
    if (auto* fresh = std::get_if<Opened>(&opened); fresh && !fresh->movedAside)
        fresh->movedAside = found;
    return opened;
}

std::optional<HistoryError> HistoryDatabase::migrate(int from)
{
    if (from >= schemaVersion)
        return std::nullopt;
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    if (!database.transaction())
        return errorOf(database.lastError());
    QSqlQuery query(database);
    QStringList steps;
    if (from < 1) {
        steps << QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, seconds REAL, "
                                "mode TEXT, trigger TEXT, application TEXT, text TEXT NOT NULL, corrections TEXT, "
                                "outcome TEXT, model TEXT, language TEXT, audio TEXT)")
              << QStringLiteral("CREATE INDEX entries_at ON entries(at)");
        // Full-text search where the system's SQLite has it; a plain match otherwise.
        QSqlQuery probe(database);
        if (probe.exec(QStringLiteral("CREATE VIRTUAL TABLE temp.probe USING fts5(text)"))) {
            probe.exec(QStringLiteral("DROP TABLE temp.probe"));
            // Prefix indexes: a search runs on every key the user types, most of them a word's start.
            steps << QStringLiteral("CREATE VIRTUAL TABLE entries_text USING fts5(text, content='entries', "
                                    "content_rowid='id', prefix='2 3 4')")
                  << QStringLiteral("CREATE TRIGGER entries_added AFTER INSERT ON entries BEGIN "
                                    "INSERT INTO entries_text(rowid, text) VALUES (new.id, new.text); END")
                  << QStringLiteral("CREATE TRIGGER entries_removed AFTER DELETE ON entries BEGIN "
                                    "INSERT INTO entries_text(entries_text, rowid, text) VALUES ('delete', old.id, "
                                    "old.text); END");
        }
    }
    steps << QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion);
    for (const QString& step : steps) {
        if (!query.exec(step)) {
            const HistoryError failed = errorOf(query.lastError());
            database.rollback();
            return failed;
        }
    }
    if (!database.commit())
        return errorOf(database.lastError());
    return std::nullopt;
}

std::variant<qint64, HistoryError> HistoryDatabase::insert(const HistoryEntry& entry)
{
    if (!m_open)
        return HistoryError{HistoryError::Kind::failed, QStringLiteral("not open"), {}};
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO entries (at, seconds, mode, trigger, application, text, corrections, "
                                 "outcome, model, language, audio) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(entry.when.toMSecsSinceEpoch());
    query.addBindValue(entry.seconds);
    query.addBindValue(entry.mode);
    query.addBindValue(entry.trigger);
    query.addBindValue(entry.application);
    query.addBindValue(entry.text);
    query.addBindValue(correctionsJson(entry.corrections));
    query.addBindValue(HistoryEntry::outcomeName(entry.outcome));
    query.addBindValue(entry.model);
    query.addBindValue(entry.language);
    query.addBindValue(entry.audioPath);
    if (!query.exec())
        return errorOf(query.lastError());
    return query.lastInsertId().toLongLong();
}

std::variant<QList<HistoryEntry>, HistoryError> HistoryDatabase::search(const QString& words, int limit)
{
    if (!m_open)
        return HistoryError{HistoryError::Kind::failed, QStringLiteral("not open"), {}};
    const QStringList terms = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (terms.isEmpty()) {
        query.prepare(QStringLiteral("SELECT %1 FROM entries ORDER BY id DESC LIMIT ?").arg(columns));
    } else if (m_fullText) {
        // The index hands its matches newest first and stops at the limit: a word in every entry
        // costs no more than a rare one.
        query.prepare(QStringLiteral("SELECT %1 FROM entries WHERE id IN (SELECT rowid FROM entries_text WHERE "
                                     "entries_text MATCH ? ORDER BY rowid DESC LIMIT ?) ORDER BY id DESC")
                          .arg(columns));
        query.addBindValue(fullTextQuery(terms));
    } else {
        QStringList conditions;
        for (qsizetype i = 0; i < terms.size(); ++i)
            conditions << QStringLiteral("text LIKE ? ESCAPE '\\'");
        query.prepare(QStringLiteral("SELECT %1 FROM entries WHERE %2 ORDER BY id DESC LIMIT ?")
                          .arg(columns, conditions.join(QStringLiteral(" AND "))));
        for (const QString& term : terms)
            query.addBindValue(likePattern(term));
    }
    query.addBindValue(limit);
    if (!query.exec())
        return errorOf(query.lastError());
    QList<HistoryEntry> entries;
    while (query.next())
        entries << entryAt(query);
    return entries;
}

std::variant<HistoryDatabase::Removed, HistoryError> HistoryDatabase::removeWhere(const QString& condition, const QVariantList& values)
{
    if (!m_open)
        return HistoryError{HistoryError::Kind::failed, QStringLiteral("not open"), {}};
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT audio FROM entries WHERE audio != '' AND ") + condition);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return errorOf(query.lastError());
    QStringList audio;
    while (query.next())
        audio << query.value(0).toString();
    query.prepare(QStringLiteral("DELETE FROM entries WHERE ") + condition);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return errorOf(query.lastError());
    return Removed{query.numRowsAffected(), audio};
}

std::variant<HistoryDatabase::Removed, HistoryError> HistoryDatabase::remove(qint64 id)
{
    return removeWhere(QStringLiteral("id = ?"), {id});
}

std::variant<HistoryDatabase::Removed, HistoryError> HistoryDatabase::clear()
{
    return removeWhere(QStringLiteral("1"), {});
}

std::variant<HistoryDatabase::Removed, HistoryError> HistoryDatabase::removeOlderThan(const QDateTime& cutoff)
{
    return removeWhere(QStringLiteral("at < ?"), {cutoff.toMSecsSinceEpoch()});
}

std::variant<qint64, HistoryError> HistoryDatabase::count()
{
    if (!m_open)
        return HistoryError{HistoryError::Kind::failed, QStringLiteral("not open"), {}};
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT count(*) FROM entries")) || !query.next())
        return errorOf(query.lastError());
    return query.value(0).toLongLong();
}

} // namespace velmora
