#include "search/SearcherEngine.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/host/Pause.h"
#include "platform/host/Random.h"
#include "platform/net/InetAddr.h"
#include "recvhelper/PacketSocket.h"

namespace {

constexpr int kPauseMs = 50;
constexpr int kSendBufferSize = 8192;
// A refresh makes every camera on the segment answer at once, and the receiver may be held up by
// the list meanwhile: the socket keeps a burst of this many replies that nobody has read yet (as
// far as the kernel grants a normal user, net.core.rmem_max).
constexpr int kReceiveBufferDatagrams = 4096;
// Datagrams taken from the socket per call while replies are queued.
constexpr std::size_t kReceiveBatch = 32;
constexpr std::uint32_t kBroadcast = 0xFFFFFFFF; // 255.255.255.255, the same in either byte order
constexpr std::uint32_t kAnyAddress = 0;         // 0.0.0.0
constexpr int kBurstPasses = 2;
constexpr int kPortModulus = 65535;
constexpr std::uint16_t kLowestPort = 1000;
// Two searchers seeded in the same second draw the same ports, so a bind in use is normal and
// another port is drawn; the bound keeps a host with every port taken from looping for ever.
constexpr int kMaxBindDraws = 64;
constexpr char kLoopbackText[] = "127.0.0.1";
// A packet socket gives the IP packet: headers, payload, and link padding.
constexpr std::size_t kPacketSize = 2048;
// The helper relays a payload whole up to its limit: at least what the UDP socket takes.
static_assert(recvhelper::kRelayedPayloadMax >= kReceiveSize);

} // namespace

SearcherEngine::SearcherEngine(const SearchProtocol& protocol) : m_protocol(protocol) {
    // Each searcher seeds the process-wide generator again: two searchers made in the same second
    // start from the same seed, and the bind retry resolves the port they then share.
    host::SeedRandomFromTime();
}

SearcherEngine::~SearcherEngine() {
    Stop();
    CloseRelays();
    for (int k = 0; k < kMaxSlots; ++k)
        CloseSlot(k);
    m_addrTable.reset();
    m_addresses.clear();
}

int SearcherEngine::SlotCount() const {
    return static_cast<int>(std::min<std::size_t>(m_addresses.size(), kMaxSlots));
}

std::uint16_t SearcherEngine::DrawSlotPort() {
    auto port = static_cast<std::uint16_t>(host::Random() % kPortModulus);
    if (port < kLowestPort)
        port = static_cast<std::uint16_t>(port + kLowestPort);
    return port;
}

void SearcherEngine::SetBroadcastAddr() {
    m_broadcastAddr =
        net::Endpoint{m_protocol.searchAddress != 0 ? m_protocol.searchAddress : kBroadcast, m_protocol.port};
}

bool SearcherEngine::Init() {
    SetBroadcastAddr();
    BuildAddressList();
    return OpenListedSlots();
}

bool SearcherEngine::InitWithTable(std::unique_ptr<net::IpAddrTable> table) {
    SetBroadcastAddr();
    AdoptAddressTable(std::move(table));
    return OpenListedSlots();
}

bool SearcherEngine::OpenListedSlots() {
    if (m_addresses.empty())
        return false;
    // With more than five addresses the sixth OpenSlot fails, and so does Init.
    bool opened = true;
    for (int k = 0; k < static_cast<int>(m_addresses.size()) && opened; ++k) {
        opened = OpenSlot(k);
        if (opened)
            host::Pause(kPauseMs);
    }
    AttachPacketSockets();
    return opened;
}

