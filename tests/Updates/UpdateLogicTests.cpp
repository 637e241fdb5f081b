// The update engine's logic without the network: version order, the feed,
// readable builds, the configuration, signatures, the offer guard and the
// reasons a dictation blocks an install.
#include "AppUpdater/AppcastProbe.h"
#include "AppUpdater/BuildVersionDisplay.h"
#include "AppUpdater/ItemReader.h"
#include "AppUpdater/OfferGuardingUserDriver.h"
#include "AppUpdater/UpdateConfiguration.h"
#include "AppUpdater/UpdateOfferGuard.h"
#include "AppUpdater/UpdateSignature.h"
#include "AppUpdater/VersionComparator.h"
#include "Updates/StagedUpdateRelaunch.h"
#include "Updates/VelmoraUpdates.h"

#include "ReleaseKey.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


using namespace AppUpdater;
namespace test = velmora::test;
using namespace std::chrono_literals;

namespace {

TEST(VersionComparator, OrdersVersionTextsAsReleasesAreNumbered)
{
    using O = VersionComparator::Order;
    struct Case {
        const char* first;
        const char* second;
        O order;
    };
    const Case cases[] = {
        {"1.0", "1.0", O::same},
        {"1.10", "1.9", O::descending},
        {"1.9", "1.10", O::ascending},
        {"2", "1.99", O::descending},
        {"1.0.1", "1.0", O::descending},
        {"1.0", "1.0.1", O::ascending},
        {"1.0b1", "1.0", O::ascending},
        {"1.0", "1.0b1", O::descending},
        {"1.0b2", "1.0b1", O::descending},
        {"1.0b10", "1.0b9", O::descending},
        {"1.0a1", "1.0b1", O::ascending},
        {"1.0 beta", "1.0.1", O::ascending},
        {"1.0.", "1.0", O::descending},
        {"1.0.beta", "1.0", O::ascending},
        {"007", "7", O::same},
        {"123456789012345678901", "123456789012345678900", O::descending},
        {"", "1", O::ascending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(VersionComparator::compare(c.first, c.second), c.order);
    }
}

QByteArray feed(const QString& items)
{
    return (R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Velmora</title>)" + items + "</channel></rss>").toUtf8();
}

TEST(AppcastProbe, ChoosesTheNewestItemThisSystemMayInstall)
{
    const SystemVersion system{2, 36, 0};
    struct Case {
        const char* name;
        QString items;
        std::optional<QString> newest;
    };
    const Case cases[] = {
        {"the channel, the minimum system and the order",
         "<item><sparkle:version>2.0</sparkle:version><sparkle:channel>beta</sparkle:channel></item>"
         "<item><sparkle:version>1.9</sparkle:version><sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion></item>"
         "<item><sparkle:version>1.8</sparkle:version></item>"
         "<item><sparkle:version>1.7</sparkle:version><sparkle:minimumSystemVersion>2.36</sparkle:minimumSystemVersion></item>",
         "1.8"},
        {"a minimum of exactly this system counts", "<item><sparkle:version>3.1</sparkle:version>"
                                                    "<sparkle:minimumSystemVersion>2.36.0</sparkle:minimumSystemVersion></item>",
         "3.1"},
        {"a minimum one patch above does not", "<item><sparkle:version>3.1</sparkle:version>"
                                               "<sparkle:minimumSystemVersion>2.36.1</sparkle:minimumSystemVersion></item>",
         std::nullopt},
        {"a minimum with words reads them as 0", "<item><sparkle:version>3.2</sparkle:version>"
                                                 "<sparkle:minimumSystemVersion>2.x..36</sparkle:minimumSystemVersion></item>",
         "3.2"},
        {"the element version overrides the enclosure's",
         R"(<item><enclosure url="https://e/a.tar.xz" sparkle:version="5"/><sparkle:version>6</sparkle:version></item>)",
         "6"},
        {"the enclosure's version when there is no element",
         R"(<item><enclosure url="https://e/a.tar.xz" sparkle:version="5"/></item>)", "5"},
        {"an enclosure outside an item is ignored", R"(<enclosure sparkle:version="9"/><item><sparkle:version>1</sparkle:version></item>)",
         "1"},
        {"equal versions keep the first", "<item><sparkle:version>1.0</sparkle:version><title>first</title></item>"
                                          "<item><sparkle:version>1.0</sparkle:version></item>",
         "1.0"},
        {"white space around values", "<item><sparkle:version>\n  4.0  \n</sparkle:version></item>", "4.0"},
        {"a CDATA version", "<item><sparkle:version><![CDATA[4.1]]></sparkle:version></item>", "4.1"},
        {"no item has a version", "<item><title>notes</title></item>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppcastProbe::newestVersion(feed(c.items), system), c.newest);
    }
    EXPECT_EQ(AppcastProbe::newestVersion("<rss><channel><item>", system), std::nullopt) << "not well-formed";
    EXPECT_EQ(AppcastProbe::newestVersion("", system), std::nullopt);
}

TEST(AppcastProbe, TheSystemVersionIsTheCLibrarys)
{
    const SystemVersion here = SystemVersion::current();
    EXPECT_EQ(here.major, __GLIBC__);
    EXPECT_EQ(here.minor, __GLIBC_MINOR__);
    EXPECT_EQ(SystemVersion::parse("2.36").patch, 0);
    EXPECT_EQ(SystemVersion::parse("14").minor, 0);
}

TEST(BuildVersionDisplay, ReadsBuildStampsAsLocalTimes)
{
    const BuildVersionDisplay display(QTimeZone(3600));
    struct Case {
        QString build;
        QString shown;
    };
    const Case cases[] = {
        {"20250307130509", "2025-03-07 14:05:09"},
        {"20251307130509", "20251307130509"},   // month 13
        {"20250230130509", "20250230130509"},   // 30 February
        {"2025030713050", "2025030713050"},     // thirteen digits
        {QString::fromUtf8("２０２５０３０７１３０５０９"), QString::fromUtf8("２０２５０３０７１３０５０９")},
        {"42", "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display.readableBuild(c.build), c.shown) << c.build.toStdString();
    EXPECT_EQ(display.displayVersion("1.4", "20250307130509"), "1.4 (2025-03-07 14:05:09)");
}

TEST(UpdateConfiguration, AcceptsOnlyAnHttpsFeedAndA32ByteKey)
{
    const QString key = QByteArray(32, 'k').toBase64();
    struct Case {
        const char* name;
        QJsonValue feed;
        QJsonValue publicKey;
        bool accepted;
    };
    const Case cases[] = {
        {"sound", "https://updates.velmora.invalid/feed.xml", key, true},
        {"http", "http://updates.velmora.invalid/feed.xml", key, false},
        {"HTTPS in capitals", "HTTPS://updates.velmora.invalid/feed.xml", key, false},
        {"an empty host", "https:///feed.xml", key, false},
        {"a user name", "https://me@updates.velmora.invalid/feed.xml", key, false},
        {"a password", "https://me:secret@updates.velmora.invalid/feed.xml", key, false},
        {"not text", 42, key, false},
        {"no key", "https://updates.velmora.invalid/feed.xml", QJsonValue(), false},
        {"a 31-byte key", "https://updates.velmora.invalid/feed.xml", QString(QByteArray(31, 'k').toBase64()), false},
        {"a 33-byte key", "https://updates.velmora.invalid/feed.xml", QString(QByteArray(33, 'k').toBase64()), false},
        {"a line break in the key", "https://updates.velmora.invalid/feed.xml", key.left(20) + "\n" + key.mid(20), false},
        {"a key that is not Base64", "https://updates.velmora.invalid/feed.xml", QString(44, '!'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject info;
        if (!c.feed.isNull())
            info.insert("SUFeedURL", c.feed);
        if (!c.publicKey.isNull())
            info.insert("SUPublicEDKey", c.publicKey);
        const auto configuration = UpdateConfiguration::fromInfo(info);
        EXPECT_EQ(configuration.has_value(), c.accepted);
        if (configuration) {
            EXPECT_EQ(configuration->publicKey, key) << "kept as written";
        }
    }
    EXPECT_FALSE(UpdateConfiguration::fromInfo({}).has_value()) << "a developer build says so";
}

TEST(UpdateSignature, OnlyTheBundlesKeyAndTheWholeArchivePass)
{
    const test::ReleaseKey release, stranger;
    const QByteArray archive = QByteArray("Velmora archive ").repeated(1000);
    const QString signature = release.sign(archive);
    QByteArray flipped = archive;
    flipped[500] = char(flipped[500] ^ 1);
    struct Case {
        const char* name;
        QByteArray data;
        QString signature;
        QString key;
        std::optional<UpdateSignatureError> error;
    };
    const Case cases[] = {
        {"signed by the release key", archive, signature, release.publicKey(), std::nullopt},
        {"one bit changed", flipped, signature, release.publicKey(), UpdateSignatureError::mismatch},
        {"truncated", archive.left(archive.size() - 1), signature, release.publicKey(), UpdateSignatureError::mismatch},
        {"signed by another key", archive, stranger.sign(archive), release.publicKey(), UpdateSignatureError::mismatch},
        {"no signature", archive, "", release.publicKey(), UpdateSignatureError::badSignature},
        {"a signature that is not Base64", archive, "%%%", release.publicKey(), UpdateSignatureError::badSignature},
        {"a short key", archive, signature, QString(QByteArray(31, 'k').toBase64()), UpdateSignatureError::badKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateSignature::verify(c.data, c.signature, c.key), c.error);
    }
    QTemporaryDir dir;
    test::writeFile(dir.path() + "/a.tar.xz", archive);
    EXPECT_EQ(UpdateSignature::verifyFile(dir.path() + "/a.tar.xz", signature, release.publicKey(), 1 << 20), std::nullopt);
    EXPECT_EQ(UpdateSignature::verifyFile(dir.path() + "/a.tar.xz", signature, release.publicKey(), 100),
              UpdateSignatureError::unreadable) << "larger than the feed said";
    EXPECT_EQ(UpdateSignature::verifyFile(dir.path() + "/none", signature, release.publicKey(), 100),
              UpdateSignatureError::unreadable);
}

// A feed whose answer the test gives when it likes.
struct Feed {
    QList<std::function<void(std::optional<QString>)>> asked;
    UpdateOfferGuard::NewestVersion function()
    {
        return [this](std::function<void(std::optional<QString>)> answer) { asked.append(std::move(answer)); };
    }
    void answer(std::optional<QString> newest)
    {
        ASSERT_FALSE(asked.isEmpty());
        asked.takeFirst()(std::move(newest));
    }
};

struct Replies {
    QList<UserUpdateChoice> given;
    UpdateReply reply()
    {
        return [this](UserUpdateChoice choice) { given.append(choice); };
    }
};

TEST(UpdateOfferGuard, InstallAsksTheFeedFirstAndASupersededOfferMakesWayForTheNewer)
{
    struct Case {
        const char* name;
        std::optional<QString> newest;
        QList<UserUpdateChoice> answered;
        std::optional<UpdateOfferGuard::Recheck> recheck;
    };
    const Case cases[] = {
        {"1.3 already published", "1.3", {UserUpdateChoice::dismiss}, UpdateOfferGuard::Recheck::interactive},
        {"the feed cannot be reached", std::nullopt, {UserUpdateChoice::install}, std::nullopt},
        {"the feed still says 1.2", "1.2", {UserUpdateChoice::install}, std::nullopt},
        {"the feed says something older", "1.1", {UserUpdateChoice::install}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        Replies replies;
        UpdateOfferGuard guard(feed.function());
        const UpdateReply guarded = guard.guardOffer("1.2", replies.reply());
        guarded(UserUpdateChoice::install);
        EXPECT_TRUE(replies.given.isEmpty()) << "no answer before the feed is asked";
        ASSERT_TRUE(test::waitUntil([&] { return !feed.asked.isEmpty(); }, 2s));
        feed.answer(c.newest);
        EXPECT_EQ(replies.given, c.answered);
        guarded(UserUpdateChoice::install);
        EXPECT_EQ(replies.given, c.answered) << "answered once";
        EXPECT_EQ(guard.sessionEnded(), c.recheck);
        EXPECT_FALSE(guard.hasPendingOffer());
    }
}

TEST(UpdateOfferGuard, RefreshSupersedesAnOfferOnScreenAndTheDismissedVersionPassesOnce)
{
    Feed feed;
    Replies replies;
    UpdateOfferGuard guard(feed.function());
    UpdateReply guarded = guard.guardOffer("1.2", replies.reply());

    // Hourly, or after the computer wakes: 1.3 is out.
    guard.refresh();
    feed.answer("1.3");
    EXPECT_EQ(replies.given, QList<UserUpdateChoice>{UserUpdateChoice::dismiss});
    EXPECT_EQ(guard.dismissedVersion(), "1.2");
    guarded(UserUpdateChoice::install);
    QTest::qWait(20);
    EXPECT_TRUE(feed.asked.isEmpty()) << "a dismissed offer asks nothing";
    EXPECT_EQ(guard.sessionEnded(), UpdateOfferGuard::Recheck::background);

    // The dismissed version offered again passes without a guard; a newer one is guarded.
    Replies again;
    const UpdateReply same = guard.guardOffer("1.2", again.reply());
    same(UserUpdateChoice::install);
    EXPECT_EQ(again.given, QList<UserUpdateChoice>{UserUpdateChoice::install});
    EXPECT_FALSE(guard.hasPendingOffer());
    Replies newer;
    guard.guardOffer("1.2", newer.reply()); // the mark was used up by the offer before
    EXPECT_TRUE(guard.hasPendingOffer());
    guard.sessionEnded();

    // A refresh finding nothing newer, and one overtaken by the user's own answer, change nothing.
    Replies kept;
    UpdateReply offer = guard.guardOffer("1.3", kept.reply());
    guard.refresh();
    feed.answer("1.3");
    EXPECT_TRUE(kept.given.isEmpty());
    guard.refresh();
    offer(UserUpdateChoice::skip);
    feed.answer("1.4");
    EXPECT_EQ(kept.given, QList<UserUpdateChoice>{UserUpdateChoice::skip});
    EXPECT_EQ(guard.sessionEnded(), std::nullopt);

    // A refresh while an install is being confirmed leaves it to the confirmation.
    Replies confirming;
    offer = guard.guardOffer("1.4", confirming.reply());
    offer(UserUpdateChoice::install);
    guard.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return feed.asked.size() == 1; }, 2s)) << "only the confirmation asks";
    feed.answer(std::nullopt);
    EXPECT_EQ(confirming.given, QList<UserUpdateChoice>{UserUpdateChoice::install});

    // A new offer takes the place of the old, whose reply can no longer answer.
    Replies first, second;
    UpdateReply old = guard.guardOffer("1.5", first.reply());
    guard.guardOffer("1.6", second.reply());
    old(UserUpdateChoice::skip);
    EXPECT_TRUE(first.given.isEmpty());
}

// The driver hands the window the guard's reply, so the guard sees every answer
// given on screen; the engine hears once the offer is shown.
TEST(OfferGuardingUserDriver, TheWindowAnswersThroughTheGuard)
{
    Feed feed;
    UpdateOfferGuard guard(feed.function());
    QList<UpdateReply> shown;
    QStringList events;
    OfferGuardingUserDriver driver([&](const UpdateOffer& offer, UpdateReply reply) {
        events << "shown " + *offer.item.version;
        shown.append(std::move(reply));
    });
    driver.didShowUpdateFound = [&] { events << "didShow"; };
    FeedItem item;
    item.version = "1.2";

    Replies unguarded;
    driver.showUpdateFound({item, std::nullopt}, unguarded.reply());
    shown.last()(UserUpdateChoice::install);
    EXPECT_EQ(unguarded.given, QList<UserUpdateChoice>{UserUpdateChoice::install}) << "no guard: the answer goes straight on";

    driver.guardOffer = [&](const FeedItem& offered, UpdateReply reply) { return guard.guardOffer(*offered.version, std::move(reply)); };
    Replies guarded;
    driver.showUpdateFound({item, std::nullopt}, guarded.reply());
    EXPECT_TRUE(guard.hasPendingOffer());
    shown.last()(UserUpdateChoice::install);
    EXPECT_TRUE(guarded.given.isEmpty()) << "Install waits for the guard's look at the feed";
    ASSERT_TRUE(test::waitUntil([&] { return feed.asked.size() == 1; }, 2s));
    feed.answer("1.3");
    EXPECT_EQ(guarded.given, QList<UserUpdateChoice>{UserUpdateChoice::dismiss}) << "1.3 is out: 1.2 makes way";
    EXPECT_EQ(events, (QStringList{"shown 1.2", "didShow", "shown 1.2", "didShow"}));
    guard.sessionEnded();
}

TEST(VelmoraUpdates, AnInstallWaitsForTheDictationInThisOrder)
{
    using velmora::VelmoraUpdates;
    struct Case {
        bool recording;
        bool transcribing;
        QString transcript;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {true, false, "some words", "Stop the active recording first."},
        {true, true, "", "Stop the active recording first."},
        {false, true, "some words", "Wait for the current transcription to finish."},
        {false, false, "some words", "Save or copy your transcript, then clear it before installing the update."},
        {false, false, " \n\t ", std::nullopt},
        {false, false, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoraUpdates::blockReason(c.recording, c.transcribing, c.transcript), c.reason)
            << c.recording << c.transcribing << c.transcript.toStdString();
    EXPECT_EQ(VelmoraUpdates().installationBlockReason(), std::nullopt) << "no dictation controller";
}

// The alert promised that Velmora stays open until it is safe to install: the
// update goes ahead by itself once the dictation that held it back has ended.
TEST(StagedUpdateRelaunch, WaitsForTheDictationThenGoesAheadOrSaysWhyNot)
{
    using velmora::StagedUpdateRelaunch;
    struct Run {
        std::optional<QString> reason;
        bool finishingStarts = true;
        QStringList steps;
        std::unique_ptr<StagedUpdateRelaunch> relaunch;
        Run()
        {
            StagedUpdateRelaunch::Steps s;
            s.blockReason = [this] { return reason; };
            s.showWaiting = [this](const QString& why) { steps << "waiting: " + why; };
            s.hideWaiting = [this] { steps << "hide"; };
            s.startFinishing = [this](const QString& staged) {
                steps << "finish " + staged;
                return finishingStarts;
            };
            s.discard = [this](const QString& staged) { steps << "discard " + staged; };
            s.tell = [this](const QString& message) { steps << "tell: " + message; };
            s.quit = [this] { steps << "quit"; };
            relaunch = std::make_unique<StagedUpdateRelaunch>(std::move(s));
        }
    };
    const QString stop = "Stop the active recording first.";
    const struct {
        const char* name;
        std::function<void(Run&)> drive;
        QStringList steps;
    } cases[] = {
        {"nothing holds it back", [](Run& r) { r.relaunch->relaunch("/staged"); }, {"hide", "finish /staged", "quit"}},
        {"a dictation holds it back until it ends",
         [&](Run& r) {
             r.reason = stop;
             r.relaunch->relaunch("/staged");
             r.relaunch->retry(); // another dictation event, still recording
             r.reason.reset();
             r.relaunch->retry();
             r.relaunch->retry(); // nothing is left to go
         },
         {"waiting: " + stop, "waiting: " + stop, "hide", "finish /staged", "quit"}},
        {"the finishing step does not start: said, and nothing quits",
         [](Run& r) {
             r.finishingStarts = false;
             r.relaunch->relaunch("/staged");
         },
         {"hide", "finish /staged", "discard /staged", "tell: " + StagedUpdateRelaunch::notStartedMessage}},
        {"a newer update staged while the first waits replaces it",
         [&](Run& r) {
             r.reason = stop;
             r.relaunch->relaunch("/first");
             r.relaunch->relaunch("/second");
             r.reason.reset();
             r.relaunch->retry();
         },
         {"waiting: " + stop, "discard /first", "waiting: " + stop, "hide", "finish /second", "quit"}},
    };
    for (const auto& c : cases) {
        Run run;
        c.drive(run);
        EXPECT_EQ(run.steps, c.steps) << c.name;
        EXPECT_FALSE(run.relaunch->isWaiting()) << c.name;
    }
}

} // namespace
