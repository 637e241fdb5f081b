// Where a recording is cut while the user speaks: only in pauses, into parts that
// fill one model window as far as the pauses allow and never overflow it.
#include "Dictation/SpeechPartPlanner.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace velmora;

namespace {

constexpr int64_t window = SpeechPartPlanner::windowSamples;
constexpr int64_t perSecond = SpeechPartPlanner::sampleRate;

struct Stretch {
    double seconds;
    float probability;
    float loudness = 0.0f; // 0: what the probability suggests
};

Stretch speech(double seconds) { return {seconds, 0.9f}; }
Stretch pause(double seconds) { return {seconds, 0.05f}; }

struct Fed {
    std::vector<float> probabilities; // one per window, as fed
    std::vector<SpeechPart> parts;    // every part, the tail last
};

Fed feed(const std::vector<Stretch>& script, SpeechPartPlanner::Limits limits = {})
{
    SpeechPartPlanner planner(limits);
    Fed fed;
    for (const Stretch& stretch : script) {
        const int windows = int(stretch.seconds * perSecond / window + 0.5);
        for (int i = 0; i < windows; ++i) {
            fed.probabilities.push_back(stretch.probability);
            const float loudness = stretch.loudness > 0 ? stretch.loudness : stretch.probability * 0.3f;
            if (auto part = planner.add(stretch.probability, loudness))
                fed.parts.push_back(*part);
        }
    }
    fed.parts.push_back(planner.finish());
    return fed;
}

double seconds(int64_t samples) { return double(samples) / perSecond; }

// The parts follow one another without a gap from the first sample to the last.
void expectTiled(const Fed& fed)
{
    ASSERT_FALSE(fed.parts.empty());
    EXPECT_EQ(fed.parts.front().begin, 0);
    for (size_t i = 1; i < fed.parts.size(); ++i)
        EXPECT_EQ(fed.parts[i].begin, fed.parts[i - 1].end) << "part " << i;
    EXPECT_EQ(fed.parts.back().end, int64_t(fed.probabilities.size()) * window);
}

// Whether every window within `margin` seconds either side of each cut is quiet.
bool cutsLieInPauses(const Fed& fed, double margin)
{
    const int64_t around = int64_t(margin * perSecond / window);
    for (size_t i = 0; i + 1 < fed.parts.size(); ++i) {
        const int64_t cut = fed.parts[i].end / window;
        for (int64_t w = cut - around; w < cut + around; ++w) {
            if (w >= 0 && w < int64_t(fed.probabilities.size()) && fed.probabilities[size_t(w)] >= 0.35f)
                return false;
        }
    }
    return true;
}

} // namespace

