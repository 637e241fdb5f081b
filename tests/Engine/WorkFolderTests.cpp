#include "Platform/Linux/WorkFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace velmora::platform;
namespace test = velmora::test;

namespace {

// The user's private folder is velmora-<uid> in a temporary folder anyone may write, as /tmp is.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(QFile::encodeName(temporary.path()).constData(), 01777); }
    QString usual() const { return temporary.path() + QStringLiteral("/velmora-%1").arg(::getuid()); }
    static std::shared_ptr<WorkFolder> open()
    {
        auto made = WorkFolder::forThisCopy();
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<WorkFolder>>(made));
        return std::holds_alternative<std::shared_ptr<WorkFolder>>(made) ? std::get<std::shared_ptr<WorkFolder>>(made)
                                                                          : nullptr;
    }
    // Where a file made through the held folder really is.
    static QString realFolderOf(const QString& path)
    {
        return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    }
    static struct stat statOf(const QString& path)
    {
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info;
    }
    static int runAs(uid_t uid, const QString& script)
    {
        return test::runProcess("setpriv", {"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid),
                                            "--clear-groups", "/bin/sh", "-c", script})
            .exitCode;
    }

    // In /tmp itself, so that another user can reach it.
    QTemporaryDir temporary{QStringLiteral("/tmp/velmora-work-XXXXXX")};
    QTemporaryDir outside;
    test::ScopedEnvironment temporaryFolder{"TMPDIR", temporary.path().toLocal8Bit()};
    test::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", std::nullopt};
};

// The folder's name at the moment of a recording, whatever became of it since the copy
// started: the recording lands in a folder of this user's alone, and nothing is written
// to, through or beside what another put there.
TEST_F(WorkFolderTest, ARecordingLandsOnlyInAFolderThatIsOurs)
{
    const QString sentinel = outside.path() + "/sentinel";
    enum class Made { ours, relocated };
    struct Case {
        const char* name;
        std::function<void(const QString& usual)> meanwhile;
        Made expected;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"intact", [](const QString&) {}, Made::ours},
        {"removed by a cleaner", [](const QString& usual) { QDir(usual).removeRecursively(); }, Made::ours},
        {"made again by another user, open to all",
         [this](const QString& usual) {
             QDir(usual).removeRecursively();
             ASSERT_EQ(runAs(4242, "mkdir -m 0777 '" + usual + "'"), 0);
         },
         Made::relocated, true},
        {"replaced by a link",
         [&](const QString& usual) {
             QDir(usual).removeRecursively();
             ASSERT_TRUE(QFile::link(outside.path(), usual));
         },
         Made::relocated},
        {"opened to others (0755)", [](const QString& usual) { ::chmod(QFile::encodeName(usual).constData(), 0755); },
         Made::ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::getuid() != 0) {
            // Acting as another user needs root.
            continue;
        }
        test::writeFile(sentinel, "untouched");
        auto folder = open();
        ASSERT_TRUE(folder);
        ASSERT_TRUE(std::holds_alternative<QString>(folder->create("velmora-first.wav")));
        c.meanwhile(usual());

        const auto made = folder->create("velmora-next.wav");
        ASSERT_TRUE(std::holds_alternative<QString>(made)) << std::get<SystemError>(made).description().toStdString();
        const QString path = std::get<QString>(made);
        QFile recording(path);
        ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
        recording.write("RIFF");
        recording.close();
        const QString real = realFolderOf(path);
        const struct stat info = statOf(real);
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(statOf(QFileInfo(real).absolutePath()).st_uid, ::getuid()) << "in a folder of ours";
        EXPECT_EQ(statOf(real + "/velmora-next.wav").st_mode & 0777, 0600u);
        if (c.expected == Made::relocated)
            EXPECT_FALSE(real.startsWith(usual() + "/")) << real.toStdString();
        EXPECT_EQ(test::readFile(sentinel), "untouched");
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"sentinel"});

        // Never over what is there already, nor through a link put at the name.
        EXPECT_FALSE(std::holds_alternative<QString>(folder->create("velmora-next.wav")));
        ASSERT_TRUE(QFile::link(sentinel, real + "/velmora-link.wav"));
        EXPECT_FALSE(std::holds_alternative<QString>(folder->create("velmora-link.wav")));
        EXPECT_EQ(test::readFile(sentinel), "untouched");

        folder.reset();
        EXPECT_FALSE(QFileInfo::exists(real)) << "a copy's folder goes with it";
        QFile::remove(usual());
        runAs(0, "rm -rf '" + usual() + "'");
        for (const QString& fresh : QDir(temporary.path()).entryList({"velmora-*"}, QDir::Dirs))
            QDir(temporary.path() + "/" + fresh).removeRecursively();
    }
}

// Two copies of the same user side by side (two sessions, or copies allowed to run together):
// a launch removes only folders whose copy has ended, never a running copy's recording.
TEST_F(WorkFolderTest, ALaunchLeavesRunningCopiesAloneAndRemovesWhatEndedCopiesLeft)
{
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    const QString a = std::get<QString>(first->create("velmora-a.wav"));
    const QString b = std::get<QString>(second->create("velmora-b.wav"));
    test::writeFile(a, "A");
    test::writeFile(b, "B");
    EXPECT_NE(realFolderOf(a), realFolderOf(b));

    // A copy killed mid-dictation left its folder; nobody holds its lock.
    const QString ended = usual() + "/copy-ended";
    QDir().mkpath(ended);
    test::writeFile(ended + "/velmora-c.wav", "C");

    auto third = open();
    ASSERT_TRUE(third);
    EXPECT_EQ(test::readFile(a), "A");
    EXPECT_EQ(test::readFile(b), "B");
    EXPECT_FALSE(QFileInfo::exists(ended));

    const QString secondsFolder = realFolderOf(b);
    second.reset();
    EXPECT_FALSE(QFileInfo::exists(secondsFolder));
    EXPECT_EQ(test::readFile(a), "A") << "one copy's end is not another's";
}

// A folder given by its path is held the same way, and refused unless it is ours alone.
TEST_F(WorkFolderTest, AGivenFolderMustBeOursAlone)
{
    const QString given = outside.path() + "/given";
    QDir().mkpath(given);
    ::chmod(QFile::encodeName(given).constData(), 0755);
    EXPECT_EQ(WorkFolder::at(given), nullptr);
    ::chmod(QFile::encodeName(given).constData(), 0700);
    auto folder = WorkFolder::at(given);
    ASSERT_TRUE(folder);
    const QString held = outside.path() + "/held";
    ASSERT_EQ(::rename(QFile::encodeName(given).constData(), QFile::encodeName(held).constData()), 0);
    QDir().mkpath(given);
    const auto made = folder->create("velmora-x.wav");
    ASSERT_TRUE(std::holds_alternative<QString>(made));
    EXPECT_TRUE(QFileInfo::exists(held + "/velmora-x.wav")) << "made where the folder went, not at its old name";
    EXPECT_TRUE(QDir(given).isEmpty());
    EXPECT_EQ(WorkFolder::at(QString()), nullptr);
    EXPECT_EQ(WorkFolder::at(outside.path() + "/missing"), nullptr);
}

} // namespace
