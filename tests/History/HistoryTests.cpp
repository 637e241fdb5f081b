// The dictation history on real SQLite files: what it keeps across a restart, its
// search, its retention, and every kind of bad file a user's disk can hold.
#include "History/DictationHistory.h"
#include "History/HistoryDatabase.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Preferences/AppPreferences.h"
#include "Preferences/PreferenceKeys.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
namespace Keys = PreferenceKeys;

namespace {

const QDateTime morning(QDate(2026, 12, 16), QTime(9, 0));

HistoryEntry entry(const QString& text, const QDateTime& when = morning)
{
    HistoryEntry made;
    made.when = when;
    made.seconds = 12.5;
    made.mode = "batch";
    made.trigger = "globalHotKey";
    made.application = "Gedit";
    made.text = text;
    made.corrections = {{"cube and eighties", "Kubernetes"}};
    made.outcome = HistoryEntry::Outcome::inserted;
    made.model = "ggml-large-v3-turbo-q5_0.bin";
    made.language = "en";
    return made;
}

// A small file system of its own (a tmpfs), for a full disk or a read-only one; none where
// this user may not mount.
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    SmallDisk(const char* options)
    {
        mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path() const { return dir.path(); }
};

template <typename T>
T ok(std::variant<T, HistoryError> result)
{
    if (const auto* error = std::get_if<HistoryError>(&result)) {
        ADD_FAILURE() << error->description().toStdString() << " (" << error->detail.toStdString() << ")";
        return T();
    }
    return std::get<T>(std::move(result));
}

QStringList texts(const QList<HistoryEntry>& entries)
{
    QStringList list;
    for (const HistoryEntry& e : entries)
        list << e.text;
    return list;
}

} // namespace

TEST(HistoryDatabase, KeepsEveryFieldAcrossARestartInAPrivateFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Velmora/history.sqlite3";
    const HistoryEntry first = entry("We use Kubernetes daily.");
    {
        HistoryDatabase database(path);
        ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(database.open()));
        ok(database.insert(first));
        ok(database.insert(entry("Second thought.", morning.addSecs(60))));
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only its user may read what was said";
    HistoryDatabase again(path);
    ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(again.open()));
    const auto entries = ok(again.search({}, 10));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].text, "Second thought.") << "newest first";
    HistoryEntry read = entries[1];
    EXPECT_GT(read.id, 0);
    read.id = 0;
    EXPECT_EQ(read, first);
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
    raw.setDatabaseName(path);
    ASSERT_TRUE(raw.open());
    QSqlQuery query(raw);
    ASSERT_TRUE(query.exec("PRAGMA journal_mode") && query.next());
    EXPECT_EQ(query.value(0).toString(), "wal");
    ASSERT_TRUE(query.exec("PRAGMA user_version") && query.next());
    EXPECT_EQ(query.value(0).toInt(), HistoryDatabase::schemaVersion);
    query = QSqlQuery();
    raw.close();
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("raw");
}

