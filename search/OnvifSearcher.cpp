/*
 * Runs ONVIF discovery on SearcherEngine's slots and adds one announcement listener per interface.
 * Each burst sends a Probe from NextProbe, and unicast answers reach HandleDatagram through
 * HandleOnvifDatagram; the ListenLoop threads feed Hello and Bye into the same HandleDatagram.
 * Probe MessageIDs are kept per slot under m_probeLock, so a ProbeMatches counts only when it
 * answers a recent Probe of that slot.
 */
#include "search/OnvifSearcher.h"

#include <algorithm>
#include <system_error>
#include <variant>

#include "platform/net/InetAddr.h"

namespace {

DatagramKind HandleOnvifDatagram(SearcherEngine& searcher, std::span<const std::uint8_t> datagram, int slot,
                                 const net::Endpoint& from) {
    // Only COnvifSearcher is made with this protocol.
    return static_cast<COnvifSearcher&>(searcher).HandleDatagram(datagram, slot, from);
}

std::vector<std::uint8_t> FreshProbe(SearcherEngine& searcher, int slot) {
    return static_cast<COnvifSearcher&>(searcher).NextProbe(slot);
}

// The request is left empty and FreshProbe given instead, so each send carries a Probe with a new
// MessageID; the group address and the larger receive size are ONVIF's own.
const SearchProtocol kOnvifProtocol{onvif::kDiscoveryPort,
                                    {},
                                    false,
                                    &HandleOnvifDatagram,
                                    COnvifSearcher::kOnvifReceiveSize,
                                    net::InetAddr(onvif::kDiscoveryGroup),
                                    &FreshProbe};

} // namespace

COnvifSearcher::COnvifSearcher() : SearcherEngine(kOnvifProtocol) {}

// Listeners are joined before Stop, so no listener thread is still inside HandleDatagram while the
// slots shut down.
COnvifSearcher::~COnvifSearcher() {
    StopListening();
    Stop();
}

bool COnvifSearcher::Listen() {
    bool any = false;
    // A slot is skipped when its search socket is closed, no address row is known for it, or it
    // already listens, so calling Listen again adds only missing listeners.
    for (int k = 0; k < kMaxSlots && k < static_cast<int>(m_addresses.size()); ++k) {
        if (!m_sockets[k].IsOpen() || !m_addrTable || m_rowIndex[k] >= m_addrTable->table.size() ||
            m_announceSockets[k].IsOpen())
            continue;
        const unsigned ifindex = m_addrTable->table[m_rowIndex[k]].dwIndex;
        // One listener per interface: a second address of it would see the same announcements.
        bool taken = false;
        // Example: two addresses of interface 7 in slots 0 and 2 give slot 0 the listener; slot 2
        // finds it taken and is skipped.
        for (int j = 0; j < k; ++j)
            taken = taken ||
                    (m_announceSockets[j].IsOpen() && m_addrTable->table[m_rowIndex[j]].dwIndex == ifindex);
        if (taken)
            continue;
        net::UdpSocket& sock = m_announceSockets[k];
        // Address reuse lets the bind share port 3702; packet info lets ListenLoop check the
        // arrival interface. A failed step closes the socket, so a later Listen retries the slot.
        if (!sock.Open() || !sock.EnableAddressReuse() || !sock.EnablePacketInfo() ||
            sock.Bind({0, onvif::kDiscoveryPort}) != net::BindResult::Bound ||
            !sock.JoinGroup(net::InetAddr(onvif::kDiscoveryGroup), ifindex)) {
            sock.Close();
            continue;
        }
        m_announceStop[k].store(false);
        try {
            m_announceThreads[k] = std::thread(&COnvifSearcher::ListenLoop, this, k, ifindex);
            any = true;
        } catch (const std::system_error&) {
            sock.Close();
        }
    }
    return any;
}

void COnvifSearcher::StopListening() {
    for (int k = 0; k < kMaxSlots; ++k) {
        // The flag is set before ShutdownRead, so the woken Receive finds it and the loop exits;
        // join then waits before the socket closes. Every slot is visited, so a partial Listen or
        // a second call is handled too.
        m_announceStop[k].store(true);
        if (m_announceSockets[k].IsOpen())
            m_announceSockets[k].ShutdownRead();
        if (m_announceThreads[k].joinable())
            m_announceThreads[k].join();
        m_announceSockets[k].Close();
    }
}

