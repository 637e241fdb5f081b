#include "WorkFolder.h"

#include "FolderAccess.h"
#include "PrivateTemporaryFolder.h"

#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::platform {

namespace {

const QString ownPrefix = QStringLiteral("copy-");
// A subfolder is named this until its lock is held, so no cleaner takes it before.
const QString newPrefix = QStringLiteral("new-");

// A real folder of this user that no one else may enter.
std::optional<SystemError> checkPrivate(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return SystemError::last();
    if (!S_ISDIR(info.st_mode))
        return SystemError(ENOTDIR);
    if (info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0)
        return SystemError(EPERM);
    return std::nullopt;
}

FileDescriptor openFolderIn(int parent, const QByteArray& name)
{
    return FileDescriptor(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Copies that ended without removing their folder (a crash, a kill): nobody holds its lock.
// A "new-" folder is left alone: its copy may not have taken the lock yet.
void removeEnded(const FileDescriptor& base)
{
    for (const QString& name : FolderAccess::names(base)) {
        if (!name.startsWith(ownPrefix))
            continue;
        const FileDescriptor folder = openFolderIn(base.get(), QFile::encodeName(name));
        if (folder && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0)
            FolderAccess::removeTree(base.get(), name);
    }
}

} // namespace

WorkFolder::WorkFolder(Held held)
    : m_held(std::move(held))
{
}

WorkFolder::~WorkFolder()
{
    if (!m_held.name.isEmpty() && m_held.base)
        FolderAccess::removeTree(m_held.base.get(), m_held.name);
}

std::variant<WorkFolder::Held, SystemError> WorkFolder::makeForThisCopy()
{
    const auto chosen = PrivateTemporaryFolder::ensure();
    if (const auto* error = std::get_if<SystemError>(&chosen))
        return *error;
    const QString basePath = std::get<QString>(chosen);
    Held held;
    held.base = FileDescriptor(
        ::open(QFile::encodeName(basePath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.base)
        return SystemError(errno == ELOOP ? ENOTDIR : errno);
    // Checked again on what was opened: the name may have changed hands since it was made.
    if (const auto error = checkPrivate(held.base.get()))
        return *error;
    ::flock(held.base.get(), LOCK_SH | LOCK_NB);
    removeEnded(held.base);

    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray made = QFile::encodeName(newPrefix + unique);
    if (::mkdirat(held.base.get(), made.constData(), 0700) != 0)
        return SystemError::last();
    held.folder = openFolderIn(held.base.get(), made);
    if (!held.folder || ::flock(held.folder.get(), LOCK_EX | LOCK_NB) != 0) {
        const SystemError error = SystemError::last();
        FolderAccess::removeTree(held.base.get(), QFile::decodeName(made));
        return error;
    }
    held.name = ownPrefix + unique;
    if (::renameat(held.base.get(), made.constData(), held.base.get(), QFile::encodeName(held.name).constData()) != 0) {
        const SystemError error = SystemError::last();
        FolderAccess::removeTree(held.base.get(), QFile::decodeName(made));
        return error;
    }
    if (const auto error = checkPrivate(held.folder.get()))
        return *error;
    held.location = basePath + QLatin1Char('/') + held.name;
    return held;
}

std::variant<std::shared_ptr<WorkFolder>, SystemError> WorkFolder::forThisCopy()
{
    auto held = makeForThisCopy();
    if (const auto* error = std::get_if<SystemError>(&held))
        return *error;
    return std::shared_ptr<WorkFolder>(new WorkFolder(std::move(std::get<Held>(held))));
}

std::shared_ptr<WorkFolder> WorkFolder::at(const QString& folder)
{
    if (folder.isEmpty())
        return nullptr;
    Held held;
    held.folder = FileDescriptor(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.folder || checkPrivate(held.folder.get()))
        return nullptr;
    held.location = folder;
    return std::shared_ptr<WorkFolder>(new WorkFolder(std::move(held)));
}

bool WorkFolder::isGone() const
{
    struct stat info {};
    return ::fstat(m_held.folder.get(), &info) != 0 || info.st_nlink == 0;
}

QString WorkFolder::path()
{
    QMutexLocker locked(&m_lock);
    if (isGone()) {
        if (m_held.name.isEmpty())
            return QString();
        auto again = makeForThisCopy();
        if (std::holds_alternative<SystemError>(again))
            return QString();
        m_retired.push_back(std::exchange(m_held, std::move(std::get<Held>(again))));
    }
    return QStringLiteral("/proc/self/fd/%1").arg(m_held.folder.get());
}

std::variant<QString, SystemError> WorkFolder::create(const QString& name)
{
    const QString folder = path();
    if (folder.isEmpty())
        return SystemError(ENOENT);
    const QByteArray native = QFile::encodeName(name);
    if (native.isEmpty() || native.contains('/'))
        return SystemError(EINVAL);
    QMutexLocker locked(&m_lock);
    const FileDescriptor file(::openat(m_held.folder.get(), native.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return SystemError::last();
    return QStringLiteral("/proc/self/fd/%1/").arg(m_held.folder.get()) + name;
}

QString WorkFolder::location() const
{
    QMutexLocker locked(&m_lock);
    return m_held.location;
}

} // namespace velmora::platform
