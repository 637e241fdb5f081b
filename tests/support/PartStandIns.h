#pragma once
// Stand-ins for transcribing while the user speaks: an activity monitor that
// hears loudness as speech, a speech model that answers from the test's script,
// and spoken and silent stretches of samples.
#include "Dictation/PartTranscription.h"
#include "Engine/SpeechActivityMonitor.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::test {


// Speech is loud, a pause is silent: the activity the real model would report for them.
class LoudnessMonitor final : public SpeechActivityMonitor {
public:
    explicit LoudnessMonitor(bool failAtOnce = false) : m_failAtOnce(failAtOnce) {}

    void start(Heard heard, Failed failed) override
    {
        m_heard = std::move(heard);
        if (m_failAtOnce)
            QMetaObject::invokeMethod(&m_context, [failed] { failed(QStringLiteral("no tool")); }, Qt::QueuedConnection);
    }

    void hear(const short* samples, size_t count) override
    {
        constexpr int window = SpeechPartPlanner::windowSamples;
        m_pending.insert(m_pending.end(), samples, samples + count);
        std::vector<Window> windows;
        while (m_pending.size() >= size_t(window)) {
            double energy = 0;
            for (int i = 0; i < window; ++i)
                energy += double(m_pending[size_t(i)]) * m_pending[size_t(i)];
            const float loudness = float(std::sqrt(energy / window) / 32768.0);
            windows.push_back({loudness > 0.01f ? 0.9f : 0.02f, loudness});
            m_pending.erase(m_pending.begin(), m_pending.begin() + window);
        }
        // Answers come later, as from a child process.
        if (!windows.empty() && !m_failAtOnce)
            QMetaObject::invokeMethod(&m_context, [this, windows] { m_heard(windows); }, Qt::QueuedConnection);
    }

private:
    bool m_failAtOnce;
    QObject m_context;
    Heard m_heard;
    std::vector<short> m_pending;
};

// The speech model's stand-in: notes each request and answers from the test's script.
struct ScriptedRuns {
    std::mutex lock;
    std::vector<PartRequest> requests;
    std::function<TranscriptionResult(const PartRequest&, size_t index)> answer;
    // The language each answer says it heard in; none by default, as with a fixed language.
    std::function<QString(size_t index)> heardIn = [](size_t) { return QString(); };
    std::atomic<bool> hold = false;
    std::atomic<int> running = 0;
    std::atomic<bool> sawCancel = false;
    std::atomic<int> cancelled = 0;

    PartRunner runner()
    {
        return [this](const PartRequest& request, const std::shared_ptr<RunCancellation>& cancellation) -> PartResult {
            size_t index;
            {
                // Counted running with the request, so "all N asked, none running" is never seen
                // between the two while the N-th starts.
                std::lock_guard guard(lock);
                requests.push_back(request);
                index = requests.size() - 1;
                ++running;
            }
            while (hold && !cancellation->isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            if (cancellation->isCancelled()) {
                sawCancel = true;
                ++cancelled;
                return WhisperTranscriberError::cancelled();
            }
            const TranscriptionResult answered = answer(request, index);
            if (const auto* error = std::get_if<WhisperTranscriberError>(&answered))
                return *error;
            return WhisperOutput{std::get<QString>(answered), heardIn(index)};
        };
    }

    size_t count()
    {
        std::lock_guard guard(lock);
        return requests.size();
    }
    PartRequest at(size_t index)
    {
        std::lock_guard guard(lock);
        return requests.at(index);
    }
    void clear()
    {
        std::lock_guard guard(lock);
        requests.clear();
    }
};

// Parts cut at the first pause after ten seconds, as for a computer fast enough to spend a window
// on that: for tests of what happens to parts, short scripts then make several.
inline SpeechPartPlanner::Limits shortParts()
{
    SpeechPartPlanner::Limits limits;
    limits.fillPart = std::chrono::seconds(10);
    return limits;
}

inline std::vector<short> speech(double seconds)
{
    constexpr int rate = SpeechPartPlanner::sampleRate;
    std::vector<short> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(6000 * std::sin(2 * M_PI * 300 * double(i) / rate));
    return samples;
}

inline std::vector<short> pause(double seconds)
{
    return std::vector<short>(size_t(seconds * SpeechPartPlanner::sampleRate), 0);
}

} // namespace velmora::test