// Announcements arrive on the group from any camera of the interface; only Hello and Bye count here
// (a Probe of another client, or our own, is no announcement and is not counted).
void COnvifSearcher::ListenLoop(int slot, unsigned ifindex) {
    net::DatagramBatch batch(4, kOnvifReceiveSize);
    while (!m_announceStop[slot].load()) {
        const net::ReceiveResult result = m_announceSockets[slot].Receive(batch);
        // A stop seen after Receive wins over whatever Receive returned, such as the result of the
        // shutdown.
        if (m_announceStop[slot].load())
            break;
        if (result == net::ReceiveResult::Interrupted)
            continue;
        if (result != net::ReceiveResult::Datagram)
            break;
        for (std::size_t i = 0; i < batch.Size(); ++i) {
            const net::DatagramBatch::Entry& d = batch[i];
            // Only whole datagrams that arrived on this slot's interface are read: a
            // wildcard-bound socket in the group may receive traffic of other interfaces.
            if (!d.arrival.hasPacketInfo || d.arrival.ifindex != ifindex || d.truncated || d.bytes.empty())
                continue;
            const auto parsed = onvif::ParseDiscovery(d.bytes);
            const auto* message = std::get_if<onvif::DiscoveryMessage>(&parsed);
            if (message == nullptr || message->kind == onvif::DiscoveryMessage::Kind::ProbeMatches)
                continue;
            m_traffic[slot].arrived.fetch_add(1);
            m_traffic[slot].Count(HandleDatagram(d.bytes, slot, d.arrival.from));
        }
    }
}

std::vector<std::uint8_t> COnvifSearcher::NextProbe(int slot) {
    const std::string id = onvif::NewMessageId();
    {
        std::lock_guard<std::mutex> guard(m_probeLock);
        std::deque<std::string>& ids = m_probeIds[static_cast<std::size_t>(slot)];
        ids.push_back(id);
        // Only the last kRememberedProbes IDs stay: with 16, the 17th Probe on a slot drops the
        // first, and a late answer to it counts as not ours.
        if (ids.size() > kRememberedProbes)
            ids.pop_front();
    }
    const std::string probe = onvif::BuildProbe(id);
    return {probe.begin(), probe.end()};
}

bool COnvifSearcher::IsOurProbe(int slot, const std::string& id) const {
    if (slot < 0 || slot >= kMaxSlots || id.empty())
        return false;
    std::lock_guard<std::mutex> guard(m_probeLock);
    const std::deque<std::string>& ids = m_probeIds[static_cast<std::size_t>(slot)];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

DatagramKind COnvifSearcher::HandleDatagram(std::span<const std::uint8_t> datagram, int slot,
                                            const net::Endpoint& from) {
    OnvifCounts& counts = m_onvifCounts[static_cast<std::size_t>(slot)];
    const auto parsed = onvif::ParseDiscovery(datagram);
    if (const auto* reject = std::get_if<onvif::DiscoveryReject>(&parsed)) {
        const auto reason = static_cast<std::size_t>(*reject);
        // Reason values past the array fold into the last counter.
        counts.rejected[std::min(reason, kRejectReasons - 1)].fetch_add(1);
        return DatagramKind::Rejected;
    }
    const onvif::DiscoveryMessage& message = std::get<onvif::DiscoveryMessage>(parsed);
    switch (message.kind) {
    case onvif::DiscoveryMessage::Kind::ProbeMatches:
        if (!IsOurProbe(slot, message.relatesTo)) {
            counts.notOurs.fetch_add(1);
            return DatagramKind::NotOurs;
        }
        break;
    case onvif::DiscoveryMessage::Kind::Hello:
        break;
    case onvif::DiscoveryMessage::Kind::Bye:
        counts.byes.fetch_add(1);
        // A Bye reports each of its endpoints with the sender's address and returns before the
        // replies counter, so it never reaches m_onvifCallback.
        if (m_byeCallback != nullptr)
            for (const onvif::DiscoveryMatch& match : message.matches)
                m_byeCallback(match.endpoint, from.address, m_context, slot);
        return DatagramKind::SearchReply;
    }
    // Reached by our ProbeMatches and by Hello; each match gives one OnvifCamera and one callback.
    counts.replies.fetch_add(1);
    if (m_onvifCallback != nullptr)
        for (const onvif::DiscoveryMatch& match : message.matches)
            m_onvifCallback(MakeOnvifCamera(match, from.address), m_context, slot);
    return DatagramKind::SearchReply;
}
