// With the language on auto, when and how the popover offers to set the one the user dictates in.
#include "Engine/LanguageOffer.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

RunFigures heard(const QString& language, double detection = 30, const QString& asked = "auto")
{
    return {"ggml-large-v3-turbo-q5_0.bin", 10, 60, asked, language, QDateTime::currentDateTimeUtc(), detection};
}

QList<RunFigures> times(int count, const RunFigures& run)
{
    return QList<RunFigures>(count, run);
}

TEST(LanguageOffer, OfferedWhenTheLastDictationsAgree)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    const struct {
        const char* name;
        QList<RunFigures> runs;
        QString setting;
        std::optional<QDateTime> keptAuto;
        const char* offered; // none: not asked
    } cases[] = {
        {"all in English", times(5, heard("en")), "auto", std::nullopt, "en"},
        {"all in German, after English long ago", times(3, heard("en")) + times(5, heard("de")), "auto", std::nullopt, "de"},
        {"too few to tell", times(4, heard("en")), "auto", std::nullopt, nullptr},
        {"two languages", times(3, heard("en")) + times(1, heard("fr")) + times(2, heard("en")), "auto", std::nullopt, nullptr},
        {"one heard as nothing", times(2, heard("en")) + times(1, heard("")) + times(3, heard("en")), "auto", std::nullopt, nullptr},
        // The later parts of a dictation run with the language its first part heard: they are not dictations.
        {"parts in between", times(3, heard("en")) + times(6, heard("en", 0, "en")) + times(2, heard("en")), "auto",
         std::nullopt, "en"},
        {"the language is set", times(5, heard("en")), "en", std::nullopt, nullptr},
        {"kept Auto a week ago", times(5, heard("en")), "auto", now.addDays(-7), nullptr},
        {"kept Auto over a month ago", times(5, heard("en")), "auto", now.addDays(-31), "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto offer = LanguageOffer::offer(c.runs, c.setting, c.keptAuto, now);
        ASSERT_EQ(offer.has_value(), c.offered != nullptr);
        if (offer)
            EXPECT_EQ(offer->language, c.offered);
    }
}

TEST(LanguageOffer, SaysTheLanguageAndWhatItWouldSaveHere)
{
    QList<RunFigures> runs = times(3, heard("en", 28)) + times(2, heard("en", 33));
    const auto offer = LanguageOffer::offer(runs, "auto", std::nullopt, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->message().toStdString(), "Your last dictations were in English. Set the language to English? Each "
                                              "dictation would be ready about 30 s sooner on this computer.");
    EXPECT_EQ(offer->acceptTitle(), "Set English");
    EXPECT_EQ(LanguageOffer::keepTitle(), "Keep Auto");
    // A tool that does not say what the detection cost: the offer without a figure.
    const auto unmeasured = LanguageOffer::offer(times(5, heard("de", 0)), "auto", std::nullopt, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(unmeasured);
    EXPECT_EQ(unmeasured->message().toStdString(), "Your last dictations were in German. Set the language to German?");
    EXPECT_EQ(LanguageOffer::languageName("pt"), "Portuguese");
    EXPECT_EQ(LanguageOffer::languageName("xx"), "xx");
    EXPECT_EQ(LanguageOffer::secondsText(0.4), "less than a second");
}

} // namespace
