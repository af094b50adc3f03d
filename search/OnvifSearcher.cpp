#include "search/OnvifSearcher.h"

#include <algorithm>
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

const SearchProtocol kOnvifProtocol{onvif::kDiscoveryPort,
                                    {},
                                    false,
                                    &HandleOnvifDatagram,
                                    COnvifSearcher::kOnvifReceiveSize,
                                    net::InetAddr(onvif::kDiscoveryGroup),
                                    &FreshProbe};

} // namespace

COnvifSearcher::COnvifSearcher() : SearcherEngine(kOnvifProtocol) {}

COnvifSearcher::~COnvifSearcher() {
    Stop();
}

std::vector<std::uint8_t> COnvifSearcher::NextProbe(int slot) {
    const std::string id = onvif::NewMessageId();
    {
        std::lock_guard<std::mutex> guard(m_probeLock);
        std::deque<std::string>& ids = m_probeIds[static_cast<std::size_t>(slot)];
        ids.push_back(id);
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
        return DatagramKind::SearchReply;
    }
    counts.replies.fetch_add(1);
    if (m_onvifCallback != nullptr)
        for (const onvif::DiscoveryMatch& match : message.matches)
            m_onvifCallback(MakeOnvifCamera(match, from.address), m_context, slot);
    return DatagramKind::SearchReply;
}
