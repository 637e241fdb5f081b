// The text of a dictation put together from parts transcribed while the user spoke.
#include "Dictation/PartTranscript.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

TEST(PartTranscript, JoinsPartsWithOneSpaceAndNoWordTwiceAcrossABoundary)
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
        {"a word said again at the start of the next part", {"we meet on", "On Monday."}, "we meet on Monday."},
        {"the longest repeated run goes", {"a b a b", "a b c"}, "a b a b c"},
        {"punctuation does not hide a repeat", {"due on Friday.", "Friday, please send it"},
         "due on Friday. please send it"},
        {"a part that only repeats the end adds nothing", {"The report is due.", "the report is due"},
         "The report is due."},
        {"a part that reads back the terms adds nothing", {"First.", "Kubernetes, Grafana.", "Second."},
         "First. Second."},
        {"a part that reads back its whole prompt adds nothing", {"Deploy it.", "Kubernetes, Grafana. Deploy it."},
         "Deploy it."},
        {"a part keeps its own spacing", {"  Dear Anna,\nthanks. "}, "Dear Anna,\nthanks."},
        {"a word is repeated only at the boundary, not inside a part", {"no no", "no way no"}, "no no way no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartTranscript transcript;
        for (const QString& part : c.parts)
            transcript.add(part, terms);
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
}
