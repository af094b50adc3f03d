/*
 * Reads UDP datagrams from an adopted packet socket, with an eventfd beside it that Wake writes
 * to. Receive polls both descriptors, drops packets larger than the caller's buffer, passes each
 * packet through the reassembly, and returns the first that parses as an IPv4/UDP datagram. Adopt
 * must come before Receive, and Close only once no thread is receiving.
 */
#include "platform/net/PacketReceiver.h"

#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

PacketReceiver::~PacketReceiver() {
    Close();
}

bool PacketReceiver::Adopt(int fd) {
    // Any descriptors held from an earlier Adopt are closed first.
    Close();
    // A packet socket cannot be woken by shutdown() as a UDP socket can: an eventfd beside it.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

PacketReceiver::Result PacketReceiver::Receive(std::span<std::uint8_t> buffer, PacketDatagram& out) {
    for (;;) {
        // The eventfd comes first, so a pending wake wins over packets that are waiting.
        std::array<pollfd, 2> waits{pollfd{m_wakeFd, POLLIN, 0}, pollfd{m_fd, POLLIN, 0}};
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return Result::Failed;
        }
        // The eventfd counter is never read back here, so after one Wake every later Receive also
        // returns Woken.
        if ((waits[0].revents & POLLIN) != 0)
            return Result::Woken;
        if ((waits[1].revents & (POLLERR | POLLNVAL)) != 0)
            return Result::Failed;
        if ((waits[1].revents & POLLIN) == 0)
            continue;
        // MSG_TRUNC: the packet's real length, so that a packet longer than buffer is told apart.
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Result::Failed;
        }
        // With MSG_TRUNC, n is the packet's full length: a 3000-byte packet into a 2048-byte
        // buffer gives 3000 and is skipped rather than parsed cut short.
        if (static_cast<std::size_t>(n) > buffer.size())
            continue;
        std::span<const std::uint8_t> whole = buffer.first(static_cast<std::size_t>(n));
        const FragmentReassembly::Result step = m_reassembly.Add(whole, FragmentReassembly::Clock::now());
        if (step == FragmentReassembly::Result::Complete)
            whole = m_reassembly.Completed();
        else if (step != FragmentReassembly::Result::NotFragment)
            continue;
        const auto parsed = ParsePacketDatagram(whole);
        if (!parsed)
            continue;
        out = *parsed;
        return Result::Datagram;
    }
}

void PacketReceiver::Wake() {
    if (m_wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    // A failed write is ignored; the eventfd is non-blocking, so Wake never blocks.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void PacketReceiver::Close() {
    if (m_fd >= 0)
        close(m_fd);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    // Reset so a second Close, including the one in the destructor, closes nothing twice.
    m_fd = -1;
    m_wakeFd = -1;
}

} // namespace net