void SearcherEngine::AttachPacketSockets() {
    if (!m_packetSocketOpener)
        return;
    std::vector<recvhelper::PacketSocketRequest> requests;
    std::vector<int> slots;
    for (int k = 0; k < SlotCount(); ++k) {
        if (m_sockets[k].IsOpen() && !m_filters[k].acceptAll && !m_hasPacketSocket[k].load()) {
            requests.push_back({m_filters[k].ifindex, m_sockets[k].Fd(), m_sockets[k].LocalPort()});
            slots.push_back(k);
        }
    }
    if (requests.empty())
        return;
    recvhelper::PacketSources sources = m_packetSocketOpener(requests);
    for (std::size_t i = 0; i < sources.sockets.size(); ++i) {
        if (sources.sockets[i] < 0)
            continue;
        if (i >= slots.size()) {
            net::PacketReceiver().Adopt(sources.sockets[i]); // not asked for: closed at once
            continue;
        }
        const int k = slots[i];
        if (!m_packetSockets[k].Adopt(sources.sockets[i]))
            continue;
        m_hasPacketSocket[k].store(true);
        try {
            m_packetThreads[k] = std::thread(&SearcherEngine::PacketLoop, this, k);
        } catch (const std::system_error&) {
            m_hasPacketSocket[k].store(false);
            m_packetSockets[k].Close();
        }
    }
    if (!sources.relay || !sources.relay->CanWake())
        return;
    std::vector<int> relayedSlots(slots.size(), -1);
    for (std::size_t i = 0; i < slots.size() && i < sources.relayed.size(); ++i)
        if (sources.relayed[i])
            relayedSlots[i] = slots[i];
    if (std::all_of(relayedSlots.begin(), relayedSlots.end(), [](int k) { return k < 0; }))
        return; // the helper opened nothing: it ends with the relay
    for (const int k : relayedSlots)
        if (k >= 0)
            m_hasPacketSocket[k].store(true);
    RelayReceiver& receiver = m_relays.emplace_back();
    receiver.relay = std::move(sources.relay);
    try {
        receiver.thread =
            std::thread(&SearcherEngine::RelayLoop, this, std::ref(*receiver.relay), relayedSlots);
    } catch (const std::system_error&) {
        for (const int k : relayedSlots)
            if (k >= 0)
                m_hasPacketSocket[k].store(false);
        m_relays.pop_back();
    }
}

bool SearcherEngine::ReceivesBesideTheFilters() const {
    bool any = false;
    for (int k = 0; k < SlotCount(); ++k) {
        if (!m_sockets[k].IsOpen())
            continue;
        if (!m_hasPacketSocket[k].load())
            return false;
        any = true;
    }
    return any;
}

bool SearcherEngine::HasPacketSocket(int slot) const {
    return slot >= 0 && slot < kMaxSlots && m_hasPacketSocket[slot].load();
}

bool SearcherEngine::SecondCopy(int slot, ReplyPairing::Way way, const net::Endpoint& from,
                                std::span<const std::uint8_t> payload) {
    if (!m_pairing[slot].SecondCopy(way, ReplyPairing::Digest(from, payload)))
        return false;
    m_bothWays[slot].fetch_add(1);
    return true;
}

// A slot's second receiver: what its packet socket got (already filtered by the kernel to UDP from
// the cameras' ports to the slot's port on its interface) goes through the same checks as what the
// UDP socket got, and a reply that came both ways is handed on once.
void SearcherEngine::PacketLoop(int slot) {
    std::vector<std::uint8_t> packet(kPacketSize);
    std::vector<std::uint8_t> scratch(m_protocol.receiveSize);
    net::PacketDatagram d;
    while (m_stopFlags[slot].load() == 0) {
        const net::PacketReceiver::Result result = m_packetSockets[slot].Receive(packet, d);
        if (m_stopFlags[slot].load() != 0 || result != net::PacketReceiver::Result::Datagram)
            break; // a failed packet socket leaves the UDP socket receiving
        // Put together from fragments, a datagram passed no port filter in the kernel.
        if (!recvhelper::IsSlotDatagram(d, m_filters[slot].port))
            continue;
        TakePacket(slot, {d.source, d.sourcePort}, d.destination, d.payload, d.payload.size(), scratch);
    }
}

