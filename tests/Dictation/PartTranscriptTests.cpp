// The text of a dictation put together from parts transcribed while the user spoke.
#include "Dictation/PartTranscript.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

TEST(PartTranscript, JoinsPartsWithOneSpaceAndDropsOnlyAReadBackOfTheContext)
{
    const std::optional<QString> terms = QStringLiteral("Kubernetes, Grafana.");
    struct Case {
        const char* what;
        std::vector<QString> parts;
        QString text;
    };
    const std::vector<Case> cases{
        {"one space between parts", {"Hello there.", " How are you? "}, "Hello there. How are you?"},
        {"a part that heard nothing adds nothing", {"One.", "", "  \n", "Two."}, "One. Two."},
        // The parts do not overlap in audio: a word heard again at a boundary was said again.
        {"a word said again", {"Let's do it.", "It works."}, "Let's do it. It works."},
        {"an answer said twice", {"No.", "No, it isn't."}, "No. No, it isn't."},
        {"digits said again", {"4 4", "4 7 1"}, "4 4 4 7 1"},
        {"four words said again", {"we meet on Monday", "we meet on Monday at noon"},
         "we meet on Monday we meet on Monday at noon"},
        // Five words and more of the context read back at the start of a part are the model's echo.
        {"a long read-back of the context goes",
         {"please send the signed contract to the legal team by Friday", "to the legal team by Friday and copy me"},
         "please send the signed contract to the legal team by Friday and copy me"},
        {"punctuation does not hide a read-back",
         {"the invoice is due on Friday.", "The invoice is due on Friday, please send it"},
         "the invoice is due on Friday. please send it"},
        {"a twelve-word read-back goes",
         {"one two three four five six seven eight nine ten eleven twelve.",
          "one two three four five six seven eight nine ten eleven twelve, thirteen"},
         "one two three four five six seven eight nine ten eleven twelve. thirteen"},
        {"a part that only repeats the end adds nothing", {"The report is due.", "the report is due"},
         "The report is due."},
        {"a part that reads back the terms adds nothing", {"First.", "Kubernetes, Grafana.", "Second."},
         "First. Second."},
        {"a part that reads back its whole prompt adds nothing", {"Deploy it.", "Kubernetes, Grafana. Deploy it."},
         "Deploy it."},
        {"a part keeps its own spacing", {"  Dear Anna,\nthanks. "}, "Dear Anna,\nthanks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartTranscript transcript;
        for (const QString& part : c.parts)
            transcript.add(part, terms);
        EXPECT_EQ(transcript.text(), c.text);
    }
}

// A part cut while the user spoke holds ten seconds and more: a lone "Thank you." there is the
// model's answer to noise. The last words of a dictation may really be that.
TEST(PartTranscript, APhraseTheModelInventsForNoiseIsDroppedOnlyFromAPartCutWhileSpeaking)
{
    const struct {
        const char* what;
        QString heard;
        PartTranscript::Cut cut;
        QString text;
    } cases[] = {
        {"alone, while speaking", "Thank you.", PartTranscript::Cut::whileSpeaking, "Start."},
        {"in another language", " Vielen Dank. ", PartTranscript::Cut::whileSpeaking, "Start."},
        {"with other words", "Thank you for the report.", PartTranscript::Cut::whileSpeaking, "Start. Thank you for the report."},
        {"at the stop", "Thank you.", PartTranscript::Cut::atTheStop, "Start. Thank you."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartTranscript transcript;
        transcript.add("Start.", std::nullopt, PartTranscript::Cut::whileSpeaking);
        transcript.add(c.heard, std::nullopt, c.cut);
        EXPECT_EQ(transcript.text(), c.text);
    }
}

TEST(PartTranscript, ThePromptIsTheTermsThenTheEndOfWhatWasSaid)
{
    const std::optional<QString> terms = QStringLiteral("Kubernetes, Grafana.");
    PartTranscript transcript;
    EXPECT_EQ(transcript.promptFor(std::nullopt), std::nullopt);
    EXPECT_EQ(transcript.promptFor(terms), terms);

    transcript.add(QStringLiteral("Start the cluster."), terms);
    EXPECT_EQ(transcript.promptFor(std::nullopt), QStringLiteral("Start the cluster."));
    EXPECT_EQ(transcript.promptFor(terms), QStringLiteral("Kubernetes, Grafana. Start the cluster."));

    // A long text gives only its end, from the start of a word.
    QString said;
    for (int i = 0; i < 40; ++i)
        said += QStringLiteral("sentence%1 ends here. ").arg(i);
    PartTranscript longer;
    longer.add(said, std::nullopt);
    const QString context = *longer.promptFor(std::nullopt);
    EXPECT_LE(context.size(), PartTranscript::contextLength);
    EXPECT_GT(context.size(), PartTranscript::contextLength - 20);
    EXPECT_TRUE(longer.text().endsWith(context));
    EXPECT_TRUE(context.startsWith(QStringLiteral("sentence")) || context.startsWith(QStringLiteral("ends"))
                || context.startsWith(QStringLiteral("here")))
        << context.toStdString();
    // The model keeps only the prompt's last tokens: with many terms the context gives way, so
    // the terms, which come first, are never what it drops.
    struct Case {
        const char* what;
        QString terms;
        QString said;
        bool context; // some of what was said still fits
    };
    QString manyTerms, cjk;
    for (int i = 0; i < 36; ++i)
        manyTerms += QStringLiteral("Termname%1, ").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 60; ++i)
        cjk += QStringLiteral("会议在星期一。");
    const Case cases[] = {
        {"many terms", manyTerms.trimmed(), said, true},
        {"terms and a text in Chinese", QStringLiteral("库伯内蒂斯, 格拉法纳。"), cjk, true},
        {"terms that fill the whole budget", manyTerms + manyTerms, said, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartTranscript transcript;
        transcript.add(c.said, std::nullopt);
        const auto prompt = transcript.promptFor(c.terms);
        ASSERT_TRUE(prompt);
        EXPECT_TRUE(prompt->startsWith(c.terms));
        EXPECT_EQ(prompt->size() > c.terms.size(), c.context) << prompt->toStdString();
        if (c.context) {
            EXPECT_LE(prompt->toUtf8().size(), 2 * PartTranscript::promptTokens) << prompt->toStdString();
            EXPECT_TRUE(c.said.trimmed().endsWith(prompt->mid(c.terms.size() + 1))) << "the end of what was said";
        }
    }
}
