#include "AnonymousFile.h"

#include <QFile>

#include <sys/mman.h>

namespace velmora::platform {

std::variant<AnonymousFile, SystemError> AnonymousFile::create(const QString& label)
{
    FileDescriptor fd(::memfd_create(QFile::encodeName(label).constData(), MFD_CLOEXEC));
    if (!fd)
        return SystemError::last();
    return AnonymousFile(std::move(fd));
}

QString AnonymousFile::path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd.get());
}

} // namespace velmora::platform
