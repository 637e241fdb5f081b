#include "SpeechPartPlanner.h"

#include <algorithm>

namespace velmora {

SpeechPartPlanner::SpeechPartPlanner() = default;

SpeechPartPlanner::SpeechPartPlanner(Limits limits) : m_limits(limits) {}

int SpeechPartPlanner::windowsIn(std::chrono::milliseconds span) const
{
    return int((span.count() * sampleRate / 1000 + windowSamples - 1) / windowSamples);
}

void SpeechPartPlanner::follow(const Window& window)
{
    if (m_inSpeech) {
        if (window.speechProbability < m_limits.speechEnds) {
            m_inSpeech = false;
            m_pauseBegin = int64_t(m_part.size()) - 1;
        }
    } else if (window.speechProbability >= m_limits.speechStarts) {
        m_inSpeech = true;
        m_heardSpeech = true;
        m_pauseBegin = -1;
    }
    const int pause = windowsIn(m_limits.minimumPause);
    const int64_t length = int64_t(m_part.size());
    if (m_heardSpeech && !m_inSpeech && m_pauseBegin >= 0 && length - m_pauseBegin == pause) {
        const int64_t cut = m_pauseBegin + pause / 2;
        if (cut >= windowsIn(m_limits.minimumPart))
            m_latestCut = cut;
    }
}

std::optional<SpeechPart> SpeechPartPlanner::add(float speechProbability, float loudness)
{
    m_part.push_back({speechProbability, loudness});
    follow(m_part.back());
    const int64_t length = int64_t(m_part.size());

    if (m_latestCut >= 0 && length >= windowsIn(m_limits.fillPart)) {
        // A pause going on now, long enough to be one, is the latest: cut in its middle so far,
        // as far from the words either side as it allows.
        const int64_t middle = m_pauseBegin + (length - m_pauseBegin) / 2;
        if (!m_inSpeech && m_pauseBegin >= 0 && length - m_pauseBegin >= windowsIn(m_limits.minimumPause)
            && middle > m_latestCut)
            return cutAt(middle);
        return cutAt(m_latestCut);
    }
    if (length < windowsIn(m_limits.maximumPart))
        return std::nullopt;
    if (!m_inSpeech && m_pauseBegin >= 0)
        return cutAt(m_pauseBegin + (length - m_pauseBegin) / 2);
    if (!m_heardSpeech)
        return cutAt(length);
    // No pause long enough: the longest stretch of low speech probability near the end (a gap between
    // words; the closure of a stop consonant inside a word is one window), cut in its middle.
    const int64_t from = std::max<int64_t>(1, length - windowsIn(m_limits.quietSearch));
    int64_t bestBegin = -1, bestLength = 0;
    for (int64_t i = from; i < length;) {
        if (m_part[size_t(i)].speechProbability >= m_limits.speechEnds) {
            ++i;
            continue;
        }
        int64_t end = i;
        while (end < length && m_part[size_t(end)].speechProbability < m_limits.speechEnds)
            ++end;
        if (end - i >= bestLength) // the later of two as long: the part fills more of its window
            bestBegin = i, bestLength = end - i;
        i = end;
    }
    if (bestLength > 1)
        return cutAt(bestBegin + bestLength / 2);
    // Nothing between words to go by: the quietest window, cut after it so it ends this part.
    const auto quietest = std::min_element(m_part.begin() + from, m_part.end(), [](const Window& a, const Window& b) {
        return a.loudness < b.loudness;
    });
    return cutAt(int64_t(quietest - m_part.begin()) + 1);
}

int64_t SpeechPartPlanner::modelSamples(size_t windowCount) const
{
    // Pauses as long as the pause a cut needs are dropped but for the padding either side of the
    // speech around them; shorter ones, and everything the model hears as speech, stay.
    const size_t pause = size_t(windowsIn(m_limits.minimumPause));
    int64_t kept = 0;
    bool inSpeech = false, heard = false;
    size_t quiet = 0;
    const auto endQuiet = [&](bool speechFollows) {
        const int64_t length = int64_t(quiet) * windowSamples;
        if (quiet < pause && heard && speechFollows)
            kept += length;
        else
            kept += std::min<int64_t>(length, (heard ? speechPadSamples : 0) + (speechFollows ? speechPadSamples : 0));
        quiet = 0;
    };
    for (size_t i = 0; i < windowCount; ++i) {
        const float probability = m_part[i].speechProbability;
        inSpeech = inSpeech ? probability >= m_limits.speechEnds : probability >= m_limits.speechStarts;
        if (inSpeech) {
            if (quiet)
                endQuiet(true);
            kept += windowSamples;
            heard = true;
        } else {
            ++quiet;
        }
    }
    if (quiet)
        endQuiet(false);
    return kept;
}

SpeechPart SpeechPartPlanner::cutAt(int64_t windowCount)
{
    // The speech state at the cut decides whether the part heard anything; the windows after it
    // start the next part, and their own state is found again from them.
    std::vector<Window> rest(m_part.begin() + windowCount, m_part.end());
    m_part.resize(size_t(windowCount));
    const SpeechPart part{m_partBegin * windowSamples, (m_partBegin + windowCount) * windowSamples, m_heardSpeech,
                          modelSamples(size_t(windowCount))};
    m_partBegin += windowCount;
    m_part.clear();
    m_inSpeech = false;
    m_heardSpeech = false;
    m_pauseBegin = -1;
    m_latestCut = -1;
    for (const Window& window : rest) {
        m_part.push_back(window);
        follow(window);
    }
    return part;
}

SpeechPart SpeechPartPlanner::finish()
{
    return cutAt(int64_t(m_part.size()));
}

} // namespace velmora
