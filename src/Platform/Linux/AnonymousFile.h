#pragma once

#include "FileDescriptor.h"
#include "Platform/SystemError.h"

#include <QString>

#include <variant>

namespace velmora::platform {

// A file in memory with no name in any folder (memfd): audio made for one tool
// run that no one else can see, replace or read, gone when the last holder closes it.
class AnonymousFile {
public:
    [[nodiscard]] static std::variant<AnonymousFile, SystemError> create(const QString& label);

    // A path that reaches it from this process only (/proc/self/fd/N), for libraries that open by path.
    QString path() const;
    // Read from its start by whoever is handed it, a child's standard input among them.
    int descriptor() const { return m_fd.get(); }

private:
    explicit AnonymousFile(FileDescriptor fd) : m_fd(std::move(fd)) {}
    FileDescriptor m_fd;
};

} // namespace velmora::platform
