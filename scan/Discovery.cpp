/*
 * Runs DH, MO_I and ONVIF discovery without a window, each protocol only if its option is set.
 * Start gives each searcher a fresh address table and this object as its callback context. Search
 * clears the previous results, sends the bursts and waits. The static reply callbacks run on
 * receiver threads and submit decoded replies to the model; ONVIF Bye messages go into a locked
 * set. Cameras then takes in the waiting replies and adds each row's interface address and name
 * from its searcher's slot.
 */
#include "scan/Discovery.h"

#include <algorithm>
#include <span>

#include <net/if.h>

#include "platform/net/InetAddr.h"
#include "recvhelper/PacketSockets.h"
#include "scan/StopSignal.h"
#include "search/DhCodec.h"
#include "search/MoiCodec.h"

namespace scan {

Discovery::Discovery(DiscoveryOptions options) : m_options(std::move(options)) {}

Discovery::~Discovery() {
    // The bursts end before the searchers they send through, and the receivers stop before the
    // model they hand replies to goes away.
    m_bursts.Cancel();
    // These resets run in the destructor body, before any member is destroyed, so each searcher
    // goes while the cancelled m_bursts and the m_model its receivers feed still exist.
    m_dh.reset();
    m_moi.reset();
    m_onvif.reset();
}

std::string InterfaceName(unsigned ifindex) {
    char name[IF_NAMESIZE] = {};
    // Index 0 or an index with no interface gives "", so callers can pass a slot's row index
    // without checking it first.
    if (ifindex == 0 || if_indextoname(ifindex, name) == nullptr)
        return {};
    return name;
}

// Builds a new table on each call, so every searcher owns its own copy; nullptr when the host's
// table cannot be read.
std::unique_ptr<net::IpAddrTable> Discovery::SearchTable() const {
    auto table = std::make_unique<net::IpAddrTable>();
    if (!net::GetIpAddrTable(*table))
        return nullptr;
    if (!m_options.interfaceName.empty()) {
        const unsigned ifindex = if_nametoindex(m_options.interfaceName.c_str());
        std::erase_if(table->table, [ifindex](const net::IpAddrRow& row) { return row.dwIndex != ifindex; });
        // The row count is kept equal to the filtered vector's size.
        table->dwNumEntries = static_cast<std::uint32_t>(table->table.size());
    }
    return table;
}

bool Discovery::Start() {
    // As the window does: each slot also receives by a packet socket where the process holds
    // CAP_NET_RAW, or through the receive helper's relay, so that replies the reverse-path filter or
    // a firewall drops still arrive.
    const auto opener = [](const std::vector<recvhelper::PacketSocketRequest>& requests) {
        return recvhelper::OpenPacketSources(requests, recvhelper::DefaultHelperPath());
    };
    bool any = false;
    // Each searcher: its context and packet path, then its slots on the search table.
    const auto start = [&](SearcherEngine& searcher) {
        // The static callbacks cast this context back to the Discovery they report to.
        searcher.m_context = this;
        searcher.m_packetSocketOpener = opener;
        searcher.InitWithTable(SearchTable());
        // Start succeeds as soon as any one searcher has at least one address.
        any = any || !searcher.m_addresses.empty();
    };
    if (m_options.dh) {
        m_dh = std::make_unique<CDhSearcher>();
        m_dh->m_callback = &Discovery::OnDhReply;
        start(*m_dh);
    }
    if (m_options.moi) {
        m_moi = std::make_unique<CMoiSearcher>();
        m_moi->m_callback = &Discovery::OnMoiReply;
        start(*m_moi);
    }
    if (m_options.onvif) {
        m_onvif = std::make_unique<COnvifSearcher>();
        m_onvif->m_onvifCallback = &Discovery::OnOnvifReply;
        m_onvif->m_byeCallback = &Discovery::OnOnvifBye;
        start(*m_onvif);
        // Only the ONVIF searcher is told to Listen, after its slots are set up; its Bye callback
        // is what fills m_gone.
        m_onvif->Listen();
    }
    return any;
}

void Discovery::Search(std::chrono::milliseconds wait) {
    // The model and the Bye set are cleared before the burst, so Cameras reports only what
    // answered this search.
    m_model.Clear();
    {
        const std::lock_guard lock(m_goneLock);
        m_gone.clear();
    }
    // A disabled protocol's null pointer is passed along with the others.
    m_bursts.StartSearch({m_dh.get(), m_moi.get(), m_onvif.get()});
    m_bursts.Wait();
    // A command that runs until interrupted ends within moments, not after a long search wait.
    SleepUnlessStopped(wait);
}

void Discovery::Send(const CameraItem& changed) {
    // ONVIF items, and items of a protocol that is not searching, send nothing.
    if (changed.eProtocol == CameraProtocol::Dh) {
        if (m_dh)
            m_dh->SendSet(changed.info, changed.nSlot);
    } else if (changed.eProtocol == CameraProtocol::Moi && m_moi) {
        m_moi->SendSetNetwork(changed.info, changed.nSlot);
    }
}

int Discovery::OnDhReply(std::uint32_t code, std::int32_t length, const std::uint8_t* payload, void* context,
                         std::int32_t slot) {
    // Only the low 16 bits name the command; any reply other than a search reply is ignored.
    if ((code & 0xFFFFU) != DH_CMD_SEARCH_REPLY)
        return 0;
    // A negative length is clamped, so it gives an empty span rather than a huge one.
    const auto received = static_cast<std::size_t>(std::max(length, std::int32_t{0}));
    static_cast<Discovery*>(context)->m_model.Submit(DecodeDhSearchReply(std::span(payload, received)), slot,
                                                     CameraProtocol::Dh);
    return 0;
}

int Discovery::OnMoiReply(std::uint32_t, std::int32_t, const std::uint8_t* payload, void* context,
                          std::int32_t slot) {
    // The code and length are not used: the MO_I decoder reads the payload by itself.
    static_cast<Discovery*>(context)->m_model.Submit(DecodeMoiSearchReply(payload), slot,
                                                     CameraProtocol::Moi);
    return 0;
}

const SearcherEngine* Discovery::Searcher(CameraProtocol protocol) const {
    switch (protocol) {
    case CameraProtocol::Dh:
        return m_dh.get();
    case CameraProtocol::Moi:
        return m_moi.get();
    case CameraProtocol::Onvif:
        return m_onvif.get();
    }
    // Reached for a value outside the three enumerators.
    return nullptr;
}

void Discovery::OnOnvifReply(const OnvifCamera& camera, void* context, int slot) {
    auto* self = static_cast<Discovery*>(context);
    {
        const std::lock_guard lock(self->m_goneLock);
        // An answer clears an earlier Bye for the same endpoint and address text, so the camera
        // shows up again.
        self->m_gone.erase({camera.facts->endpoint, std::string(FieldText(camera.info.szIp))});
    }
    self->m_model.Submit(camera.info, slot, CameraProtocol::Onvif, camera.facts);
}

void Discovery::OnOnvifBye(const std::string& endpoint, std::uint32_t source, void* context, int /*slot*/) {
    auto* self = static_cast<Discovery*>(context);
    const std::lock_guard lock(self->m_goneLock);
    // Keyed by the Bye's source address as text, which hides a row only when the row's IP text is
    // that same address.
    self->m_gone.emplace(endpoint, net::InetNtoa(source));
}

std::vector<FoundCamera> Discovery::Cameras() {
    // Replies waiting from the receiver threads become rows here, on the caller's thread.
    m_model.AddWaiting();
    std::set<std::pair<std::string, std::string>> gone;
    {
        const std::lock_guard lock(m_goneLock);
        // A copy is taken so the rows are walked without holding the lock the receivers also take.
        gone = m_gone;
    }
    std::vector<FoundCamera> out;
    for (std::size_t r = 0; r < m_model.RowCount(); ++r) {
        const CameraRow& row = m_model.Row(r);
        const CameraItem& item = row.item;
        if (row.onvif && gone.count({row.onvif->endpoint, std::string(FieldText(item.info.szIp))}) > 0)
            continue;
        FoundCamera camera;
        camera.item = item;
        camera.label = row.label;
        camera.onvif = row.onvif;
        const SearcherEngine* searcher = Searcher(item.eProtocol);
        // The slot is bounds-checked before it indexes m_rowIndex; an out-of-range slot leaves the
        // interface address and name empty.
        if (searcher != nullptr && item.nSlot >= 0 && item.nSlot < kMaxSlots) {
            const auto slot = static_cast<std::size_t>(item.nSlot);
            if (slot < searcher->m_addresses.size())
                camera.interfaceAddress = searcher->m_addresses[slot];
            if (searcher->m_addrTable && searcher->m_rowIndex[slot] < searcher->m_addrTable->table.size())
                camera.interfaceName =
                    InterfaceName(searcher->m_addrTable->table[searcher->m_rowIndex[slot]].dwIndex);
        }
        out.push_back(std::move(camera));
    }
    return out;
}

} // namespace scan
