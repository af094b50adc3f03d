#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

#include "recvhelper/RelayFrame.h"

namespace recvhelper {

// One slot that wants what reaches its port beside the reverse-path filter and the firewall: its own
// bound UDP socket (the proof that the caller holds the port, lent to the helper), the interface the
// slot searches on, and the socket's port.
struct PacketSocketRequest {
    unsigned ifindex = 0;
    int udpFd = -1;
    std::uint16_t port = 0;
};

// A running receive helper that relays, for the slots it accepted, every datagram its filtered packet
// sockets keep. Receive runs on one thread while another may Wake it. Destroying it closes the Unix
// socket, on which the helper ends, and reaps the helper (pid -1: a launcher started it and reaps it).
class HelperRelay {
  public:
    enum class Result { Datagram, Woken, Ended };

    HelperRelay(int fd, pid_t pid);
    ~HelperRelay();
    HelperRelay(const HelperRelay&) = delete;
    HelperRelay& operator=(const HelperRelay&) = delete;

    // Blocks until a datagram frame arrives (read into buffer of at least kMaxFrameSize bytes; out's
    // payload points there), Wake is called, or the helper has gone.
    Result Receive(std::span<std::uint8_t> buffer, RelayedDatagram& out);
    // Any thread: makes a blocked (or the next) Receive return Woken.
    void Wake();
    pid_t HelperPid() const { return m_pid; }
    // False when it cannot be woken (no eventfd could be made): not to be read then.
    bool CanWake() const { return m_wakeFd >= 0; }

  private:
    // A frame already queued, without waiting; false when none is.
    bool TakeQueued(std::span<std::uint8_t> buffer, RelayedDatagram& out, bool& ended);

    int m_fd = -1;
    int m_wakeFd = -1;
    pid_t m_pid = -1;
    std::atomic<bool> m_woken{false};
};

// Where each slot's replies come from beside its UDP socket.
struct PacketSources {
    // In-process (this process holds CAP_NET_RAW): a packet socket per request, -1 where none.
    std::vector<int> sockets;
    // Else the helper relays: relayed says which requests it carries.
    std::unique_ptr<HelperRelay> relay;
    std::vector<bool> relayed;
    // Why the helper refused, where it did; empty otherwise.
    std::string refused;

    bool Any() const;
};

// How a searcher gets its packet sources: OpenPacketSources with the helper's path, or a stand-in.
using PacketSourceOpener = std::function<PacketSources(const std::vector<PacketSocketRequest>&)>;

// Whether the calling process holds CAP_NET_RAW in its effective set (root does).
bool HoldsNetRaw();

// A process holding CAP_NET_RAW opens the packet sockets itself (OpenPacketSocket's filter and
// lock). Any other starts the receive helper at helperPath, lends it each request's UDP socket, and
// gets a relay; nothing when the helper is missing, lacks the capability or refuses.
//
// The helper also ends when the thread that started it ends (parent-death signal): start it from a
// thread that outlives the relay.
PacketSources OpenPacketSources(const std::vector<PacketSocketRequest>& requests,
                                const std::string& helperPath);

// Address-conflict probes for targets (network byte order, at most kMaxProbeAddresses, all inside
// the interface's networks) on interface ifindex: in-process where this process holds CAP_NET_RAW,
// else by the receive helper, which sends every frame itself. One answer per target; nullopt where
// neither can probe (no capability, no helper, no Ethernet address, a refused request).
std::optional<std::vector<ProbeAnswer>> ConflictProbe(unsigned ifindex,
                                                      const std::vector<std::uint32_t>& targets,
                                                      std::chrono::milliseconds wait,
                                                      const std::string& helperPath);

// Where the receive helper is looked for: $TAVLIN_RECV_HELPER when set, else tavlin-recv-helper
// beside the running executable, else in ../libexec/tavlin/ from the executable's folder (installed).
std::string DefaultHelperPath();

} // namespace recvhelper
