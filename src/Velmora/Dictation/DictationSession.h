#pragma once

#include "DictationActivationSource.h"
#include "DictationContext.h"

#include "Engine/RunCancellation.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

namespace velmora {

// One dictation, from the press that starts it to its last status line. Each
// kind (a recording, a browser's recording, a live transcription) owns its
// microphone, tools, timers, files and cancellation, and tells its owner what
// happens through signals. It ends exactly once; ending stops what it runs and
// removes its files. Every callback it gives out is bound to it (`bind`), so
// whatever arrives after it ended is dropped without a check at the call site.
class DictationSession : public QObject {
    Q_OBJECT
public:
    // delivering: the text is in the transcript; the paste and the notice are on their way.
    enum class Phase { starting, recording, stopping, transcribing, delivering };
    // Its last status line and error: shown while it is the newest dictation.
    struct Ending {
        std::optional<QString> status;
        std::optional<QString> error;
    };

    DictationSession(quint64 number, DictationContext& context);
    ~DictationSession() override;

    quint64 number() const { return m_number; }
    Phase phase() const { return m_phase; }
    bool hasEnded() const { return m_ended; }
    // Stops this dictation's tool runs, begun or waiting, and no other's.
    const std::shared_ptr<RunCancellation>& cancellation() const { return m_cancellation; }
    // Since the recording began; 0 before.
    double elapsedSeconds() const { return m_elapsedSeconds; }
    // What started it, as the activation log names it.
    const QString& trigger() const { return m_trigger; }
    void setTrigger(const QString& trigger) { m_trigger = trigger; }

    virtual void start() = 0;
    // The user's stop. One that comes while the microphone still opens is kept
    // until it records; one after the recording ended does nothing.
    virtual void stop(const DictationActivationSource& source) = 0;
    // False: there is no transcription to cancel in this phase.
    virtual bool cancelTranscription() { return false; }
    // Stops what runs and removes the files; the object itself goes later, so a
    // caller up the stack may still hold it.
    void end(Ending ending = {});

    // A callback that runs only while this session has not ended.
    template <typename F>
    auto bind(F f)
    {
        return [session = QPointer<DictationSession>(this), f = std::move(f)](auto&&... args) {
            if (session && !session->m_ended)
                f(std::forward<decltype(args)>(args)...);
        };
    }

signals:
    void phaseChanged();
    void statusChanged(const QString& status);
    void elapsedSecondsChanged();
    // Once, from end(); the owner lets go of the session here.
    void ended(const DictationSession::Ending& ending);

protected:
    void setPhase(Phase phase);
    void say(const QString& status) { emit statusChanged(status); }
    void log(const QString& action, const std::optional<DictationActivationSource>& source = std::nullopt,
             const std::optional<QString>& message = std::nullopt)
    {
        m_context.log(action, source, message);
    }
    // The microphone captures: the clock starts, and the line, the log and the sound say so.
    void recordingBegan(const QString& status);
    void stopClock();

    // Removed when it ends, unless handed on.
    void keepFile(const QString& path);
    void releaseFile(const QString& path) { m_files.removeAll(path); }
    QStringList files() const { return m_files; }

    // What the kind stops when it ends, before its files go; once.
    virtual void stopWork() {}
    // After its owner heard that it ended: what may only follow that (a browser's last event).
    virtual void afterEnded() {}

    DictationContext& m_context;

private:
    void tick();

    const quint64 m_number;
    Phase m_phase = Phase::starting;
    bool m_ended = false;
    QStringList m_files;
    std::shared_ptr<RunCancellation> m_cancellation = std::make_shared<RunCancellation>();
    QTimer m_clock;
    qint64 m_startedAtMs = 0;
    double m_elapsedSeconds = 0;
    QSet<int> m_durationWarnings;
    QString m_trigger;
};

} // namespace velmora
