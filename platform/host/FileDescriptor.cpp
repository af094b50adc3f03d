/*
 * Closes the held descriptor once, on Close or on destruction, whichever comes first.
 */
#include "platform/host/FileDescriptor.h"

#include <utility>

#include <unistd.h>

namespace host {

FileDescriptor::~FileDescriptor() {
    Close();
}

bool FileDescriptor::Close() {
    const int fd = std::exchange(m_fd, -1);
    return fd < 0 || ::close(fd) == 0;
}

} // namespace host
