#include "KeptRecordingFolder.h"

#include "Platform/Linux/AtomicFile.h"
#include "Platform/Linux/CappedFileRead.h"
#include "Platform/Linux/SoundFile.h"
#include "Platform/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace velmora {

namespace {

constexpr qint64 noteLimit = 4 * 1024 * 1024;
constexpr double sampleRate = 16000;

std::optional<KeptRecording> readNote(const QString& audioPath)
{
    const auto bytes = platform::CappedFileRead::read(KeptRecording::notePathOf(audioPath), noteLimit);
    if (!std::holds_alternative<QByteArray>(bytes))
        return std::nullopt;
    const QJsonDocument note = QJsonDocument::fromJson(std::get<QByteArray>(bytes));
    return note.isObject() ? KeptRecording::fromJson(note.object(), audioPath) : std::nullopt;
}

} // namespace

KeptRecordingFolder::KeptRecordingFolder(std::function<QString()> folder)
    : m_folder(std::move(folder))
{
}

KeptRecordingFolder::Scan KeptRecordingFolder::scan(const QDateTime& now) const
{
    Scan scan;
    const QString path = m_folder();
    if (path.isEmpty())
        return scan;
    const QDir folder(path);
    const QStringList recordings = folder.entryList({QStringLiteral("velmora-*.wav")}, QDir::Files | QDir::System);
    for (const QString& name : recordings) {
        const QString audio = folder.filePath(name);
        // Made since this scan was asked for: a dictation of this run, still being recorded.
        if (QFileInfo(audio).lastModified() >= now)
            continue;
        std::optional<KeptRecording> kept = readNote(audio);
        // A crash may have left the header behind the samples; a note never speaks for the length.
        const auto frames = platform::SoundFile::repairLength(audio);
        if (!frames || *frames == 0) {
            remove(audio);
            scan.removed << name + (frames ? QStringLiteral(": nothing was recorded") : QStringLiteral(": not a recording"));
            continue;
        }
        const double seconds = double(*frames) / sampleRate;
        if (!kept) {
            KeptRecording found;
            found.audioPath = audio;
            const QFileInfo info(audio);
            // Its last write was the end of the recording.
            found.recordedAt = info.birthTime().isValid() ? info.birthTime()
                                                          : info.lastModified().addMSecs(-qint64(seconds * 1000));
            found.keptAt = now;
            kept = found;
        }
        if (!kept->keptAt.isValid())
            kept->keptAt = now;
        kept->seconds = seconds;
        kept->heardThrough = std::min(kept->heardThrough, *frames);
        if (kept->hasExpired(now)) {
            remove(audio);
            scan.removed << name + QStringLiteral(": kept %1 days without being transcribed").arg(KeptRecording::daysKept);
            continue;
        }
        write(*kept);
        scan.kept << *kept;
    }
    // A note whose recording went (removed by hand, or the removal stopped half way).
    for (const QString& name : folder.entryList({QStringLiteral("velmora-*.json")}, QDir::Files)) {
        const QString audio = folder.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".wav"));
        if (!QFileInfo::exists(audio) && QFile::remove(folder.filePath(name)))
            scan.removed << name + QStringLiteral(": its recording is gone");
    }
    std::sort(scan.kept.begin(), scan.kept.end(),
              [](const KeptRecording& a, const KeptRecording& b) { return a.recordedAt < b.recordedAt; });
    return scan;
}

bool KeptRecordingFolder::write(const KeptRecording& kept) const
{
    const auto failed = platform::AtomicFile::write(kept.notePath(), QJsonDocument(kept.toJson()).toJson(), 0600);
    if (failed)
        qCWarning(logging::recordings).noquote()
            << "the note of" << QFileInfo(kept.audioPath).fileName() << "was not written:" << failed->description();
    return !failed;
}

void KeptRecordingFolder::remove(const QString& audioPath) const
{
    // The audio first: a note left alone is removed at the next launch, a recording never is unread.
    QFile::remove(audioPath);
    QFile::remove(KeptRecording::notePathOf(audioPath));
}

} // namespace velmora
