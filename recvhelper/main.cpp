// tavlin-recv-helper: the one small program that may hold CAP_NET_RAW. It never hands a packet socket
// to anyone. On the Unix socket it was given it takes one request:
//   relay: with the caller's bound UDP sockets passed beside it (the proof that the caller holds those
//          ports), it opens one filtered packet socket per socket, on the socket's interface and for its
//          port only, and relays every datagram those filters keep, one frame each, until the caller
//          closes its end or ends;
//   probe: it sends address-conflict ARP probes it builds itself for the addresses named (inside the
//          interface's networks) and answers per address.
// Before it reads any network data it drops every capability, sets no-new-privs and confines itself to
// the few system calls relaying needs.
//
//   tavlin-recv-helper FD
//   tavlin-recv-helper --launch -- PROGRAM [ARGS...]
//
// FD: an inherited Unix socket (SOCK_SEQPACKET). Exit status 0 when done, 2 for a bad command line or
// request (a message on standard error and, where FD can carry it, a refusal frame; nothing is
// opened), 1 when the helper cannot confine itself.
// --launch: for a service whose manager grants the capability to the process it starts (Launcher.h):
// PROGRAM runs without it and asks this process for helpers, each a forked child serving as above.
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/FragmentReassembly.h"
#include "platform/net/PacketDatagram.h"
#include "recvhelper/ArpProbing.h"
#include "recvhelper/Confinement.h"
#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/Launcher.h"
#include "recvhelper/PacketSocket.h"
#include "recvhelper/RelayFrame.h"
#include "recvhelper/RelayRequest.h"
#include "recvhelper/RequestCheck.h"

