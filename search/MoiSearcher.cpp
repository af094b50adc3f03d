/*
 * Plugs the MO_I codec into SearcherEngine: the protocol record gives port 10000, the prebuilt
 * 27-byte search request and a handler that passes each accepted search reply to the callback with
 * code 1 and length 65.
 */
#include "search/MoiSearcher.h"

#include "search/MoiCodec.h"

namespace {

const std::array<std::uint8_t, kMoiSearchRequestSize> kSearchRequest = BuildMoiSearchRequest();

DatagramKind HandleMoiDatagram(SearcherEngine& searcher, std::span<const std::uint8_t> datagram, int slot,
                               const net::Endpoint&) {
    const MoiCheckResult r = CheckMoiDatagram(datagram);
    if (r.accepted && searcher.m_callback)
        searcher.m_callback(r.code, r.length, r.payload, searcher.m_context, slot);
    return r.kind;
}

const SearchProtocol kMoiProtocol{kMoiPort, kSearchRequest, false, &HandleMoiDatagram};

} // namespace

CMoiSearcher::CMoiSearcher() : SearcherEngine(kMoiProtocol) {}

CMoiSearcher::~CMoiSearcher() {
    Stop();
}

bool CMoiSearcher::SendSetNetwork(const CameraInfo& info, int slot) {
    SendOnSlot(slot, BuildMoiSetNetworkRequest(info));
    return true;
}
