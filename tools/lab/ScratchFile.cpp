/*
 * Creates a new file holding text through ScratchFile's exclusive, no-follow flags, retrying
 * interrupted writes and reporting the first error that write or close gives.
 */
#include "tools/lab/ScratchFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace lab {

void ScratchFile::Write(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), kCreateFlags | O_CLOEXEC, kMode);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    // A close failure is reported only when no write error came first, so the earlier errno is the
    // one kept.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

} // namespace lab