TEST(HistoryDatabase, SearchFindsAWordAmongThousandsAndTakesAnyInputAsText)
{
    QTemporaryDir dir;
    HistoryDatabase database(dir.path() + "/history.sqlite3");
    ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(database.open()));
    EXPECT_TRUE(database.hasFullTextSearch()) << "Debian's SQLite has FTS5";
    const QStringList filler{"the quarterly report is due on friday", "book the train tickets for march",
                             "ask the landlord about the heating"};
    for (int i = 0; i < 3000; ++i)
        ok(database.insert(entry(filler[i % filler.size()] + QString(" number %1").arg(i), morning.addSecs(i))));
    ok(database.insert(entry("an older permit note", morning.addSecs(-10))));
    ok(database.insert(entry("Renew the Zürich parking permit, 100% sure \"soon\"", morning.addSecs(5000))));
    const struct {
        const char* words;
        QStringList found;
    } cases[] = {
        {"zürich", {"Renew the Zürich parking permit, 100% sure \"soon\""}},
        {"PERMIT", {"Renew the Zürich parking permit, 100% sure \"soon\"", "an older permit note"}},
        {"perm", {"Renew the Zürich parking permit, 100% sure \"soon\"", "an older permit note"}},
        {"parking permit", {"Renew the Zürich parking permit, 100% sure \"soon\""}},
        {"permit landlord", {}},
        {"\"soon", {"Renew the Zürich parking permit, 100% sure \"soon\""}},
        {"100% sure", {"Renew the Zürich parking permit, 100% sure \"soon\""}},
        {"* OR NEAR(", {}},
        {"number 2999", {"ask the landlord about the heating number 2999"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(ok(database.search(QString::fromUtf8(c.words), 50))), c.found) << c.words;
    EXPECT_EQ(ok(database.search("the", 20)).size(), 20) << "a common word stops at the limit";
}

TEST(HistoryDatabase, RemovalRetentionAndClearTakeTheKeptRecordingsWithThem)
{
    QTemporaryDir dir;
    HistoryDatabase database(dir.path() + "/history.sqlite3");
    ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(database.open()));
    HistoryEntry old = entry("old", morning.addDays(-40));
    old.audioPath = dir.path() + "/old.wav";
    HistoryEntry week = entry("last week", morning.addDays(-7));
    HistoryEntry today = entry("today");
    today.audioPath = dir.path() + "/today.wav";
    ok(database.insert(old));
    ok(database.insert(week));
    const qint64 todayId = ok(database.insert(today));
    EXPECT_EQ(ok(database.removeOlderThan(morning.addDays(-30))).recordings, QStringList{old.audioPath});
    EXPECT_EQ(texts(ok(database.search({}, 10))), (QStringList{"today", "last week"}));
    EXPECT_TRUE(ok(database.search("old", 10)).isEmpty()) << "gone from the search too";
    EXPECT_EQ(ok(database.remove(todayId)).recordings, QStringList{today.audioPath});
    const auto cleared = ok(database.clear());
    EXPECT_EQ(cleared.entries, 1);
    EXPECT_EQ(cleared.recordings, QStringList());
    EXPECT_EQ(ok(database.count()), 0);
}

// A history file the user's disk may hold: the dictation is never refused for it; a damaged
// one is moved aside with its name and a new one started.
TEST(HistoryDatabase, EachBadFileIsMovedAsideOrWaitedFor)
{
    const struct {
        const char* name;
        std::function<void(const QString& path)> make;
        std::optional<HistoryError::Kind> movedAside;
    } cases[] = {
        {"garbage", [](const QString& path) { test::writeFile(path, QByteArray(8192, '\x5a'), 0600); },
         HistoryError::Kind::damaged},
        {"truncated",
         [](const QString& path) {
             {
                 HistoryDatabase full(path);
                 (void)full.open();
                 for (int i = 0; i < 400; ++i)
                     (void)full.insert(entry(QString("entry %1 ").arg(i).repeated(20)));
             }
             QFile::remove(path + "-wal");
             QFile file(path);
             ASSERT_TRUE(file.resize(file.size() / 3));
         },
         HistoryError::Kind::damaged},
        {"from a newer Velmora",
         [](const QString& path) {
             {
                 HistoryDatabase made(path);
                 (void)made.open();
                 (void)made.insert(entry("kept for the newer one"));
             }
             QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "newer");
             raw.setDatabaseName(path);
             ASSERT_TRUE(raw.open());
             QSqlQuery(raw).exec("PRAGMA user_version = 99");
             raw.close();
             raw = QSqlDatabase();
             QSqlDatabase::removeDatabase("newer");
         },
         HistoryError::Kind::newerSchema},
        {"empty", [](const QString& path) { test::writeFile(path, {}, 0600); }, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/history.sqlite3";
        c.make(path);
        const QByteArray before = test::readFile(path);
        HistoryDatabase database(path);
        const auto opened = database.open();
        ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(opened)) << c.name;
        const auto moved = std::get<HistoryDatabase::Opened>(opened).movedAside;
        ASSERT_EQ(moved ? std::optional(moved->kind) : std::nullopt, c.movedAside) << c.name;
        if (moved) {
            EXPECT_TRUE(moved->movedTo.startsWith(path + ".damaged-")) << c.name;
            EXPECT_EQ(test::readFile(moved->movedTo), before) << c.name << ": kept as it was";
            EXPECT_TRUE(moved->description().contains(moved->movedTo)) << c.name;
        }
        EXPECT_GT(ok(database.insert(entry("Still kept."))), 0) << c.name;
        EXPECT_EQ(texts(ok(database.search({}, 10))), QStringList{"Still kept."}) << c.name;
    }
}

