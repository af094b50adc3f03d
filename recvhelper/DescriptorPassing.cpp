#include "recvhelper/DescriptorPassing.h"

#include <array>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace recvhelper {

bool SendDescriptors(int unixFd, const std::vector<int>& opened) {
    if (opened.empty() || opened.size() > kMaxSockets)
        return false;
    std::array<std::uint8_t, kMaxSockets> flags{};
    std::vector<int> fds;
    for (std::size_t i = 0; i < opened.size(); ++i) {
        flags[i] = opened[i] >= 0 ? 1 : 0;
        if (opened[i] >= 0)
            fds.push_back(opened[i]);
    }
    iovec data{flags.data(), opened.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxSockets)> control{};
    if (!fds.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    return sendmsg(unixFd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(opened.size());
}

std::vector<int> ReceiveDescriptors(int unixFd, std::size_t count) {
    if (count == 0 || count > kMaxSockets)
        return {};
    std::array<std::uint8_t, kMaxSockets> flags{};
    iovec data{flags.data(), flags.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxSockets)> control{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t n = recvmsg(unixFd, &message, MSG_CMSG_CLOEXEC);

    std::vector<int> received;
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS || h->cmsg_len < CMSG_LEN(0))
            continue;
        const std::size_t k = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < k; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
            received.push_back(fd);
        }
    }
    std::vector<int> result(count, -1);
    std::size_t next = 0;
    const bool sound =
        n == static_cast<ssize_t>(count) && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    for (std::size_t i = 0; sound && i < count; ++i)
        if (flags[i] == 1 && next < received.size())
            result[i] = received[next++];
    // Whatever was not matched to a request is not ours to keep.
    for (std::size_t i = sound ? next : 0; i < received.size(); ++i)
        close(received[i]);
    if (!sound)
        return {};
    return result;
}

} // namespace recvhelper
