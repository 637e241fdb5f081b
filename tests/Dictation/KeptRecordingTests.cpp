// Recordings whose text is not in yet: their notes, the folder as a later launch
// finds it, and the keeper's discard and expiry, on real files.
#include "Dictation/KeptRecording.h"
#include "Dictation/KeptRecordingFolder.h"
#include "Dictation/RecordingKeeper.h"

#include "Platform/Linux/SoundFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace velmora;

namespace {

const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0));

// `seconds` of a quiet tone, as the recorder writes them.
void writeRecording(const QString& path, double seconds)
{
    std::vector<short> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short((i % 40) * 100);
    ASSERT_TRUE(platform::SoundFile::writeSpeech(path, samples.data(), samples.size()));
}

// Its header as a killed writer leaves it: the sizes of an empty file, the samples after it.
void forgetLength(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const char zero[4] = {};
    file.seek(4);
    file.write("\x24\0\0\0", 4);
    file.seek(40);
    file.write(zero, 4);
}

void backdate(const QString& path, const QDateTime& when)
{
    const utimbuf times{time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

void writeNote(const KeptRecording& kept)
{
    test::writeFile(kept.notePath(), QJsonDocument(kept.toJson()).toJson());
}

} // namespace

TEST(KeptRecording, TheOfferSaysWhenAndHowLong)
{
    const QDate today(2026, 12, 16);
    const struct {
        QDateTime recordedAt;
        double seconds;
        const char* offer;
    } cases[] = {
        {QDateTime(today, QTime(10, 42)), 133, "A dictation from 10:42 (2 min 13 s) was not transcribed."},
        {QDateTime(today, QTime(9, 5)), 45.4, "A dictation from 09:05 (45 s) was not transcribed."},
        {QDateTime(today, QTime(9, 5)), 120, "A dictation from 09:05 (2 min) was not transcribed."},
        {QDateTime(today, QTime(23, 59)), 3900, "A dictation from 23:59 (1 h 5 min) was not transcribed."},
        {QDateTime(today.addDays(-2), QTime(18, 30)), 59.6, "A dictation from 14 Dec 18:30 (1 min) was not transcribed."},
    };
    for (const auto& c : cases) {
        KeptRecording kept;
        kept.recordedAt = c.recordedAt;
        kept.seconds = c.seconds;
        EXPECT_EQ(kept.offer(today), QString::fromUtf8(c.offer));
    }
    KeptRecording late;
    late.seconds = 133;
    late.heardThrough = 100 * 16000;
    EXPECT_EQ(late.missing(), "The first 1 min 40 s is in the transcript; 33 s was not transcribed.");
    EXPECT_EQ(late.actionTitle(), "Transcribe");
    late.reason = KeptRecording::Reason::failed;
    EXPECT_EQ(late.actionTitle(), "Try Again");
}

TEST(KeptRecording, ANoteReadsBackAndAStrangeOneIsNotOurs)
{
    KeptRecording kept;
    kept.audioPath = "/r/velmora-A.wav";
    kept.recordedAt = noon;
    kept.seconds = 61.5;
    kept.reason = KeptRecording::Reason::failed;
    kept.failure = "whisper-cli stopped (signal 9).";
    kept.heardText = "Part one.";
    kept.heardThrough = 480000;
    kept.heardDelivered = true;
    kept.language = "de";
    kept.keptAt = noon.addSecs(90);
    EXPECT_EQ(KeptRecording::fromJson(kept.toJson(), kept.audioPath), kept);
    EXPECT_EQ(kept.notePath(), "/r/velmora-A.json");

    const struct {
        const char* name;
        const char* note;
    } strange[] = {
        {"no reason", R"({"recordedAt":"2026-12-16T12:00:00.000Z"})"},
        {"a reason of someone else's", R"({"recordedAt":"2026-12-16T12:00:00.000Z","reason":"lost"})"},
        {"no time", R"({"reason":"failed"})"},
        {"a time that is not one", R"({"recordedAt":"yesterday","reason":"failed"})"},
    };
    for (const auto& c : strange)
        EXPECT_FALSE(KeptRecording::fromJson(QJsonDocument::fromJson(c.note).object(), "/r/velmora-B.wav")) << c.name;
}

// What a later launch finds in the folder, and what it does with each.
TEST(KeptRecordingFolder, ALaunchFindsWhatEarlierRunsLeftAndClearsTheRest)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto at = [&](const char* name) { return folder + "/" + name; };
    const QDateTime now = QDateTime::currentDateTime();

    // Killed while it recorded: no note, and a header that never heard of its samples.
    writeRecording(at("velmora-crash.wav"), 3);
    forgetLength(at("velmora-crash.wav"));
    backdate(at("velmora-crash.wav"), now.addSecs(-60));
    // Failed yesterday, with the parts it heard.
    writeRecording(at("velmora-failed.wav"), 20);
    backdate(at("velmora-failed.wav"), now.addDays(-1));
    KeptRecording failed;
    failed.audioPath = at("velmora-failed.wav");
    failed.recordedAt = now.addDays(-1);
    failed.reason = KeptRecording::Reason::failed;
    failed.failure = "The speech model could not be loaded.";
    failed.heardText = "Part one.";
    failed.heardThrough = 12 * 16000;
    failed.keptAt = now.addDays(-1);
    writeNote(failed);
    // Noted while its parts ran, then the computer lost power: kept from now on.
    writeRecording(at("velmora-progress.wav"), 30);
    backdate(at("velmora-progress.wav"), now.addDays(-30));
    KeptRecording progress = failed;
    progress.audioPath = at("velmora-progress.wav");
    progress.reason = KeptRecording::Reason::interrupted;
    progress.failure.clear();
    progress.recordedAt = now.addDays(-30);
    progress.keptAt = QDateTime();
    progress.heardThrough = 40 * 16000; // more than the file holds: the file wins
    writeNote(progress);
    // Past its week.
    writeRecording(at("velmora-old.wav"), 2);
    backdate(at("velmora-old.wav"), now.addDays(-9));
    KeptRecording old = failed;
    old.audioPath = at("velmora-old.wav");
    old.keptAt = now.addDays(-8);
    writeNote(old);
    // Nothing recorded, not a recording, a note alone.
    writeRecording(at("velmora-empty.wav"), 0);
    backdate(at("velmora-empty.wav"), now.addSecs(-5));
    test::writeFile(at("velmora-junk.wav"), QByteArray(5000, 'x'));
    backdate(at("velmora-junk.wav"), now.addSecs(-5));
    test::writeFile(at("velmora-alone.json"), "{}");
    // Being recorded by this run.
    writeRecording(at("velmora-now.wav"), 1);
    backdate(at("velmora-now.wav"), now.addSecs(5));

    const KeptRecordingFolder keptFolder([&] { return folder; });
    const auto scan = keptFolder.scan(now);

    ASSERT_EQ(scan.kept.size(), 3);
    const KeptRecording& lost = scan.kept[0]; // oldest first
    EXPECT_EQ(lost.audioPath, at("velmora-progress.wav"));
    EXPECT_EQ(lost.keptAt, now) << "a week from when it was found";
    EXPECT_EQ(lost.heardText, "Part one.");
    EXPECT_EQ(lost.heardThrough, 30 * 16000);
    EXPECT_EQ(scan.kept[1].audioPath, at("velmora-failed.wav"));
    EXPECT_EQ(scan.kept[1].failure, failed.failure);
    EXPECT_DOUBLE_EQ(scan.kept[1].seconds, 20);
    const KeptRecording& crash = scan.kept[2];
    EXPECT_EQ(crash.audioPath, at("velmora-crash.wav"));
    EXPECT_EQ(crash.reason, KeptRecording::Reason::interrupted);
    EXPECT_DOUBLE_EQ(crash.seconds, 3) << "its length from the file, its header repaired";
    const auto decoded = platform::SoundFile::decode(at("velmora-crash.wav"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->samples.size(), 3u * 16000);
    EXPECT_TRUE(QFileInfo::exists(crash.notePath())) << "noted, so its week counts from now";

    for (const char* gone : {"velmora-old.wav", "velmora-old.json", "velmora-empty.wav", "velmora-junk.wav",
                             "velmora-alone.json"})
        EXPECT_FALSE(QFileInfo::exists(at(gone))) << gone;
    EXPECT_EQ(scan.removed.size(), 4) << scan.removed.join("; ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(at("velmora-now.wav")));
    EXPECT_FALSE(QFileInfo::exists(at("velmora-now.json"))) << "a recording of this run is left alone";
}

TEST(RecordingKeeper, DiscardAndTheEndOfTheWeekRemoveTheFiles)
{
    QTemporaryDir dir;
    QDateTime now = noon;
    RecordingKeeper keeper(RecordingKeeper::on(std::make_shared<KeptRecordingFolder>([&] { return dir.path(); })),
                           [&] { return now; });
    QSignalSpy changed(&keeper, &RecordingKeeper::keptChanged);
    QStringList audio;
    for (const char* name : {"velmora-a.wav", "velmora-b.wav", "velmora-c.wav"}) {
        audio << dir.path() + "/" + name;
        writeRecording(audio.back(), 1);
        KeptRecording kept;
        kept.audioPath = audio.back();
        kept.recordedAt = now;
        kept.reason = KeptRecording::Reason::failed;
        keeper.keep(kept);
        now = now.addDays(1);
    }
    ASSERT_EQ(keeper.kept().size(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(KeptRecording::notePathOf(audio[2])); }));

    keeper.discard(audio[1]);
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(audio[1]); }));
    EXPECT_FALSE(QFileInfo::exists(KeptRecording::notePathOf(audio[1])));

    now = noon.addDays(KeptRecording::daysKept); // a week after the first was kept
    keeper.removeExpired();
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(audio[0]); }));
    ASSERT_EQ(keeper.kept().size(), 1);
    EXPECT_EQ(keeper.kept()[0].audioPath, audio[2]);
    EXPECT_TRUE(QFileInfo::exists(audio[2]));
    now = now.addDays(2);
    keeper.removeExpired();
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(audio[2]); }));
    EXPECT_TRUE(keeper.kept().isEmpty());
    EXPECT_EQ(changed.count(), 6);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