// Damage SQLite notices only on a later write (the file was open when it broke).
TEST(HistoryDatabase, DamageFoundWhileOpenStartsANewFileAndKeepsTheOld)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.sqlite3";
    HistoryDatabase database(path);
    ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(database.open()));
    ok(database.insert(entry("Before the damage.")));
    const auto again = database.startAnew({HistoryError::Kind::damaged, "database disk image is malformed", {}});
    ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(again));
    const auto moved = std::get<HistoryDatabase::Opened>(again).movedAside;
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->kind, HistoryError::Kind::damaged);
    EXPECT_TRUE(QFileInfo::exists(moved->movedTo));
    ok(database.insert(entry("After it.")));
    EXPECT_EQ(texts(ok(database.search({}, 10))), QStringList{"After it."});
    HistoryDatabase old(moved->movedTo);
    ASSERT_TRUE(std::holds_alternative<HistoryDatabase::Opened>(old.open()));
    EXPECT_EQ(texts(ok(old.search({}, 10))), QStringList{"Before the damage."}) << "nothing of it is lost";
}

TEST(HistoryDatabase, ALockedFileOrAnUnwritableFolderIsAPassingTrouble)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.sqlite3";
    {
        HistoryDatabase made(path);
        (void)made.open();
    }
    // Another program holds the file.
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
    other.setDatabaseName(path);
    ASSERT_TRUE(other.open());
    QSqlQuery hold(other);
    ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE"));
    {
        HistoryDatabase database(path);
        auto opened = database.open();
        std::variant<qint64, HistoryError> written = HistoryError{};
        if (std::holds_alternative<HistoryDatabase::Opened>(opened))
            written = database.insert(entry("waits"));
        else
            written = std::get<HistoryError>(opened);
        ASSERT_TRUE(std::holds_alternative<HistoryError>(written));
        EXPECT_EQ(std::get<HistoryError>(written).kind, HistoryError::Kind::busy);
        EXPECT_TRUE(std::get<HistoryError>(written).isPassing());
        EXPECT_TRUE(QFileInfo::exists(path)) << "a busy file is not moved aside";
    }
    hold.exec("ROLLBACK");
    hold = QSqlQuery();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other");

    // A folder the user cannot write: one of their own without write permission, or, for root,
    // a read-only file system.
    QString locked = dir.path() + "/locked";
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    SmallDisk readOnly("ro,size=64k");
    if (::access(QFile::encodeName(locked).constData(), W_OK) == 0) {
        if (!readOnly.mounted)
            GTEST_SKIP() << "neither an unwritable folder nor a read-only file system can be made here";
        locked = readOnly.path();
    }
    HistoryDatabase database(locked + "/history.sqlite3");
    const auto opened = database.open();
    ASSERT_TRUE(std::holds_alternative<HistoryError>(opened));
    EXPECT_EQ(std::get<HistoryError>(opened).kind, HistoryError::Kind::unwritable);
    EXPECT_TRUE(std::get<HistoryError>(opened).isPassing());
}

