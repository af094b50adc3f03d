/*
 * Finds the launcher's socket from an environment variable holding a descriptor number and caches
 * it for the process; AskLauncher sends the launcher one byte with the helper's socket end
 * attached.
 */
#include "recvhelper/HelperLauncher.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>

#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/RequestCheck.h"

namespace recvhelper {
namespace {

int FindLauncherSocket() {
    const char* text = std::getenv(kLauncherVariable);
    if (text == nullptr)
        return -1;
    const std::string_view value(text);
    int fd = -1;
    // The whole value must be a non-negative decimal number; for example, "12x" or an empty value
    // gives -1.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || fd < 0 ||
        !IsAnswerSocket(fd))
        return -1;
    const int flags = fcntl(fd, F_GETFD);
    // Close-on-exec keeps the launcher socket out of any program this process starts.
    if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
        return -1;
    return fd;
}

} // namespace

int LauncherSocket() {
    // Computed on the first call only; later calls return the same value, including -1.
    static const int fd = FindLauncherSocket();
    return fd;
}

bool AskLauncher(int launcherFd, int helperEnd) {
    const unsigned char ask = kLauncherAsk;
    return SendWithDescriptors(launcherFd, std::span(&ask, 1), {helperEnd});
}

} // namespace recvhelper
