// Stop command -> text, compute spent and the worst backlog of "Transcribe while I
// speak" over long dictations, from the real part cutter and run queue, with each
// run of the speech model costing what whisper-cli measured on this computer (the
// costs file, written by benchmarks/run-cost), played faster than real time: both
// the audio and the runs are sped up by the same factor, so the order of cuts and
// ends of runs is that of a real dictation.
//   PartSchedule <costs file> [speed-up]
// The costs file has a line per measured run: "<auto|fixed> <audio s> <wall s> <cpu s>", the
// audio as the model gets it (whisper-cli's voice-activity step shrinks long pauses first).
// Each dictation is phrases of 4-7 s with pauses of 0.5-1.5 s, at full speed and with
// every run 1.5 times slower (a slower computer).
#include "Dictation/PartTranscription.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = SpeechPartPlanner::sampleRate;

struct Cost {
    double wall = 0;
    double cpu = 0;
};

// Measured runs by audio length, for the language on auto and on a fixed language.
class CostTable {
public:
    bool load(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4)
                continue;
            m_points[fields[0] == "auto"][fields[1].toDouble()] = {fields[2].toDouble(), fields[3].toDouble()};
        }
        return m_points[true].size() >= 2 && m_points[false].size() >= 2;
    }

    // Between two measured lengths the cost is interpolated; past the longest, it grows as between the last two.
    Cost of(double seconds, bool detects) const
    {
        const auto& points = m_points.at(detects);
        auto upper = points.lower_bound(seconds);
        if (upper == points.begin())
            return upper->second;
        if (upper == points.end())
            --upper;
        const auto lower = std::prev(upper);
        const double t = (seconds - lower->first) / (upper->first - lower->first);
        return {lower->second.wall + t * (upper->second.wall - lower->second.wall),
                lower->second.cpu + t * (upper->second.cpu - lower->second.cpu)};
    }

private:
    std::map<bool, std::map<double, Cost>> m_points;
};

// The voice-activity model's answer for speech (loud) and pause (silent) samples.
class KnownActivity final : public SpeechActivityMonitor {
public:
    void start(Heard heard, Failed) override { m_heard = std::move(heard); }
    void hear(const short* samples, size_t count) override
    {
        std::vector<Window> windows;
        m_pending.insert(m_pending.end(), samples, samples + count);
        size_t at = 0;
        for (; at + SpeechPartPlanner::windowSamples <= m_pending.size(); at += SpeechPartPlanner::windowSamples) {
            const bool loud = m_pending[at + SpeechPartPlanner::windowSamples / 2] != 0;
            windows.push_back({loud ? 0.9f : 0.02f, loud ? 0.2f : 0.0f});
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(at));
        if (!windows.empty())
            QTimer::singleShot(0, &m_context, [this, windows] { m_heard(windows); });
    }

private:
    QObject m_context;
    Heard m_heard;
    std::vector<short> m_pending;
};

std::vector<short> dictation(int seconds, std::mt19937& random)
{
    std::uniform_real_distribution<double> phrase(4, 7), gap(0.5, 1.5);
    std::vector<short> samples;
    while (samples.size() < size_t(seconds) * rate) {
        samples.insert(samples.end(), size_t(phrase(random) * rate), short(3000));
        samples.insert(samples.end(), size_t(gap(random) * rate), short(0));
    }
    samples.resize(size_t(seconds) * rate);
    return samples;
}

bool waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    if (!done()) {
        check.start(1);
        loop.exec();
    }
    return done();
}

// What the model gets of a whole recording: the planner's count, with no cut.
double modelSeconds(const std::vector<short>& samples)
{
    SpeechPartPlanner::Limits whole;
    whole.fillPart = whole.maximumPart = std::chrono::hours(1);
    SpeechPartPlanner planner(whole);
    for (size_t at = 0; at + SpeechPartPlanner::windowSamples <= samples.size(); at += SpeechPartPlanner::windowSamples) {
        const bool loud = samples[at + SpeechPartPlanner::windowSamples / 2] != 0;
        (void)planner.add(loud ? 0.9f : 0.02f, loud ? 0.2f : 0.0f);
    }
    return double(planner.finish().modelSamples) / rate;
}