namespace {

constexpr int kBadRequest = 2;
constexpr int kCannotConfine = 1;
// A caller that starts the helper sends its request at once.
constexpr int kRequestWaitMs = 5000;
// A packet socket gives the IP packet: headers, payload, and link padding.
constexpr std::size_t kPacketSize = 2048;
// Room asked for in the kernel's queues (each is capped at what net.core.rmem_max/wmem_max allow):
// a refresh makes every camera of a segment answer at once.
constexpr int kPacketQueueBytes = 8 << 20;
constexpr int kRelayQueueBytes = 8 << 20;
// Packets relayed from one socket before the others get their turn.
constexpr int kBatch = 64;

void Say(const std::string& text) {
    std::fputs(("tavlin-recv-helper: " + text + "\n").c_str(), stderr);
}

[[noreturn]] void Refuse(int answerFd, const std::string& reason) {
    Say(reason);
    const std::vector<std::uint8_t> frame = recvhelper::RefusedFrame(reason);
    send(answerFd, frame.data(), frame.size(), MSG_NOSIGNAL);
    _exit(kBadRequest);
}

bool Send(int answerFd, std::span<const std::uint8_t> frame) {
    ssize_t sent = -1;
    do {
        sent = send(answerFd, frame.data(), frame.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(frame.size());
}

void ConfineOrEnd() {
    if (!recvhelper::Confine()) {
        Say("cannot drop its capabilities or confine itself");
        _exit(kCannotConfine);
    }
}

// Relays until the caller closes its end, or a send to it fails. Fragments are put together here,
// before the port test: the filter lets every UDP fragment of the interface through (only the first
// carries the ports), and the caller must get nothing but its own port's answers. So the caller sees
// only whole datagrams, the same frames as ever.
[[noreturn]] void Relay(int answerFd, const std::vector<int>& packetSockets,
                        const std::vector<std::uint16_t>& ports) {
    std::vector<pollfd> waits{pollfd{answerFd, POLLIN, 0}};
    std::vector<std::uint8_t> slotOf;
    std::vector<net::FragmentReassembly> reassembly;
    for (std::size_t slot = 0; slot < packetSockets.size(); ++slot) {
        if (packetSockets[slot] >= 0) {
            waits.push_back(pollfd{packetSockets[slot], POLLIN, 0});
            slotOf.push_back(static_cast<std::uint8_t>(slot));
        }
    }
    reassembly.resize(slotOf.size());
    std::vector<std::uint8_t> packet(kPacketSize);
    std::vector<std::uint8_t> frame(recvhelper::kMaxFrameSize);
    for (;;) {
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            _exit(0);
        }
        // The caller never writes after its request: anything on its end, or its end closed, ends us.
        if (waits[0].revents != 0)
            _exit(0);
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if ((waits[i].revents & (POLLERR | POLLNVAL)) != 0)
                _exit(0);
            if ((waits[i].revents & POLLIN) == 0)
                continue;
            const std::uint8_t slot = slotOf[i - 1];
            for (int taken = 0; taken < kBatch; ++taken) {
                // MSG_TRUNC: the packet's real length, so that a packet longer than the buffer is skipped.
                const ssize_t n = recv(waits[i].fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
                if (n < 0)
                    break;
                if (static_cast<std::size_t>(n) > packet.size())
                    continue;
                std::span<const std::uint8_t> whole(packet.data(), static_cast<std::size_t>(n));
                const auto step = reassembly[i - 1].Add(whole, std::chrono::steady_clock::now());
                if (step == net::FragmentReassembly::Result::Complete)
                    whole = reassembly[i - 1].Completed();
                else if (step != net::FragmentReassembly::Result::NotFragment)
                    continue;
                const auto d = net::ParsePacketDatagram(whole);
                if (!d || !recvhelper::IsSlotDatagram(*d, ports[slot]))
                    continue;
                recvhelper::RelayedDatagram relayed;
                relayed.slot = slot;
                relayed.source = d->source;
                relayed.destination = d->destination;
                relayed.sourcePort = d->sourcePort;
                relayed.destinationPort = d->destinationPort;
                relayed.length = static_cast<std::uint32_t>(d->payload.size());
                relayed.payload = d->payload;
                const std::size_t size = recvhelper::WriteDatagramFrame(relayed, frame);
                if (!Send(answerFd, std::span<const std::uint8_t>(frame.data(), size)))
                    _exit(0);
            }
        }
    }
}

[[noreturn]] void ServeRelay(int answerFd, const recvhelper::RelayRequest& request,
                             const std::vector<int>& lent) {
    if (lent.size() != request.ifindexes.size())
        Refuse(answerFd, "the request names " + std::to_string(request.ifindexes.size()) + " sockets, " +
                             std::to_string(lent.size()) + " came");
    std::vector<std::uint16_t> ports;
    for (std::size_t i = 0; i < lent.size(); ++i) {
        std::string error;
        const auto facts = recvhelper::UsableInterface(request.ifindexes[i], error);
        const auto port = facts ? recvhelper::HeldPort(lent[i], *facts, error) : std::nullopt;
        if (!port)
            Refuse(answerFd, error);
        ports.push_back(*port);
    }
    std::vector<int> opened;
    std::vector<bool> relayed;
    for (std::size_t i = 0; i < lent.size(); ++i) {
        const int fd = recvhelper::OpenPacketSocket(request.ifindexes[i], ports[i]);
        if (fd >= 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kPacketQueueBytes, sizeof kPacketQueueBytes);
        opened.push_back(fd);
        relayed.push_back(fd >= 0);
    }
    setsockopt(answerFd, SOL_SOCKET, SO_SNDBUF, &kRelayQueueBytes, sizeof kRelayQueueBytes);
    ConfineOrEnd();
    const std::vector<std::uint8_t> ready = recvhelper::ReadyFrame(relayed);
    if (!Send(answerFd, ready))
        _exit(0);
    // The lent sockets stay open here: while the helper relays, their ports stay held.
    Relay(answerFd, opened, ports);
}

[[noreturn]] void ServeProbe(int answerFd, const recvhelper::RelayRequest& request,
                             const std::vector<int>& lent) {
    if (!lent.empty())
        Refuse(answerFd, "a probe request takes no descriptors");
    std::string error;
    const auto facts = recvhelper::UsableInterface(request.ifindex, error);
    if (!facts)
        Refuse(answerFd, error);
    if (!facts->mac)
        Refuse(answerFd, "interface " + facts->name + " has no Ethernet address");
    for (const std::uint32_t address : request.addresses)
        if (!recvhelper::InsideNetworks(*facts, address))
            Refuse(answerFd,
                   "an address to probe is not a host address inside the networks of " + facts->name);
    const int fd = recvhelper::OpenArpSocket(request.ifindex);
    if (fd < 0) {
        Say("cannot open an ARP socket on " + facts->name);
        _exit(kCannotConfine);
    }
    ConfineOrEnd();
    const auto answers = recvhelper::ProbeAddresses(fd, request.ifindex, *facts->mac, request.addresses,
                                                    std::chrono::milliseconds(request.waitMs));
    Send(answerFd, recvhelper::ProbedFrame(answers));
    _exit(0);
}

// Takes the one request that comes on answerFd and serves it; never returns.
[[noreturn]] void Serve(int answerFd) {
    if (!recvhelper::IsAnswerSocket(answerFd)) {
        Say("FD is not a Unix socket of type SOCK_SEQPACKET");
        _exit(kBadRequest);
    }
    pollfd p{answerFd, POLLIN, 0};
    if (poll(&p, 1, kRequestWaitMs) != 1)
        Refuse(answerFd, "no request came");
    const recvhelper::ReceivedMessage message =
        recvhelper::ReceiveWithDescriptors(answerFd, recvhelper::kMaxRequestBytes);
    if (message.ended)
        Refuse(answerFd, "no request came");
    if (message.truncated)
        Refuse(answerFd, "request too long, or too many descriptors");
    std::string reason;
    const auto request = recvhelper::ParseRelayRequest(message.bytes, reason);
    if (!request)
        Refuse(answerFd, reason);
    if (request->kind == recvhelper::RelayRequest::Kind::Relay)
        ServeRelay(answerFd, *request, message.fds);
    ServeProbe(answerFd, *request, message.fds);
}

} // namespace

int main(int argc, char** argv) {
    // The launcher is a service's main process: it outlives whatever thread started it (a service
    // manager, a shell) and ends with its program instead.
    if (argc >= 2 && std::string_view(argv[1]) == "--launch")
        return recvhelper::RunLauncher(argc, argv, &Serve);
    // A one-request helper ends with the thread that started it; a parent gone before this line is
    // caught by the check.
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent)
        return kCannotConfine;

    int answerFd = -1;
    const std::string_view fdText = argc == 2 ? std::string_view(argv[1]) : std::string_view();
    const auto [end, error] = std::from_chars(fdText.data(), fdText.data() + fdText.size(), answerFd);
    if (argc != 2 || fdText.empty() || error != std::errc() || end != fdText.data() + fdText.size() ||
        answerFd < 0) {
        std::fputs("usage: tavlin-recv-helper FD (a Unix socket of type SOCK_SEQPACKET; the request comes "
                   "on it)\n"
                   "       tavlin-recv-helper --launch -- PROGRAM [ARGS...] (PROGRAM runs without any "
                   "capability and asks this process for receive helpers)\n",
                   stderr);
        return kBadRequest;
    }
    Serve(answerFd);
}
