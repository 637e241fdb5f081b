#include "DictationSession.h"

#include "Preferences/AppPreferences.h"
#include "TextDelivery/TranscriptionNotificationService.h"

#include <utility>

namespace velmora {

namespace {

// Minutes of recording after which the user hears a warning and gets a notice.
constexpr int durationWarningMinutes[] = {3, 5, 10};

} // namespace

DictationSession::DictationSession(quint64 number, DictationContext& context)
    : m_context(context)
    , m_number(number)
{
    m_clock.setInterval(context.services.recordingTick);
    connect(&m_clock, &QTimer::timeout, this, &DictationSession::tick);
}

DictationSession::~DictationSession()
{
    // Its owner ends it first; a kind's own members stop their tools as they go.
    m_ended = true;
    m_cancellation->cancel();
}

void DictationSession::end(Ending ending)
{
    if (std::exchange(m_ended, true))
        return;
    m_clock.stop();
    m_cancellation->cancel();
    stopWork();
    if (m_context.services.removeFile)
        for (const QString& file : std::exchange(m_files, {}))
            m_context.services.removeFile(file);
    emit ended(ending);
    afterEnded();
}

void DictationSession::setPhase(Phase phase)
{
    if (std::exchange(m_phase, phase) != phase)
        emit phaseChanged();
}

void DictationSession::recordingBegan(const QString& status)
{
    m_durationWarnings.clear();
    m_startedAtMs = m_context.now();
    m_elapsedSeconds = 0;
    emit elapsedSecondsChanged();
    setPhase(Phase::recording);
    say(status);
    log(QStringLiteral("started"));
    m_context.play(DictationSound::start);
    m_clock.start();
}

void DictationSession::stopClock()
{
    m_clock.stop();
}

void DictationSession::tick()
{
    m_elapsedSeconds = double(m_context.now() - m_startedAtMs) / 1000.0;
    emit elapsedSecondsChanged();
    if (!m_context.preferences.durationWarningsEnabled() || m_phase != Phase::recording)
        return;
    const qint64 minutes = static_cast<qint64>(m_elapsedSeconds) / 60;
    for (const int threshold : durationWarningMinutes) {
        if (minutes < threshold || m_durationWarnings.contains(threshold))
            continue;
        m_durationWarnings.insert(threshold);
        m_context.play(DictationSound::stop);
        if (m_context.services.notices)
            m_context.services.notices->notifyRecordingDuration(threshold);
    }
}

void DictationSession::keepFile(const QString& path)
{
    if (!path.isEmpty() && !m_files.contains(path))
        m_files << path;
}

} // namespace velmora
