#pragma once

#include "FileDescriptor.h"
#include "Platform/SystemError.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace velmora::platform {

// Where a running copy keeps its recordings and the tools' input: a folder held
// open for the copy's life and reached only through that descriptor, so that a
// cleaner that removes its name, or another user who makes the name again, can
// never put a link, a pipe or a folder of theirs where a recording goes.
class WorkFolder {
public:
    // This copy's own folder: a new subfolder, locked while the copy runs, of the
    // user's private folder (velmora in $XDG_RUNTIME_DIR, else velmora-<uid> in the
    // temporary folder, else a fresh one). The subfolders of copies that no longer
    // run are removed first; those of running copies are left alone.
    [[nodiscard]] static std::variant<std::shared_ptr<WorkFolder>, SystemError> forThisCopy();
    // An existing folder of this user that no one else may enter, held from now on;
    // nothing when it is not one.
    static std::shared_ptr<WorkFolder> at(const QString& folder);

    // A copy's own folder is removed with all it holds.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder as a path through the held descriptor (/proc/self/fd/N): a name
    // under it reaches this folder whatever has happened at its name since. A copy's
    // folder that went away is made again, and checked, first; empty when it cannot be.
    // Good in this process only: a child is given an open file, never this path.
    QString path();
    // A new file of this name here, for this user alone (0600), never through a link
    // or over anything already there; its path under path().
    [[nodiscard]] std::variant<QString, SystemError> create(const QString& name);
    // The folder's own name where the user can find it (for messages and logs).
    QString location() const;

private:
    struct Held {
        FileDescriptor base;   // the user's private folder, share-locked: cleaners skip it
        FileDescriptor folder; // this copy's subfolder, lock held: a running copy's
        QString location;
        QString name;          // the subfolder's name in base; empty for a folder given with at()
    };
    explicit WorkFolder(Held held);
    static std::variant<Held, SystemError> makeForThisCopy();
    bool isGone() const;

    mutable QMutex m_lock;
    Held m_held;
    // Folders made again keep their predecessors open: a path given out through an old
    // descriptor must never come to name whatever later takes its number.
    std::vector<Held> m_retired;
};

} // namespace velmora::platform
