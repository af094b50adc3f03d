#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "search/OnvifCamera.h"
#include "search/SearcherEngine.h"

// ONVIF discovery (WS-Discovery) on the same slots as CDhSearcher and CMoiSearcher: each burst sends a
// Probe with a fresh MessageID to 239.255.255.250:3702 out of each slot's interface (the slot's
// sends name the interface, so no route to the group is needed), twice like the others. Cameras
// answer by unicast from port 3702 to the slot's port, so the slot's UDP socket and its packet path
// receive them as they receive DH and MO_I replies. A ProbeMatches counts only when its RelatesTo
// names one of the last kRememberedProbes Probes sent on that slot.
//
// Threads: as SearcherEngine. m_onvifCallback runs on the receiver threads.
class COnvifSearcher : public SearcherEngine {
  public:
    // The ONVIF receive buffer: a discovery answer is often 1.2 to 3 KB, and arrives put together
    // from fragments; the reader refuses more than 32 KiB anyway.
    static constexpr std::size_t kOnvifReceiveSize = 65536;
    static constexpr std::size_t kRememberedProbes = 16;
    static constexpr std::size_t kRejectReasons = 16; // room for onvif::DiscoveryReject's values

    using OnvifReplyCallback = void (*)(const OnvifCamera& camera, void* context, int slot);
    // A Bye: the endpoint reference of the camera leaving, and the address it said so from (network
    // byte order).
    using OnvifByeCallback = void (*)(const std::string& endpoint, std::uint32_t source, void* context,
                                      int slot);

    // Per slot: what the ONVIF reader made of what arrived.
    struct OnvifCounts {
        std::atomic<std::uint64_t> replies{0}; // ProbeMatches answering our Probes, and Hello
        std::atomic<std::uint64_t> byes{0};    // Bye
        std::atomic<std::uint64_t> notOurs{0}; // ProbeMatches whose RelatesTo is no Probe of ours
        std::array<std::atomic<std::uint64_t>, kRejectReasons> rejected{}; // by onvif::DiscoveryReject
    };

    COnvifSearcher();
    ~COnvifSearcher();

    // After Init: on each slot tied to an interface, a socket bound to port 3702 (shared with other
    // listeners, SO_REUSEADDR) joined to 239.255.255.250 there, so that a camera that joins (Hello) or
    // leaves (Bye) between searches is noticed. Its receiver hands a Hello on as a camera. False when
    // no slot listens.
    bool Listen();
    // Ends the listeners (also done by destruction, before the slots stop).
    void StopListening();

    OnvifReplyCallback m_onvifCallback = nullptr; // with m_context
    OnvifByeCallback m_byeCallback = nullptr;     // with m_context; nullptr: a Bye is only counted
    std::array<OnvifCounts, kMaxSlots> m_onvifCounts;

    // The Probe for slot with a fresh MessageID, remembered for the slot.
    std::vector<std::uint8_t> NextProbe(int slot);
    // True when id is one of the Probes last sent on slot.
    bool IsOurProbe(int slot, const std::string& id) const;
    // Reads one datagram of slot from `from` (on its receiver thread).
    DatagramKind HandleDatagram(std::span<const std::uint8_t> datagram, int slot, const net::Endpoint& from);

  private:
    void ListenLoop(int slot, unsigned ifindex);

    std::array<net::UdpSocket, kMaxSlots> m_announceSockets;
    std::array<std::thread, kMaxSlots> m_announceThreads;
    std::array<std::atomic<bool>, kMaxSlots> m_announceStop{};
    mutable std::mutex m_probeLock; // the burst sender writes, the receivers read
    std::array<std::deque<std::string>, kMaxSlots> m_probeIds;
};
