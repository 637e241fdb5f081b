#include "RecordingKeeper.h"

#include "Platform/Linux/WorkFolder.h"
#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace velmora {

RecordingKeeper::Operations RecordingKeeper::on(std::shared_ptr<KeptRecordingFolder> folder)
{
    return {[folder](const QDateTime& now) { return folder->scan(now); },
            [folder](const KeptRecording& kept) { folder->write(kept); },
            [folder](const QString& audio) { folder->remove(audio); }};
}

RecordingKeeper::Operations RecordingKeeper::in(std::shared_ptr<platform::WorkFolder> folder)
{
    return on(std::make_shared<KeptRecordingFolder>([folder] { return folder ? folder->path() : QString(); }));
}

RecordingKeeper::RecordingKeeper(Operations operations, std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent)
    , m_operations(std::move(operations))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
{
    m_disk.setMaxThreadCount(1);
    // Looked at hourly: a week is not counted to the minute, and nothing wakes the computer for it.
    m_expiry.setInterval(std::chrono::hours(1));
    connect(&m_expiry, &QTimer::timeout, this, &RecordingKeeper::removeExpired);
    m_expiry.start();
}

RecordingKeeper::~RecordingKeeper()
{
    m_disk.waitForDone();
}

void RecordingKeeper::run(std::function<void()> step)
{
    if (step)
        m_disk.start(std::move(step));
}

void RecordingKeeper::scan()
{
    if (!m_operations.scan)
        return;
    QPointer<RecordingKeeper> self(this);
    run([self, scan = m_operations.scan, now = m_clock()] {
        KeptRecordingFolder::Scan result = scan(now);
        platform::postToMainThread([self, result = std::move(result)] {
            if (!self)
                return;
            for (const QString& removed : result.removed)
                qCInfo(logging::recordings).noquote() << "removed" << removed;
            QList<KeptRecording> interrupted;
            for (const KeptRecording& kept : result.kept) {
                const bool listed = std::any_of(self->m_kept.begin(), self->m_kept.end(),
                                                [&](const KeptRecording& k) { return k.audioPath == kept.audioPath; });
                if (listed)
                    continue;
                self->m_kept << kept;
                qCInfo(logging::recordings).noquote()
                    << "found" << QFileInfo(kept.audioPath).fileName() << "not transcribed,"
                    << spokenDuration(kept.seconds) << (kept.heardThrough > 0 ? "with parts heard" : "");
                if (kept.reason == KeptRecording::Reason::interrupted)
                    interrupted << kept;
            }
            if (result.kept.isEmpty())
                return;
            emit self->keptChanged();
            if (!interrupted.isEmpty())
                emit self->found(interrupted);
        });
    });
}

void RecordingKeeper::keep(KeptRecording kept)
{
    if (!kept.keptAt.isValid())
        kept.keptAt = m_clock();
    qCInfo(logging::recordings).noquote() << "kept" << QFileInfo(kept.audioPath).fileName() << "untranscribed:"
                                          << (kept.failure.isEmpty() ? QStringLiteral("interrupted") : kept.failure);
    if (m_operations.write)
        run([write = m_operations.write, kept] { write(kept); });
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(),
                                [&](const KeptRecording& k) { return k.audioPath == kept.audioPath; }),
                 m_kept.end());
    m_kept << kept;
    emit keptChanged();
}

void RecordingKeeper::note(const KeptRecording& progress)
{
    if (m_operations.write)
        run([write = m_operations.write, progress] { write(progress); });
}

std::optional<KeptRecording> RecordingKeeper::take(const QString& audioPath)
{
    const auto it = std::find_if(m_kept.begin(), m_kept.end(),
                                 [&](const KeptRecording& k) { return k.audioPath == audioPath; });
    if (it == m_kept.end())
        return std::nullopt;
    KeptRecording taken = *it;
    m_kept.erase(it);
    emit keptChanged();
    return taken;
}

void RecordingKeeper::discard(const QString& audioPath)
{
    if (!take(audioPath))
        return;
    qCInfo(logging::recordings).noquote() << "discarded" << QFileInfo(audioPath).fileName();
    remove(audioPath);
}

void RecordingKeeper::remove(const QString& audioPath)
{
    if (m_operations.remove)
        run([removeFiles = m_operations.remove, audioPath] { removeFiles(audioPath); });
}

void RecordingKeeper::removeExpired()
{
    const QDateTime now = m_clock();
    QStringList expired;
    for (const KeptRecording& kept : m_kept)
        if (kept.hasExpired(now))
            expired << kept.audioPath;
    for (const QString& audio : expired) {
        take(audio);
        qCInfo(logging::recordings).noquote() << "removed" << QFileInfo(audio).fileName() << ": kept"
                                              << KeptRecording::daysKept << "days without being transcribed";
        remove(audio);
    }
}

} // namespace velmora