// The same for every slot a helper relays: the helper's packet sockets are filtered as our own
// would be, and each frame names the slot it came for.
void SearcherEngine::RelayLoop(recvhelper::HelperRelay& relay, const std::vector<int>& slots) {
    std::vector<std::uint8_t> frame(recvhelper::kMaxFrameSize);
    std::vector<std::uint8_t> scratch(m_protocol.receiveSize);
    recvhelper::RelayedDatagram d;
    for (;;) {
        const recvhelper::HelperRelay::Result result = relay.Receive(frame, d);
        if (result == recvhelper::HelperRelay::Result::Woken)
            return;
        if (result == recvhelper::HelperRelay::Result::Ended) {
            // The helper has gone: its slots go on receiving by their UDP sockets alone.
            for (const int k : slots)
                if (k >= 0)
                    m_hasPacketSocket[k].store(false);
            return;
        }
        if (d.slot >= slots.size() || slots[d.slot] < 0)
            continue;
        const int slot = slots[d.slot];
        if (m_stopFlags[slot].load() == 0)
            TakePacket(slot, {d.source, d.sourcePort}, d.destination, d.payload, d.length, scratch);
    }
}

void SearcherEngine::TakePacket(int slot, const net::Endpoint& from, std::uint32_t destination,
                                std::span<const std::uint8_t> payload, std::size_t fullLength,
                                std::vector<std::uint8_t>& scratch) {
    const net::Arrival arrival{from, true, m_filters[slot].ifindex, destination};
    if (!Accepts(slot, arrival))
        return;
    // The UDP socket keeps the head of an oversized datagram: the pair is found by that head.
    const bool tooLong = fullLength > scratch.size();
    const std::span<const std::uint8_t> head = payload.first(std::min(payload.size(), scratch.size()));
    if (SecondCopy(slot, ReplyPairing::Way::Packet, arrival.from, head))
        return;
    std::fill(scratch.begin(), scratch.end(), std::uint8_t{0});
    std::copy(head.begin(), head.end(), scratch.begin());
    Take(slot, std::span<const std::uint8_t>(scratch.data(), head.size()), tooLong, arrival.from);
}

void SearcherEngine::CloseRelays() {
    for (RelayReceiver& r : m_relays) {
        r.relay->Wake();
        if (r.thread.joinable())
            r.thread.join();
    }
    m_relays.clear();
}

void SearcherEngine::Take(int slot, std::span<const std::uint8_t> datagram, bool tooLong,
                          const net::Endpoint& from) {
    SlotTraffic& traffic = m_traffic[slot];
    traffic.arrived.fetch_add(1);
    // An oversized datagram is dropped; only a failure of the socket itself ends the receiver, or any
    // host could blind an interface with one datagram. So is an empty one.
    if (tooLong) {
        traffic.Count(DatagramKind::TooLong);
        return;
    }
    if (datagram.empty()) {
        traffic.Count(DatagramKind::TooShort);
        return;
    }
    traffic.Count(m_protocol.handleDatagram(*this, datagram, slot, from));
}

bool SearcherEngine::BuildAddressList() {
    m_addresses.clear();
    auto table = std::make_unique<net::IpAddrTable>();
    if (!net::GetIpAddrTable(*table)) {
        m_addrTable = std::move(table);
        return false;
    }
    return AdoptAddressTable(std::move(table));
}

bool SearcherEngine::AdoptAddressTable(std::unique_ptr<net::IpAddrTable> table) {
    m_addresses.clear();
    m_addrTable = std::move(table);
    if (!m_addrTable)
        return false;
    for (std::size_t r = 0; r < m_addrTable->table.size(); ++r) {
        const std::string text = net::InetNtoa(m_addrTable->table[r].dwAddr);
        // Only this exact text is skipped: 127.0.0.2 or 0.0.0.0 are listed.
        if (text == kLoopbackText)
            continue;
        m_addresses.push_back(text);
        if (m_addresses.size() <= kMaxSlots)
            m_rowIndex[m_addresses.size() - 1] = static_cast<std::uint32_t>(r);
    }
    return !m_addresses.empty();
}

