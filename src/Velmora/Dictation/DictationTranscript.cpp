#include "DictationTranscript.h"

#include "Engine/TranscriptFormatter.h"
#include "TextDelivery/PasteboardAccess.h"

#include <algorithm>
#include <cmath>

namespace velmora {

DictationTranscript::DictationTranscript(PasteboardAccess* clipboard, std::function<qint64()> nowMs, Timing timing,
                                         QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_now(std::move(nowMs))
    , m_timing(timing)
{
    m_countdown.setInterval(m_timing.countdownTick);
    connect(&m_countdown, &QTimer::timeout, this, [this] {
        if (!m_clearsAtMs)
            return;
        const auto remaining = static_cast<int>(std::ceil(double(*m_clearsAtMs - m_now()) / 1000.0));
        if (remaining < 1)
            clear();
        else
            setAutoClearRemaining(remaining);
    });
}

void DictationTranscript::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void DictationTranscript::append(const QString& text)
{
    setText(TranscriptFormatter::appending(m_text, text));
}

void DictationTranscript::edit(const QString& text)
{
    stopCountdown();
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
    emit edited(text);
}

void DictationTranscript::clear()
{
    stopCountdown();
    setText({});
    emit cleared();
}

void DictationTranscript::copy()
{
    if (m_clipboard)
        m_clipboard->writeText(m_text);
    setShowCopiedIndicator(true);
    emit copied();
    // Overlapping copies each end with a clear; the first to end clears the sign.
    QTimer::singleShot(m_timing.copiedSign, this, [this] { setShowCopiedIndicator(false); });
}

void DictationTranscript::startCountdown(qint64 seconds)
{
    stopCountdown();
    if (m_text.trimmed().isEmpty())
        return;
    const qint64 delay = std::max<qint64>(1, seconds);
    m_clearsAtMs = m_now() + delay * 1000;
    setAutoClearRemaining(static_cast<int>(delay));
    m_countdown.start();
}

void DictationTranscript::stopCountdown()
{
    m_countdown.stop();
    m_clearsAtMs.reset();
    setAutoClearRemaining(0);
}

void DictationTranscript::setAutoClearRemaining(int value)
{
    if (std::exchange(m_autoClearRemaining, value) != value)
        emit autoClearRemainingChanged();
}

void DictationTranscript::setShowCopiedIndicator(bool value)
{
    if (std::exchange(m_showCopiedIndicator, value) != value)
        emit showCopiedIndicatorChanged();
}

} // namespace velmora
