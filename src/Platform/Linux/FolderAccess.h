#pragma once

#include "FileDescriptor.h"

#include <QString>
#include <QStringList>

namespace velmora::platform {

// Who else may change a folder: a copy that replaces its own files must be the
// only one who can, or another could swap what it checked before it is used.
namespace FolderAccess {

// Owned by this user, and writable neither by the group nor by others.
bool isOnlyOurs(const QString& path);
bool isOnlyOurs(const FileDescriptor& folder);
// The folder itself, held open so that later steps work in it whatever is renamed around it.
FileDescriptor open(const QString& folder);
// A regular file for reading, never through a link at its last name, never a pipe or a device.
FileDescriptor openFile(const QString& path);
// The names in the open folder, "." and ".." left out.
QStringList names(const FileDescriptor& folder);
// Removes `name` in the open folder `parent` and, for a folder, all it holds, each
// step through a descriptor: a link is removed itself, never followed, even one
// swapped in for a folder while it is being emptied. False if anything stayed.
bool removeTree(int parent, const QString& name);

} // namespace FolderAccess

} // namespace velmora::platform