// Linux delivers to a socket bound to a unicast interface address neither 255.255.255.255 nor the
// subnet broadcast, yet a camera outside the PC's subnets can only answer by broadcast. So a slot's
// socket binds the wildcard address and its port, is tied to the slot's interface where the kernel
// lets it (SO_BINDTOIFINDEX: only datagrams that arrive there), and checks each datagram's arrival
// interface and destination (IP_PKTINFO): the slot's own address or a broadcast address of that
// interface. Its sends name the interface and the slot's
// address as source (UdpSocket::SetSendSource). A slot on 0.0.0.0 binds the wildcard address with no
// interface and takes everything that reaches its port.
bool SearcherEngine::OpenSlot(int slot) {
    if (slot < 0 || slot >= static_cast<int>(m_addresses.size()) || slot >= kMaxSlots)
        return false;
    net::UdpSocket& sock = m_sockets[slot];
    if (sock.IsOpen())
        return true;
    if (!sock.Open())
        return false;
    if (!sock.EnableBroadcast()) {
        sock.Close();
        return false;
    }
    if (!sock.SetSendBufferBytes(kSendBufferSize))
        std::printf("Error in setsockopt(SO_SNDBUF), errno=%ld\n",
                    static_cast<long>(net::UdpSocket::LastError()));
    if (!sock.SetReceiveBufferDatagrams(kReceiveBufferDatagrams))
        std::printf("Error in setsockopt(SO_RCVBUF), errno=%ld\n",
                    static_cast<long>(net::UdpSocket::LastError()));

    const net::IpAddrRow* row = nullptr;
    if (m_addrTable && m_rowIndex[slot] < m_addrTable->table.size())
        row = &m_addrTable->table[m_rowIndex[slot]];
    const std::uint32_t address = row ? row->dwAddr : net::InetAddr(m_addresses[slot].c_str());
    SlotFilter filter;
    std::uint32_t bindAddress = kAnyAddress;
    if (!row) {
        bindAddress = address; // no table row to name the interface: a plain bind to the address
    } else if (address != kAnyAddress) {
        if (!sock.EnablePacketInfo()) {
            sock.Close();
            return false;
        }
        // Tied to its device before bind, so that the same port on another interface is no conflict
        // while the same port on this one is. Before Linux 5.7 only CAP_NET_RAW may tie a socket to a
        // device; refused, the slot keeps the wildcard bind on a port that no other socket holds (no
        // address reuse, so the bind says "in use" and another port is drawn) and its filter alone
        // keeps out what arrives on other interfaces. Its sends name the interface all the same.
        sock.BindToInterface(row->dwIndex);
        filter.acceptAll = false;
        filter.ifindex = row->dwIndex;
        filter.destinations = {address, kBroadcast};
        for (const net::IpAddrRow& other : m_addrTable->table) {
            if (other.dwIndex == row->dwIndex) {
                filter.destinations.push_back(other.dwBCastAddr);
                filter.destinations.push_back(other.dwAddr | ~other.dwMask);
            }
        }
    }
    if (filter.acceptAll && !sock.EnablePacketInfo()) {
        sock.Close();
        return false;
    }

    bool bound = false;
    for (int draw = 0; draw < kMaxBindDraws && !bound; ++draw) {
        const net::BindResult result = sock.Bind({bindAddress, DrawSlotPort()});
        bound = result == net::BindResult::Bound;
        if (result == net::BindResult::Failed)
            break; // no other port would do better
    }
    if (!bound) {
        sock.Close();
        return false;
    }
    if (!filter.acceptAll)
        sock.SetSendSource(filter.ifindex, address);
    filter.port = sock.LocalPort();
    m_filters[slot] = std::move(filter);

    m_stopFlags[slot].store(0);
    if (m_threads[slot].joinable())
        return true;
    try {
        m_threads[slot] = std::thread(&SearcherEngine::ReceiveLoop, this, slot);
    } catch (const std::system_error&) {
        // No receiver: the slot still sends, nothing is received on it.
    }
    return true;
}

bool SearcherEngine::Accepts(int slot, const net::Arrival& arrival) const {
    const SlotFilter& filter = m_filters[slot];
    if (filter.acceptAll)
        return true;
    if (!arrival.hasPacketInfo || arrival.ifindex != filter.ifindex)
        return false;
    return std::find(filter.destinations.begin(), filter.destinations.end(), arrival.destination) !=
           filter.destinations.end();
}

