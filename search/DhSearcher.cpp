/*
 * Plugs the DH codec into SearcherEngine: the protocol record gives the port, the prebuilt search
 * request and a handler that hands each search reply to the callback and signals each acknowledged
 * set reply on m_hAckEvent.
 */
#include "search/DhSearcher.h"

#include "search/DhCodec.h"

namespace {

const std::array<std::uint8_t, kDhSearchRequestSize> kSearchRequest = BuildDhSearchRequest();

DatagramKind HandleDhDatagram(SearcherEngine& searcher, std::span<const std::uint8_t> datagram, int slot,
                              const net::Endpoint&) {
    const DhCheckResult r = CheckDhDatagram(datagram);
    switch (r.verdict) {
    case DhVerdict::SearchReply:
        if (searcher.m_callback)
            searcher.m_callback(r.code, r.length, r.payload, searcher.m_context, slot);
        break;
    case DhVerdict::SetAck:
        searcher.m_hAckEvent.Set();
        break;
    case DhVerdict::Drop:
        break;
    }
    return r.kind;
}

const SearchProtocol kDhProtocol{kDhPort, kSearchRequest, true, &HandleDhDatagram};

} // namespace

CDhSearcher::CDhSearcher() : SearcherEngine(kDhProtocol) {}

CDhSearcher::~CDhSearcher() {
    Stop();
}

bool CDhSearcher::SendSet(const CameraInfo& info, int slot) {
    const auto packet = BuildDhSetRequest(info);
    // The event is reset before the send, so an ack left set by an earlier set request is not
    // taken for this one's.
    m_hAckEvent.Reset();
    SendOnSlot(slot, packet);
    return true;
}
