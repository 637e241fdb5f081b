#pragma once

#include "KeptRecording.h"
#include "KeptRecordingFolder.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

namespace platform {
class WorkFolder;
}

// The recordings whose text is not safe yet, on the main thread: those left by a
// crash or a quit, found at launch, and those whose transcription failed or was
// canceled. Each stays, with its note, until it is transcribed, discarded, or a
// week has passed. The folder is read and written off the main thread, one step
// after another, so a note never outlives the removal that came after it.
class RecordingKeeper final : public QObject {
    Q_OBJECT
public:
    // The folder's operations; each blocks and runs on the keeper's own thread.
    struct Operations {
        std::function<KeptRecordingFolder::Scan(const QDateTime& now)> scan;
        std::function<void(const KeptRecording&)> write;
        std::function<void(const QString& audioPath)> remove;
    };
    static Operations on(std::shared_ptr<KeptRecordingFolder> folder);
    // The recordings folder held open (none: nothing is kept on disk).
    static Operations in(std::shared_ptr<platform::WorkFolder> folder);

    explicit RecordingKeeper(Operations operations, std::function<QDateTime()> clock = {}, QObject* parent = nullptr);
    // Steps already asked for are finished: a note or a removal is never left half done.
    ~RecordingKeeper() override;

    // What earlier runs left: `found` names those Velmora never got to transcribe.
    void scan();
    // A dictation's recording that is not transcribed: listed and noted.
    void keep(KeptRecording kept);
    // The progress of a dictation still under way, noted for a crash; not listed.
    void note(const KeptRecording& progress);
    // Handed to a new attempt: no longer listed, its files stay.
    std::optional<KeptRecording> take(const QString& audioPath);
    // The user let it go.
    void discard(const QString& audioPath);
    // Its text is safe: the recording and its note go.
    void remove(const QString& audioPath);

    const QList<KeptRecording>& kept() const { return m_kept; }
    QDateTime now() const { return m_clock(); }
    // Those past their week go, each with a log line; hourly, and at once when asked.
    void removeExpired();

signals:
    void keptChanged();
    // Recordings of earlier runs that were never transcribed, found at launch.
    void found(const QList<KeptRecording>& interrupted);

private:
    void run(std::function<void()> step);

    Operations m_operations;
    std::function<QDateTime()> m_clock;
    QList<KeptRecording> m_kept;
    QThreadPool m_disk;
    QTimer m_expiry;
};

} // namespace velmora
