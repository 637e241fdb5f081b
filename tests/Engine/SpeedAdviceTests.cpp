// When the chosen model keeps the user waiting here, which model the popover offers instead.
#include "Engine/SpeedAdvice.h"
#include "Engine/SpeedRecord.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

const QString turbo = "ggml-large-v3-turbo-q5_0.bin";

QList<RunFigures> runs(const QString& model, int count, double audio, double compute)
{
    QList<RunFigures> made;
    for (int i = 0; i < count; ++i)
        made.append({model, audio, compute, "auto", "en", QDateTime::currentDateTimeUtc()});
    return made;
}

TEST(SpeedAdvice, OffersTheLargestModelThatKeepsUp)
{
    const double small = ModelCatalogue::withFileName("ggml-small.bin")->encoderSeconds;
    const double turboCost = ModelCatalogue::withFileName(turbo)->encoderSeconds;
    // Fast enough that small would keep up at 1.5× speech, too slow for turbo.
    const double slow = 1.6 * small / turboCost;
    const struct {
        const char* name;
        QList<RunFigures> runs;
        QString chosen, language;
        QStringList advised;
        const char* offered; // none: nothing said
    } cases[] = {
        {"too few runs to tell", runs(turbo, 2, 10, 10 / slow), turbo, "auto", {}, nullptr},
        {"keeps up", runs(turbo, 5, 10, 5), turbo, "auto", {}, nullptr},
        {"slow, language on auto", runs(turbo, 3, 10, 10 / slow), turbo, "auto", {}, "small"},
        {"slow, dictating in German", runs(turbo, 3, 10, 10 / slow), turbo, "de", {}, "small"},
        {"slow, dictating in English", runs(turbo, 3, 10, 10 / slow), turbo, "en", {}, "small.en"},
        {"said once already", runs(turbo, 3, 10, 10 / slow), turbo, "auto", {turbo}, nullptr},
        {"so slow only base keeps up", runs(turbo, 3, 10, 10 / (slow / 2)), turbo, "auto", {}, "base"},
        {"nothing would keep up", runs(turbo, 3, 10, 1000), turbo, "auto", {}, nullptr},
        {"a model file of the user's own", runs("ggml-mine.bin", 5, 10, 100), "ggml-mine.bin", "auto", {}, nullptr},
        {"the smallest is slow itself", runs("ggml-base.bin", 5, 10, 100), "ggml-base.bin", "auto", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto advice = SpeedAdvice::advise(c.runs, c.chosen, c.language, c.advised);
        ASSERT_EQ(advice.has_value(), c.offered != nullptr);
        if (!advice)
            continue;
        EXPECT_EQ(advice->suggested.name, c.offered);
        EXPECT_FALSE(advice->suggestedSpeed.measured);
        EXPECT_GE(advice->suggestedSpeed.realTimeFactor, SpeedAdvice::keepsUp);
    }
}

TEST(SpeedAdvice, SaysWhatItCostsAndWhatWouldKeepUp)
{
    auto history = runs(turbo, 3, 10, 40);
    history += runs("ggml-small.bin", 1, 10, 4);
    history += runs(turbo, 3, 10, 40);
    const auto advice = SpeedAdvice::advise(history, turbo, "auto", {});
    ASSERT_TRUE(advice);
    EXPECT_EQ(advice->message().toStdString(), "Dictations take longer than you speak with large-v3-turbo-q5_0: it runs about 4× "
                                 "slower than speech on this computer. small would keep up (about 3× faster than "
                                 "speech). Use it instead?");
    EXPECT_EQ(advice->acceptTitle(), "Use small");
    EXPECT_EQ(advice->declineTitle(), "Keep large-v3-turbo-q5_0");
}

} // namespace
