// The models offered beside the default one: pinned as whisper.cpp's table gives them,
// downloaded from the loopback server, verified, refused when wrong, and removed again.
#include "Engine/ModelSpeedEstimate.h"
#include "Model/HttpWhisperModelTransport.h"
#include "Model/ModelCatalogue.h"
#include "Model/ModelCatalogueDownloads.h"

#include "ModelTestServer.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

TEST(ModelCatalogue, EachModelIsPinnedAndNamedOnce)
{
    const auto& models = ModelCatalogue::models();
    ASSERT_FALSE(models.isEmpty());
    EXPECT_EQ(models.last().pinned, PinnedWhisperModel::largeV3TurboQ5()) << "the default comes last, as it is";
    QStringList files;
    for (const CatalogueModel& model : models) {
        SCOPED_TRACE(model.name.toStdString());
        files << model.pinned.fileName;
        EXPECT_EQ(model.pinned.fileName, "ggml-" + model.name + ".bin");
        EXPECT_TRUE(QRegularExpression("^([0-9a-f]{40}|[0-9a-f]{64})$").match(model.pinned.checksum()).hasMatch());
        EXPECT_GT(model.pinned.expectedByteCount(), 100 * 1024 * 1024);
        EXPECT_EQ(model.pinned.url.adjusted(QUrl::RemoveFilename), PinnedWhisperModel::largeV3TurboQ5().url.adjusted(QUrl::RemoveFilename))
            << "one host, one revision";
        EXPECT_TRUE(model.pinned.url.toString().endsWith(model.pinned.fileName));
        EXPECT_EQ(model.englishOnly, model.name.endsWith(".en"));
        EXPECT_GT(model.encoderSeconds, 0);
        EXPECT_EQ(ModelCatalogue::withFileName(model.pinned.fileName), model);
    }
    files.removeDuplicates();
    EXPECT_EQ(files.size(), models.size());
}

// Measured where the model has run; else estimated from the model that ran last and what the two cost.
TEST(ModelSpeedEstimate, MeasuredOrEstimatedFromTheLastModelRun)
{
    const CatalogueModel small = *ModelCatalogue::withFileName("ggml-small.bin");
    const CatalogueModel turbo = *ModelCatalogue::withFileName("ggml-large-v3-turbo-q5_0.bin");
    const QDateTime when = QDateTime::currentDateTimeUtc();
    const RunFigures turboRun{turbo.pinned.fileName, 10, 40, "auto", "en", when};
    const RunFigures smallRun{small.pinned.fileName, 10, 2, "auto", "en", when};
    const RunFigures ownFile{"ggml-my-own.bin", 10, 1, "auto", "en", when};
    const struct {
        const char* name;
        QList<RunFigures> runs;
        std::optional<ModelSpeedEstimate> small;
    } cases[] = {
        {"nothing has run", {}, std::nullopt},
        {"only a model of the user's own", {ownFile}, std::nullopt},
        {"small itself", {turboRun, smallRun}, ModelSpeedEstimate{5, true}},
        {"the default ran", {turboRun, ownFile}, ModelSpeedEstimate{0.25 * turbo.encoderSeconds / small.encoderSeconds, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelSpeedEstimate::of(small, c.runs), c.small) << c.name;
}

class ModelCatalogueDownloadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ModelTestServer; }
    static void TearDownTestSuite() { delete server; }
    CatalogueModel served(const char* name, const QString& sha1) const
    {
        return {QString::fromLatin1(name), false,
                PinnedWhisperModel{QStringLiteral("ggml-%1.bin").arg(QLatin1String(name)), QUrl(server->url("/model")), {}, 0,
                                   sha1, ModelTestServer::modelSize},
                1};
    }
    static inline ModelTestServer* server = nullptr;
    QTemporaryDir dir;
};

TEST_F(ModelCatalogueDownloadsTest, DownloadedVerifiedRefusedWhenWrongAndRemoved)
{
    const QString sha1 = QString::fromLatin1(QCryptographicHash::hash(server->body(), QCryptographicHash::Sha1).toHex());
    const CatalogueModel good = served("small", sha1), wrong = served("base", QString(40, 'b'));
    ModelCatalogueDownloads downloads(dir.path(), std::make_shared<HttpWhisperModelTransport>(), {good, wrong}, {});
    EXPECT_EQ(downloads.state(good), nullptr) << "nothing asked yet";

    downloads.download(good);
    downloads.download(wrong);
    ASSERT_TRUE(test::waitUntil([&] {
        return downloads.state(good)->kind == WhisperModelState::Kind::ready
               && downloads.state(wrong)->kind == WhisperModelState::Kind::failed;
    }, 20s));
    EXPECT_EQ(test::readFile(downloads.pathOf(good)), server->body());
    EXPECT_EQ(downloads.state(wrong)->message, "The downloaded model failed its checksum and was deleted.");
    EXPECT_FALSE(QFileInfo::exists(downloads.pathOf(wrong)));
    EXPECT_FALSE(QFileInfo::exists(downloads.pathOf(wrong) + ".partial"));

    bool removed = false;
    downloads.remove(good, [&] { removed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return removed; }, 5s));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "the file and its marker are gone";
    EXPECT_EQ(downloads.state(good), nullptr);
}

} // namespace