// A part is cut once it fills the model's window, at its latest pause; a computer fast enough
// for shorter parts has them cut at the first pause after ten seconds.
TEST(SpeechPartPlanner, CutsAtTheLatestPauseOnceAPartFillsItsWindow)
{
    SpeechPartPlanner::Limits shortParts;
    shortParts.fillPart = std::chrono::seconds(10);
    struct Case {
        const char* what;
        std::vector<Stretch> script;
        std::vector<double> cutsNear; // seconds; a cut lies within 0.3 s after each
        SpeechPartPlanner::Limits limits = {};
    };
    const std::vector<Case> cases{
        {"a short dictation stays whole", {speech(2), pause(1), speech(2)}, {}},
        {"a pause after ten seconds waits for the window to fill", {speech(11), pause(1), speech(5)}, {}},
        {"the latest pause before the window is full",
         {speech(11), pause(1), speech(8), pause(1), speech(10)},
         {20.0}},
        {"pauses shorter than half a second are no pauses",
         {speech(11), pause(0.8), speech(12), pause(0.3), speech(6)},
         {11.0}},
        {"a pause going on as the window fills is the latest", {speech(20), pause(1), speech(5.8), pause(3), speech(3)},
         {27.3}},
        {"one that has only begun is no pause yet", {speech(20), pause(1), speech(6.85), pause(2), speech(2)},
         {20.0}},
        {"a hesitation between the thresholds is still speech", {speech(11), {1.0, 0.4f}, speech(2)}, {}},
        {"one cut a window",
         {speech(11), pause(0.6), speech(12), pause(2), speech(10.5), pause(0.7), speech(20)},
         {23.6, 36.1}},
        {"short parts: the first pause after ten seconds", {speech(11), pause(1), speech(5)}, {11.0}, shortParts},
        {"short parts: pauses before ten seconds are passed over",
         {speech(3), pause(1), speech(3), pause(1), speech(4), pause(1), speech(2)},
         {12.0},
         shortParts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fed fed = feed(c.script, c.limits);
        expectTiled(fed);
        ASSERT_EQ(fed.parts.size(), c.cutsNear.size() + 1);
        for (size_t i = 0; i < c.cutsNear.size(); ++i) {
            EXPECT_GE(seconds(fed.parts[i].end), c.cutsNear[i]) << "cut " << i;
            EXPECT_LE(seconds(fed.parts[i].end), c.cutsNear[i] + 0.3) << "cut " << i;
            EXPECT_TRUE(fed.parts[i].heardSpeech);
        }
        EXPECT_TRUE(cutsLieInPauses(fed, 0.25));
    }
}

TEST(SpeechPartPlanner, ASpeakerWhoNeverPausesIsCutAtTheQuietestMomentBeforeTheLongestPart)
{
    // Breaths too short to count as pauses, and one quieter than the others at 26.9 s.
    std::vector<Stretch> script;
    for (int i = 0; i < 30; ++i) {
        script.push_back(speech(1.5));
        script.push_back({0.2, 0.6f, i == 15 ? 0.01f : 0.1f});
    }
    const Fed fed = feed(script);
    expectTiled(fed);
    ASSERT_GE(fed.parts.size(), 2u);
    const double firstCut = seconds(fed.parts[0].end);
    EXPECT_GE(firstCut, 26.9);
    EXPECT_LE(firstCut, 27.2);
    for (const SpeechPart& part : fed.parts)
        EXPECT_LE(seconds(part.end - part.begin), 28.0);
}

// A speaker who never pauses: the closure of a stop consonant inside each word is the quietest
// window there is, but a gap of three windows between words is where the cut goes.
TEST(SpeechPartPlanner, ASpeakerWhoNeverPausesIsCutBetweenWordsNeverInsideOne)
{
    constexpr double oneWindow = double(window) / perSecond;
    constexpr float gap = 0.1f;
    std::vector<Stretch> script;
    while (script.size() < 4 * 70) {
        script.push_back(speech(6 * oneWindow));
        script.push_back({oneWindow, 0.2f, 0.001f}); // the closure, inside the word
        script.push_back(speech(6 * oneWindow));
        script.push_back({3 * oneWindow, gap, 0.02f});
    }
    const Fed fed = feed(script);
    expectTiled(fed);
    ASSERT_GE(fed.parts.size(), 2u);
    for (size_t i = 0; i + 1 < fed.parts.size(); ++i) {
        const size_t cut = size_t(fed.parts[i].end / window);
        ASSERT_GT(cut, 0u);
        ASSERT_LT(cut, fed.probabilities.size());
        EXPECT_EQ(fed.probabilities[cut - 1], gap) << "cut " << i << " at " << seconds(fed.parts[i].end) << " s";
        EXPECT_EQ(fed.probabilities[cut], gap) << "cut " << i << " at " << seconds(fed.parts[i].end) << " s";
        EXPECT_GE(seconds(fed.parts[i].end - fed.parts[i].begin), 25.0);
        EXPECT_LE(seconds(fed.parts[i].end - fed.parts[i].begin), 28.0);
    }
}

TEST(SpeechPartPlanner, SilenceMakesPartsThatHeardNothing)
{
    const Fed silent = feed({pause(60)});
    expectTiled(silent);
    ASSERT_EQ(silent.parts.size(), 3u);
    for (const SpeechPart& part : silent.parts) {
        EXPECT_FALSE(part.heardSpeech);
        EXPECT_LE(seconds(part.end - part.begin), 28.0);
    }

    // A long silence after speech ends the part in its middle so far once the window is full,
    // and what follows heard nothing until someone speaks.
    const Fed thenSilent = feed({speech(12), pause(40), speech(2)});
    expectTiled(thenSilent);
    ASSERT_GE(thenSilent.parts.size(), 3u);
    EXPECT_TRUE(thenSilent.parts.front().heardSpeech);
    EXPECT_NEAR(seconds(thenSilent.parts.front().end), 20.0, 0.1);
    EXPECT_FALSE(thenSilent.parts[1].heardSpeech);
    EXPECT_TRUE(thenSilent.parts.back().heardSpeech);

    // Nothing after the last cut: an empty tail.
    SpeechPartPlanner planner;
    const SpeechPart none = planner.finish();
    EXPECT_EQ(none.begin, none.end);
    EXPECT_FALSE(none.heardSpeech);
}

TEST(SpeechPartPlanner, NaturalSpeechIsCutOnlyInsidePausesAndWithinTheLimits)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> phrase(1.0, 6.0), gap(0.5, 1.5), breath(0.05, 0.3);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        std::vector<Stretch> script;
        for (double at = 0; at < 150;) {
            const double said = phrase(random);
            script.push_back(speech(said));
            // Mostly natural pauses; now and then a breath that is no pause.
            const double rest = (random() % 4 == 0) ? breath(random) : gap(random);
            script.push_back(pause(rest));
            at += said + rest;
        }
        const Fed fed = feed(script);
        expectTiled(fed);
        EXPECT_TRUE(cutsLieInPauses(fed, 0.25));
        double cut = 0;
        for (size_t i = 0; i + 1 < fed.parts.size(); ++i) {
            EXPECT_GE(seconds(fed.parts[i].end - fed.parts[i].begin), 10.0) << "part " << i;
            EXPECT_LE(seconds(fed.parts[i].end - fed.parts[i].begin), 28.0) << "part " << i;
            cut += seconds(fed.parts[i].end - fed.parts[i].begin);
        }
        // The parts fill their windows as far as the pauses allow, not just past ten seconds.
        EXPECT_GE(cut / double(fed.parts.size() - 1), 20.0);
    }
}

// What whisper-cli's voice-activity step passes on to the model (pauses of half a second and
// more shrink to 0.2 s of padding either side of speech), which decides how many windows a run costs.
TEST(SpeechPartPlanner, APartCountsWhatTheModelGetsOfIt)
{
    struct Case {
        const char* what;
        std::vector<Stretch> script;
        double modelSeconds;
    };
    const Case cases[] = {
        {"speech alone", {speech(6)}, 6.0},
        {"a short pause stays", {speech(4), pause(0.3), speech(4)}, 8.3},
        {"a long pause shrinks to its padding", {speech(4), pause(3), speech(4)}, 8.4},
        {"quiet before and after keeps one pad each", {pause(2), speech(4), pause(2)}, 4.4},
        {"nothing said is nothing", {pause(5)}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fed fed = feed(c.script);
        ASSERT_EQ(fed.parts.size(), 1u);
        EXPECT_NEAR(seconds(fed.parts.front().modelSamples), c.modelSeconds, 0.07);
    }
}