void SearcherEngine::ReceiveLoop(int slot) {
    if (slot < 0 || slot >= kMaxSlots || m_addresses.empty() || m_stopFlags[slot].load() != 0)
        return;
    net::UdpSocket& sock = m_sockets[slot];
    // Allocated once per receiver. Every buffer reads as zero past the end of its datagram.
    // Large buffers (ONVIF's) come in a smaller batch: the receiver's memory stays about the same.
    const std::size_t batchSize =
        std::max<std::size_t>(1, kReceiveBatch * kReceiveSize / m_protocol.receiveSize);
    net::DatagramBatch batch(batchSize, m_protocol.receiveSize);
    do {
        const net::ReceiveResult result = sock.Receive(batch);
        // Stop sets the flag before it wakes the receive: the flag, not the wake-up, means stop.
        if (m_stopFlags[slot].load() != 0)
            break;
        if (result == net::ReceiveResult::Interrupted)
            continue;
        if (result != net::ReceiveResult::Datagram) {
            // The receiving side is shut down, or the socket failed.
            m_stopFlags[slot].store(1);
            break;
        }
        for (std::size_t i = 0; i < batch.Size() && m_stopFlags[slot].load() == 0; ++i) {
            const net::DatagramBatch::Entry& d = batch[i];
            // A datagram that belongs to another address or interface is not this slot's.
            if (!Accepts(slot, d.arrival))
                continue;
            if (m_hasPacketSocket[slot].load() &&
                SecondCopy(slot, ReplyPairing::Way::Udp, d.arrival.from, d.bytes))
                continue;
            Take(slot, d.bytes, d.truncated, d.arrival.from);
        }
    } while (m_stopFlags[slot].load() == 0);
}

void SearcherEngine::SendOnSlot(int slot, std::span<const std::uint8_t> packet) {
    if (slot < 0 || slot >= kMaxSlots || !m_sockets[slot].IsOpen())
        return;
    m_sockets[slot].SendTo(packet, m_broadcastAddr);
}

void SearcherEngine::SendSearchOnSlot(int slot, std::span<const std::uint8_t> request) {
    if (m_protocol.freshRequest == nullptr) {
        SendOnSlot(slot, request);
        return;
    }
    if (slot < 0 || slot >= kMaxSlots || !m_sockets[slot].IsOpen())
        return;
    SendOnSlot(slot, m_protocol.freshRequest(*this, slot));
}

bool SearcherEngine::BeginSearch(Burst& burst) {
    for (ReplyPairing& pairing : m_pairing)
        pairing.Reset();
    if (m_protocol.searchFailsWithoutAddress && m_addresses.empty())
        return false;
    // A slot without a socket sends nothing and still takes its pause.
    for (int pass = 0; pass < kBurstPasses; ++pass) {
        for (int k = 0; k < SlotCount(); ++k)
            burst.push_back({this, k, m_protocol.searchRequest, kPauseMs});
        burst.push_back({nullptr, -1, {}, kPauseMs});
    }
    return true;
}

bool SearcherEngine::SendSearch() {
    Burst burst;
    const bool result = BeginSearch(burst);
    BurstSender::Run(burst);
    return result;
}

bool SearcherEngine::Stop() {
    if (m_addresses.empty())
        return false;
    // The relays serve several slots: every slot is told to stop, the relays' receivers are joined,
    // and only then are the slots closed.
    for (int k = 0; k < SlotCount(); ++k)
        m_stopFlags[k].store(1);
    CloseRelays();
    for (int k = 0; k < SlotCount(); ++k)
        CloseSlot(k);
    return true;
}

// Wake and join: the flag first, then the wake-up of a blocked receive, then the join, and only
// then the close, so that no receiver ever works on a closed (or reused) descriptor.
void SearcherEngine::CloseSlot(int slot) {
    m_stopFlags[slot].store(1);
    if (m_sockets[slot].IsOpen())
        m_sockets[slot].ShutdownRead();
    m_packetSockets[slot].Wake();
    if (m_threads[slot].joinable())
        m_threads[slot].join();
    if (m_packetThreads[slot].joinable())
        m_packetThreads[slot].join();
    m_sockets[slot].Close();
    m_packetSockets[slot].Close();
    m_hasPacketSocket[slot].store(false);
}