namespace {

struct HistoryRig {
    QTemporaryDir dir;
    platform::MemoryPreferencesStore store;
    AppPreferences preferences{store};
    QDateTime now = morning;
    std::unique_ptr<DictationHistory> history;
    void make(const QString& path)
    {
        history = std::make_unique<DictationHistory>(
            preferences, DictationHistory::Options{path, dir.path() + "/history-recordings", [this] { return now; },
                                                   std::chrono::milliseconds(100)});
        history->open();
    }
    QStringList found(const QString& words = {})
    {
        QStringList list;
        bool done = false;
        QObject context;
        history->search(words, 100, &context, [&](const QList<HistoryEntry>& entries) {
            list = texts(entries);
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        return list;
    }
};

} // namespace

// A full disk or a file another program holds: the entry waits in order, the user hears of it
// once, and it is written as soon as it can be.
TEST(DictationHistory, AnEntryWaitsThroughAFullDiskOrABusyFileAndIsWrittenOnceItCanBe)
{
    SmallDisk disk("size=256k");
    QTemporaryDir busyDir;
    std::optional<QSqlQuery> holder;
    const struct {
        const char* name;
        std::function<QString(HistoryRig&)> block; // returns the file, made unwritable for now
        std::function<void()> unblock;
        HistoryError::Kind kind;
    } cases[] = {
        {"a full disk",
         [&](HistoryRig&) {
             const QString path = disk.path() + "/history.sqlite3";
             QFile filler(disk.path() + "/filler");
             EXPECT_TRUE(filler.open(QIODevice::WriteOnly));
             const QByteArray block(4096, 'x');
             while (filler.write(block) == block.size() && filler.flush()) {
             }
             return path;
         },
         [&] { QFile::remove(disk.path() + "/filler"); }, HistoryError::Kind::full},
        {"another program holding the file",
         [&](HistoryRig&) {
             const QString path = busyDir.path() + "/history.sqlite3";
             {
                 HistoryDatabase made(path);
                 (void)made.open();
             }
             QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "holder");
             other.setDatabaseName(path);
             EXPECT_TRUE(other.open());
             holder.emplace(other);
             EXPECT_TRUE(holder->exec("BEGIN EXCLUSIVE"));
             return path;
         },
         [&] {
             holder->exec("ROLLBACK");
             holder.reset();
             QSqlDatabase::database("holder", false).close();
             QSqlDatabase::removeDatabase("holder");
         },
         HistoryError::Kind::busy},
    };
    for (const auto& c : cases) {
        if (c.kind == HistoryError::Kind::full && !disk.mounted) {
            // Mounting takes root; a user's own run shows the busy file only.
            std::printf("[  SKIPPED ] %s: no small file system can be mounted here\n", c.name);
            continue;
        }
        HistoryRig rig;
        const QString path = c.block(rig);
        rig.make(path);
        QSignalSpy problems(rig.history.get(), &DictationHistory::problem);
        int stored = 0;
        rig.history->record(entry("First, while it cannot be written."), [&](bool kept) { stored += kept; });
        rig.history->record(entry("Second, after it.", morning.addSecs(1)), [&](bool kept) { stored += kept; });
        ASSERT_TRUE(test::waitUntil([&] { return problems.count() >= 1; })) << c.name;
        QTest::qWait(c.kind == HistoryError::Kind::busy ? 2500 : 400); // a few tries (a busy file is waited for 2 s each)
        EXPECT_EQ(stored, 0) << c.name;
        EXPECT_EQ(rig.history->waiting(), 2) << c.name << ": held in order, not lost";
        EXPECT_EQ(problems.count(), 1) << c.name << ": told once";
        EXPECT_EQ(problems.at(0).at(0).toString(), (HistoryError{c.kind, {}, {}}.description())) << c.name;
        c.unblock();
        ASSERT_TRUE(test::waitUntil([&] { return stored == 2; })) << c.name;
        EXPECT_EQ(rig.found(), (QStringList{"Second, after it.", "First, while it cannot be written."})) << c.name;
    }
}

// A quit right after dictations, the file not yet opened: every entry is written before the
// quit and only then do the recordings it frees go; one whose entry cannot be written stays.
TEST(DictationHistory, AQuitWritesWhatWaitsAndFreesOnlyTheRecordingsOfStoredEntries)
{
    const struct {
        const char* name;
        bool writable;
    } cases[] = {{"a writable file", true}, {"a folder that cannot be made", false}};
    for (const auto& c : cases) {
        HistoryRig rig;
        // A file where the folder should be stops root as well as a user.
        const QString folder = rig.dir.path() + "/data";
        if (c.writable)
            ASSERT_TRUE(QDir().mkpath(folder));
        else
            test::writeFile(folder, "not a folder");
        QStringList recordings;
        for (const char* name : {"/velmora-one.wav", "/velmora-two.wav", "/velmora-three.wav"}) {
            recordings << rig.dir.path() + name;
            test::writeFile(recordings.back(), "RIFF");
        }
        rig.make(folder + "/history.sqlite3");
        rig.history->record(entry("One."), {}, recordings[0]);
        rig.history->record(entry("Two.", morning.addSecs(1)), {}, recordings[1]);
        rig.history->record(entry("Three.", morning.addSecs(2)), {}, recordings[2]);
        rig.history.reset();
        for (const QString& recording : recordings)
            EXPECT_EQ(QFileInfo::exists(recording), !c.writable) << c.name << ": " << recording.toStdString();
        if (!c.writable) {
            QFile::remove(folder);
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        rig.make(folder + "/history.sqlite3");
        const QStringList stored = c.writable ? QStringList{"Three.", "Two.", "One."} : QStringList();
        EXPECT_EQ(rig.found(), stored) << c.name;
    }
}

TEST(DictationHistory, OffPausedOrAnExcludedApplicationKeepsNothing)
{
    HistoryRig rig;
    rig.make(rig.dir.path() + "/history.sqlite3");
    const struct {
        const char* name;
        std::function<void(HistoryRig&)> set;
        const char* application;
        const char* windowClass;
        bool kept;
    } cases[] = {
        {"on", [](HistoryRig&) {}, "Gedit", "gedit", true},
        {"a password manager, by its name", [](HistoryRig&) {}, "KeePassXC", "", false},
        {"a password manager, by its window class", [](HistoryRig&) {}, "", "keepassxc", false},
        {"an application the user added",
         [](HistoryRig& r) { r.preferences.setHistoryExcludedApplications({"Signal", " "}); }, "signal", "", false},
        {"the list the user changed no longer holds the default", [](HistoryRig&) {}, "KeePassXC", "", true},
        {"paused", [](HistoryRig& r) { r.history->setPaused(true); }, "Gedit", "", false},
        {"resumed", [](HistoryRig& r) { r.history->setPaused(false); }, "Gedit", "", true},
        {"switched off", [](HistoryRig& r) { r.preferences.setKeepHistory(false); }, "Gedit", "", false},
    };
    for (const auto& c : cases) {
        c.set(rig);
        EXPECT_EQ(rig.history->keeps(c.application, c.windowClass), c.kept) << c.name;
    }
}

TEST(DictationHistory, RetentionRemovesOldEntriesAndTheirRecordings)
{
    HistoryRig rig;
    rig.make(rig.dir.path() + "/history.sqlite3");
    const QString audio = rig.dir.path() + "/velmora-old.wav";
    test::writeFile(audio, "RIFF");
    HistoryEntry old = entry("From last month.", morning.addDays(-31));
    old.audioPath = audio;
    int stored = 0;
    rig.history->record(old, [&](bool kept) { stored += kept; });
    rig.history->record(entry("From this week.", morning.addDays(-6)), [&](bool kept) { stored += kept; });
    ASSERT_TRUE(test::waitUntil([&] { return stored == 2; }));
    EXPECT_FALSE(QFileInfo::exists(audio)) << "its recording went beside the history";
    const QString kept = rig.dir.path() + "/history-recordings/velmora-old.wav";
    EXPECT_TRUE(QFileInfo::exists(kept));

    const struct {
        int days;
        QStringList left;
    } steps[] = {{0, {"From this week.", "From last month."}},
                 {365, {"From this week.", "From last month."}},
                 {30, {"From this week."}},
                 {7, {"From this week."}},
                 {1, {}}};
    for (const auto& step : steps) {
        rig.preferences.setHistoryRetentionDays(step.days);
        rig.history->applyRetention();
        EXPECT_EQ(rig.found(), step.left) << step.days << " days";
    }
    EXPECT_FALSE(QFileInfo::exists(kept)) << "the recording goes with its entry";
}
