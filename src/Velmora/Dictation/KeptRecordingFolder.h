#pragma once

#include "KeptRecording.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

// The recordings folder as the keeper reads and writes it. Every call blocks on
// the disk: it runs off the main thread, one after another.
class KeptRecordingFolder {
public:
    struct Scan {
        QList<KeptRecording> kept;
        // What went, each with the reason, for the log.
        QStringList removed;
    };

    // `folder`: where the recordings are (a path through the held folder).
    explicit KeptRecordingFolder(std::function<QString()> folder);

    // Every recording in the folder, oldest first. One without a note was left by a crash: its
    // header is repaired from its length and it gets a note, kept from `now`. Expired ones, empty
    // ones, notes without audio and files that are not recordings of ours go. A recording
    // written to since `now` belongs to this run and is left alone.
    Scan scan(const QDateTime& now) const;
    // The note, replaced whole: a crash leaves the old note or the new one.
    bool write(const KeptRecording& kept) const;
    void remove(const QString& audioPath) const;

private:
    std::function<QString()> m_folder;
};

} // namespace velmora
