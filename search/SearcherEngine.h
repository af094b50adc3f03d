#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/Event.h"
#include "platform/net/IpAddrTable.h"
#include "platform/net/PacketReceiver.h"
#include "platform/net/UdpSocket.h"
#include "recvhelper/PacketSockets.h"
#include "search/BurstSender.h"
#include "search/ReplyPairing.h"
#include "search/SearchProtocol.h"
#include "search/SearchReplyCallback.h"
#include "search/SlotTraffic.h"

// The engine that CDhSearcher and CMoiSearcher share: one UDP socket and one receiver thread per
// local IPv4 address (a slot, at most kMaxSlots), search bursts and set requests sent out of every
// slot. The protocols differ only in their SearchProtocol. Not polymorphic: a searcher is owned and
// deleted as its own class.
//
// Threads: every operation runs on the owner's thread except ReceiveLoop, which runs on the
// slot's receiver thread and calls m_callback there. Stop (and destruction) wakes and joins the
// receivers: once it returns no receiver touches the searcher or calls back. The callback must
// therefore never wait for the owner's thread, and must not call Stop.
class SearcherEngine {
  public:
    using LocalAddressList = std::vector<std::string>;

    SearcherEngine(const SearcherEngine&) = delete;
    SearcherEngine& operator=(const SearcherEngine&) = delete;

    bool Init();
    // Init on a table the caller read instead of the host's (tavlin-scan narrows it to one interface).
    bool InitWithTable(std::unique_ptr<net::IpAddrTable> table);
    bool BuildAddressList();
    // Takes table as the searcher's snapshot and lists its addresses (all but "127.0.0.1").
    // BuildAddressList reads the host's table and hands it here; tests hand in their own.
    bool AdoptAddressTable(std::unique_ptr<net::IpAddrTable> table);
    bool OpenSlot(int slot);
    void ReceiveLoop(int slot);
    // A search starts: the copies of earlier replies that still wait for their partner are forgotten
    // (the same bytes answering this search are not theirs), and the steps of this searcher's burst
    // are appended to burst: two passes; on each slot one send of the search request followed by a
    // pause; one more pause after each pass. Returns what SendSearch returns; a DH searcher without
    // addresses appends nothing.
    bool BeginSearch(Burst& burst);
    // One search burst on the calling thread, pauses and all (BeginSearch, then BurstSender::Run).
    bool SendSearch();
    bool Stop();
    // Sends packet on slot's socket to m_broadcastAddr, out of the slot's interface with the slot's
    // address as source. Nothing when the slot has no socket. The result is not examined.
    void SendOnSlot(int slot, std::span<const std::uint8_t> packet);
    // One search send of a burst on slot: request, or a request built anew where the protocol builds
    // one per send.
    void SendSearchOnSlot(int slot, std::span<const std::uint8_t> request);

    // The local port for a slot: a draw r of the random generator, r mod 65535, raised by 1000 when
    // below 1000, so ports lie between 1000 and 32767.
    static std::uint16_t DrawSlotPort();

    host::Event m_hAckEvent;
    net::Endpoint m_broadcastAddr;
    std::array<net::UdpSocket, kMaxSlots> m_sockets;
    std::array<std::atomic<std::int32_t>, kMaxSlots> m_stopFlags{};
    std::array<std::thread, kMaxSlots> m_threads;
    SearchReplyCallback m_callback = nullptr;
    void* m_context = nullptr;
    std::array<std::uint32_t, kMaxSlots> m_rowIndex{};
    LocalAddressList m_addresses;
    std::unique_ptr<net::IpAddrTable> m_addrTable;

    // Where each slot's packet path comes from (the receive helper's relay, or packet sockets opened
    // in-process with CAP_NET_RAW): set before Init, which calls it once with a request per slot tied
    // to an interface (the slot's UDP socket lent as proof of its port). Unset: the slots receive by
    // their UDP sockets only. A packet socket sees replies that the reverse-path filter or a firewall
    // drops before the UDP socket could.
    recvhelper::PacketSourceOpener m_packetSocketOpener;
    // True when every open slot also receives by a packet socket (its own or the helper's).
    bool ReceivesBesideTheFilters() const;
    // True when slot receives by a packet socket (its own or the helper's) beside its UDP socket.
    bool HasPacketSocket(int slot) const;
    // Per slot: replies that arrived both by the UDP socket and by the packet socket, each pair
    // handed on once and counted here once.
    std::array<std::atomic<std::uint32_t>, kMaxSlots> m_bothWays{};
    // Per slot: every datagram that reached the slot, once, and what it was. Kept for the
    // searcher's life (a new search adds to them).
    std::array<SlotTraffic, kMaxSlots> m_traffic;
    // The pairing of slot's two receivers (slot 0 to kMaxSlots - 1).
    ReplyPairing& PairingOf(int slot) { return m_pairing[slot]; }

  protected:
    explicit SearcherEngine(const SearchProtocol& protocol);
    ~SearcherEngine();

  private:
    // Which arriving datagrams belong to a slot (see OpenSlot).
    struct SlotFilter {
        bool acceptAll = true;
        unsigned ifindex = 0;
        std::vector<std::uint32_t> destinations;
        std::uint16_t port = 0; // the slot's bound port
    };

    void SetBroadcastAddr();
    bool OpenListedSlots();
    int SlotCount() const;
    void CloseSlot(int slot);
    bool Accepts(int slot, const net::Arrival& arrival) const;
    void AttachPacketSockets();
    void PacketLoop(int slot);
    // The receiver of one helper relay: slots[i] is the slot of the relay's request i.
    void RelayLoop(recvhelper::HelperRelay& relay, const std::vector<int>& slots);
    // Wakes and joins every relay's receiver, then ends the relays (and with them the helpers).
    void CloseRelays();
    // What the packet path got for slot, through the same checks as what the UDP socket got;
    // fullLength is the payload's length before any cut. scratch holds the protocol's receive size.
    void TakePacket(int slot, const net::Endpoint& from, std::uint32_t destination,
                    std::span<const std::uint8_t> payload, std::size_t fullLength,
                    std::vector<std::uint8_t>& scratch);
    // True (and counted as a pair) when this datagram is the partner of one that came the other way.
    bool SecondCopy(int slot, ReplyPairing::Way way, const net::Endpoint& from,
                    std::span<const std::uint8_t> payload);
    // Counts one datagram of slot that is not the second copy of another, and hands it to the
    // protocol unless it is empty or was longer than the receive buffer.
    void Take(int slot, std::span<const std::uint8_t> datagram, bool tooLong, const net::Endpoint& from);
    const SearchProtocol& m_protocol;
    std::array<SlotFilter, kMaxSlots> m_filters;
    std::array<net::PacketReceiver, kMaxSlots> m_packetSockets;
    std::array<std::thread, kMaxSlots> m_packetThreads;
    std::array<std::atomic<bool>, kMaxSlots> m_hasPacketSocket{};
    struct RelayReceiver {
        std::unique_ptr<recvhelper::HelperRelay> relay;
        std::thread thread;
    };
    std::vector<RelayReceiver> m_relays;
    std::array<ReplyPairing, kMaxSlots> m_pairing;
};
