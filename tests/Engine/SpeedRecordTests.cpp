// How fast each model runs on this computer, from the runs themselves, and how it is said.
#include "Engine/SpeedRecord.h"

#include "Platform/MemoryPreferencesStore.h"
#include "Preferences/PreferenceKeys.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

RunFigures run(const QString& model, double audio, double compute, const QString& heard = "en")
{
    return {model, audio, compute, "auto", heard, QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC)};
}

TEST(SpeedRecord, SaysHowFastAsTheUserWouldPutIt)
{
    const struct {
        double factor;
        const char* said;
    } cases[] = {
        {4.2, "about 4× faster than speech on this computer"},
        {1.5, "about 1.5× faster than speech on this computer"},
        {1.05, "about as fast as speech on this computer"},
        {0.9, "about as fast as speech on this computer"},
        {0.25, "about 4× slower than speech on this computer"},
        {0.6, "about 1.7× slower than speech on this computer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedRecord::describe(c.factor), c.said) << c.factor;
}

// A model's speed is that of its own last few runs, weighted by their length: one long slow
// dictation outweighs a short quick one, and an older run on a busy afternoon drops out.
TEST(SpeedRecord, AModelsSpeedIsThatOfItsLastRuns)
{
    platform::MemoryPreferencesStore store;
    SpeedRecord record(store);
    EXPECT_EQ(record.realTimeFactor("ggml-small.bin"), std::nullopt) << "nothing measured yet";
    QSignalSpy changed(&record, &SpeedRecord::changed);

    record.add(run("ggml-small.bin", 10, 100)); // a busy afternoon, soon out of the window
    for (int i = 0; i < SpeedRecord::measuredRuns - 1; ++i)
        record.add(run("ggml-small.bin", 10, 2));
    record.add(run("ggml-large-v3-turbo-q5_0.bin", 10, 40));
    record.add(run("ggml-small.bin", 30, 10));
    record.add(run("ggml-small.bin", 0.5, 5)); // mostly the tool's start: not a speed
    EXPECT_EQ(changed.count(), SpeedRecord::measuredRuns + 2);

    // The last five of small: 4 × (10 s in 2 s) and 30 s in 10 s.
    ASSERT_TRUE(record.realTimeFactor("ggml-small.bin").has_value());
    EXPECT_DOUBLE_EQ(*record.realTimeFactor("ggml-small.bin"), 70.0 / 18.0);
    EXPECT_DOUBLE_EQ(*record.realTimeFactor("ggml-large-v3-turbo-q5_0.bin"), 0.25);
}

// Kept across starts, at most the last runs; a record edited by hand loses only its bad rows.
TEST(SpeedRecord, KeptAcrossStartsAndBounded)
{
    platform::MemoryPreferencesStore store;
    {
        SpeedRecord record(store);
        for (int i = 0; i < SpeedRecord::keptRuns + 5; ++i)
            record.add(run("ggml-base.bin", 10, 1 + i % 3));
    }
    SpeedRecord again(store);
    EXPECT_EQ(again.runs().size(), SpeedRecord::keptRuns);
    ASSERT_TRUE(again.realTimeFactor("ggml-base.bin").has_value());

    QJsonArray edited = store.object(PreferenceKeys::runFigures)->toArray();
    edited.append(QJsonObject{{"model", "ggml-base.bin"}, {"audioSeconds", "ten"}});
    edited.append(QJsonObject{{"model", ""}, {"audioSeconds", 5}, {"computeSeconds", 1}, {"when", "2026-12-01T09:00:00Z"}});
    RunFigures detected = run("ggml-base.bin", 20, 10);
    detected.detectionSeconds = 2.5;
    edited.append(detected.toJson());
    ASSERT_EQ(store.setObject(PreferenceKeys::runFigures, edited), std::nullopt);
    SpeedRecord read(store);
    EXPECT_EQ(read.runs().size(), SpeedRecord::keptRuns + 1);
    EXPECT_EQ(read.runs().last(), detected);
    ASSERT_EQ(store.setObject(PreferenceKeys::runFigures, QJsonValue("not a list")), std::nullopt);
    EXPECT_TRUE(SpeedRecord(store).runs().isEmpty());
}

} // namespace
