/*
 * Passes byte messages over Unix sockets with file descriptors attached as SCM_RIGHTS ancillary
 * data. Sending packs up to kMaxPassedDescriptors ints into one control message. Receiving
 * collects every descriptor that arrived into a ReceivedMessage, which closes them when it is
 * destroyed or assigned over, so ownership moves with the object. Both directions retry on EINTR.
 */
#include "recvhelper/DescriptorPassing.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace recvhelper {

bool SendWithDescriptors(int unixFd, std::span<const std::uint8_t> bytes, const std::vector<int>& fds) {
    // An empty payload is refused, because the descriptors need at least one data byte to travel
    // with.
    if (fds.size() > kMaxPassedDescriptors || bytes.empty())
        return false;
    iovec data{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // Sized for the largest allowed set and aligned for cmsghdr, so that the CMSG macros can walk
    // it.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)> control{};
    if (!fds.empty()) {
        message.msg_control = control.data();
        // The control length covers only the descriptors actually sent.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent = -1;
    do {
        sent = sendmsg(unixFd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A partial send counts as a failure.
    return sent == static_cast<ssize_t>(bytes.size());
}

ReceivedMessage::~ReceivedMessage() {
    for (const int fd : fds)
        close(fd);
}

ReceivedMessage::ReceivedMessage(ReceivedMessage&& other) noexcept
    : bytes(std::move(other.bytes)), fds(std::exchange(other.fds, {})), ended(other.ended),
      truncated(other.truncated) {}

ReceivedMessage& ReceivedMessage::operator=(ReceivedMessage&& other) noexcept {
    if (this != &other) {
        // Closes the descriptors this object already held before it takes over the other's.
        for (const int fd : fds)
            close(fd);
        bytes = std::move(other.bytes);
        fds = std::exchange(other.fds, {});
        ended = other.ended;
        truncated = other.truncated;
    }
    return *this;
}

ReceivedMessage ReceiveWithDescriptors(int unixFd, std::size_t maxBytes) {
    ReceivedMessage received;
    // One byte more than allowed, so that a message of exactly maxBytes is told from a longer one
    // even where the socket does not report truncation.
    received.bytes.resize(maxBytes + 1);
    iovec data{received.bytes.data(), received.bytes.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)> control{};
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t n = -1;
    do {
        // MSG_CMSG_CLOEXEC marks the received descriptors close-on-exec as they arrive.
        n = recvmsg(unixFd, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);

    // Every descriptor that came is ours to close, whatever else is wrong with the message.
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
        // Headers of another kind, or ones too short to hold a length, are skipped.
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS || h->cmsg_len < CMSG_LEN(0))
            continue;
        // Example: a cmsg_len of CMSG_LEN(2 * sizeof(int)) gives k = 2 descriptors.
        const std::size_t k = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < k; ++i) {
            int fd = -1;
            // Copied with memcpy because CMSG_DATA need not be aligned for int.
            std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
            received.fds.push_back(fd);
        }
    }
    // A result of 0 means the peer closed and a negative one means the read failed; either way,
    // any descriptors that came are still owned and will be closed with the message.
    if (n <= 0) {
        received.bytes.clear();
        received.ended = true;
        return received;
    }
    received.bytes.resize(static_cast<std::size_t>(n));
    // Example: with maxBytes 16, reading 17 bytes marks the message truncated; MSG_CTRUNC covers
    // descriptors that did not fit the control buffer.
    received.truncated =
        received.bytes.size() > maxBytes || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    return received;
}

} // namespace recvhelper
