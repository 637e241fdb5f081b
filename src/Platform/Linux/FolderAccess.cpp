#include "FolderAccess.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform::FolderAccess {

namespace {

bool onlyOurs(const struct stat& info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool isOnlyOurs(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && onlyOurs(info);
}

bool isOnlyOurs(const FileDescriptor& folder)
{
    struct stat info {};
    return folder && ::fstat(folder.get(), &info) == 0 && onlyOurs(info);
}

FileDescriptor open(const QString& folder)
{
    return FileDescriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor openFile(const QString& path)
{
    // Not blocking: a pipe at the name would wait for a writer before the check below could refuse it.
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

namespace {

bool removeEntry(int parent, const char* name)
{
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    // A folder: O_NOFOLLOW refuses a link put in its place since the unlink above.
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return (errno == ELOOP || errno == ENOTDIR) ? ::unlinkat(parent, name, 0) == 0 : errno == ENOENT;
    DIR* entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            emptied = removeEntry(::dirfd(entries), entry->d_name) && emptied;
    }
    ::closedir(entries);
    return emptied && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

QStringList names(const FileDescriptor& folder)
{
    QStringList found;
    DIR* entries = folder ? ::fdopendir(::dup(folder.get())) : nullptr;
    if (entries == nullptr)
        return found;
    ::rewinddir(entries); // the duplicate shares the position with `folder`
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            found.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(entries);
    return found;
}

bool removeTree(int parent, const QString& name)
{
    const QByteArray native = QFile::encodeName(name);
    if (native.isEmpty() || native.contains('/') || native == "." || native == "..")
        return false;
    return removeEntry(parent, native.constData());
}

} // namespace velmora::platform::FolderAccess