struct Figures {
    double stopToText = 0; // s, at the dictation's own pace
    double cpu = 0;        // s
    int runs = 0;
    int worstWaiting = 0;  // runs waiting behind the running one
    double lastRun = 0;    // s of audio in the run the user waits for
};

Figures measure(const std::vector<short>& samples, const CostTable& costs, double slower, double speedUp)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::mutex lock;
    Figures figures;
    auto runner = [&](const PartRequest& request, const std::shared_ptr<RunCancellation>& cancellation) -> PartResult {
        const double audio = double(request.modelSamples) / rate;
        const Cost cost = costs.of(audio, request.configuration.language == WhisperConfiguration::autoLanguage);
        const auto began = Clock::now();
        const std::chrono::duration<double> length(cost.wall * slower / speedUp);
        while (Clock::now() - began < length && !cancellation->isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            // A run stopped early cost what it ran for.
            std::lock_guard guard(lock);
            const double share = std::min(1.0, std::chrono::duration<double>(Clock::now() - began) / length);
            figures.cpu += share * cost.cpu * slower;
            ++figures.runs;
            figures.lastRun = audio;
        }
        if (cancellation->isCancelled())
            return WhisperTranscriberError::cancelled();
        return WhisperOutput{QStringLiteral("words"), QStringLiteral("en")};
    };
    auto cancellation = std::make_shared<RunCancellation>();
    PartTranscription parts(std::make_unique<KnownActivity>(), runner, cancellation,
                            WhisperConfiguration{{}, {}, WhisperConfiguration::autoLanguage}, {}, pool);
    // The recorder's 20 ms blocks, sped up.
    constexpr size_t block = rate / 50;
    const auto start = Clock::now();
    for (size_t at = 0; at < samples.size(); at += block) {
        parts.addSamples(samples.data() + at, std::min(block, samples.size() - at));
        figures.worstWaiting = std::max(figures.worstWaiting, parts.waitingRuns());
        const auto due = start + std::chrono::duration<double>(double(at + block) / rate / speedUp);
        while (Clock::now() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const auto stop = Clock::now();
    bool done = false;
    parts.finish(QStringLiteral("/recording.wav"), [&](const TranscriptionResult&) { done = true; });
    figures.worstWaiting = std::max(figures.worstWaiting, parts.waitingRuns());
    waitFor([&] { return done; });
    figures.stopToText = std::chrono::duration<double>(Clock::now() - stop).count() * speedUp;
    pool.waitForDone();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    CostTable costs;
    if (argc < 2 || !costs.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: PartSchedule <costs file> [speed-up]\n");
        return 64;
    }
    const double speedUp = argc > 2 ? std::max(1.0, atof(argv[2])) : 20.0;
    std::mt19937 random(31);
    std::printf("%6s %6s | %10s %8s | %10s %8s %5s %8s %9s\n", "speech", "speed", "off: wait", "cpu", "on: wait",
                "cpu", "runs", "waiting", "last run");
    for (const int seconds : {5, 30, 120, 600}) {
        const auto samples = dictation(seconds, random);
        for (const double slower : {1.0, 1.5}) {
            // Off: one run of the whole recording, the language detected in it.
            const Cost off = costs.of(modelSeconds(samples), true);
            const Figures on = measure(samples, costs, slower, speedUp);
            std::printf("%5d s %5.1fx | %8.0f s %6.0f s | %8.0f s %6.0f s %5d %8d %7.0f s\n", seconds, slower,
                        off.wall * slower, off.cpu * slower, on.stopToText, on.cpu, on.runs, on.worstWaiting,
                        on.lastRun);
            std::fflush(stdout);
        }
    }
    return 0;
}
