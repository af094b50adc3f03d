#include "scan/ExplainCommand.h"

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>

#include "platform/host/CodePage.h"
#include "platform/net/InetAddr.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/TextTable.h"
#include "search/DhCodec.h"
#include "search/MoiCodec.h"

namespace scan {
namespace {

constexpr char kLoopbackText[] = "127.0.0.1";
constexpr int kBurstPasses = 2; // each search burst sends its request twice on every slot

std::set<std::string> InterfacesDown() {
    std::set<std::string> down;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return down;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next)
        if (a->ifa_name != nullptr && (a->ifa_flags & IFF_UP) == 0)
            down.insert(a->ifa_name);
    freeifaddrs(list);
    return down;
}

// The slot the searcher gave table row r, or -1.
int SlotOfRow(const SearcherEngine& searcher, std::size_t r) {
    const auto slots = std::min<std::size_t>(searcher.m_addresses.size(), kMaxSlots);
    for (std::size_t k = 0; k < slots; ++k)
        if (searcher.m_rowIndex[k] == r)
            return static_cast<int>(k);
    return -1;
}

void WriteAddresses(const SearcherEngine& searcher, std::ostream& out) {
    out << "Local IPv4 addresses (only the first five get a slot; 127.0.0.1 is never searched):\n";
    std::vector<std::vector<std::string>> rows{{"ADDRESS", "INTERFACE", "NETMASK", "SLOT"}};
    if (searcher.m_addrTable) {
        const auto& table = searcher.m_addrTable->table;
        for (std::size_t r = 0; r < table.size(); ++r) {
            const std::string address = net::InetNtoa(table[r].dwAddr);
            const int slot = SlotOfRow(searcher, r);
            std::string slotText = slot >= 0 ? std::to_string(slot) : "none: beyond the fifth address";
            if (address == kLoopbackText)
                slotText = "none: loopback";
            rows.push_back(
                {address, InterfaceName(table[r].dwIndex), net::InetNtoa(table[r].dwMask), slotText});
        }
    }
    out << FormatTable(rows);
    const std::set<std::string> down = InterfacesDown();
    out << "Interfaces that are down (never searched):";
    if (down.empty())
        out << " none";
    for (const std::string& name : down)
        out << " " << name;
    out << "\n\n";
}

void WriteSlots(Discovery& discovery, std::ostream& out) {
    const CameraModel::Counts counts = discovery.Counters();
    out << "Per slot: what one search sent, and what became of the replies\n";
    std::vector<std::vector<std::string>> rows{
        {"PROTOCOL", "SLOT", "INTERFACE", "ADDRESS", "SENT", "ACCEPTED", "DUPLICATES", "OVER ROW CAP"}};
    const struct {
        const char* name;
        const SearcherEngine* searcher;
        const std::array<CameraModel::SlotCounts, CameraModel::kSlots>& counts;
        std::size_t requestSize;
    } protocols[] = {{"DH", discovery.Dh(), counts.dh, kDhSearchRequestSize},
                     {"MO_I", discovery.Moi(), counts.moi, kMoiSearchRequestSize}};
    for (const auto& p : protocols) {
        if (p.searcher == nullptr)
            continue;
        const auto slots = std::min<std::size_t>(p.searcher->m_addresses.size(), kMaxSlots);
        for (std::size_t k = 0; k < slots; ++k) {
            const bool open = p.searcher->m_sockets[k].IsOpen();
            std::string ifname;
            if (p.searcher->m_addrTable && p.searcher->m_rowIndex[k] < p.searcher->m_addrTable->table.size())
                ifname = InterfaceName(p.searcher->m_addrTable->table[p.searcher->m_rowIndex[k]].dwIndex);
            const std::string sent =
                open ? std::to_string(kBurstPasses) + " x " + std::to_string(p.requestSize) +
                           " bytes to 255.255.255.255:" + std::to_string(p.searcher->m_broadcastAddr.port)
                     : "nothing: the slot has no socket";
            rows.push_back({p.name, std::to_string(k), ifname, p.searcher->m_addresses[k], sent,
                            std::to_string(p.counts[k].accepted), std::to_string(p.counts[k].duplicates),
                            std::to_string(p.counts[k].overCap)});
        }
    }
    out << FormatTable(rows) << "\n";
}

void WriteOutside(const std::vector<FoundCamera>& cameras, std::ostream& out) {
    out << "Cameras outside the PC's subnets, and the command that would move each:";
    bool any = false;
    for (const FoundCamera& camera : cameras) {
        if (camera.item.bSubnetMatch != 0)
            continue;
        const std::string p2p = host::ValidUtf8(FieldText(camera.item.info.szP2pId));
        const std::string ip(FieldText(camera.item.info.szIp));
        out << "\n  " << (p2p.empty() ? ip : p2p) << " at " << ip << " mask "
            << FieldText(camera.item.info.szMask) << " (" << (camera.item.bDhProtocol != 0 ? "DH" : "MO_I")
            << ", slot " << camera.item.nSlot << " on " << camera.interfaceName << "): tavlin-scan match "
            << (p2p.empty() ? ip : p2p);
        any = true;
    }
    out << (any ? "\n" : " none\n");
}

} // namespace

int RunExplain(const SearchOptions& options, std::ostream& out, std::ostream& err) {
    if (!CheckSearchOptions(options, err))
        return kExitUsage;
    Discovery discovery(DiscoveryFor(options));
    const bool usable = discovery.Start();
    const SearcherEngine* any = discovery.Dh() != nullptr
                                    ? static_cast<const SearcherEngine*>(discovery.Dh())
                                    : static_cast<const SearcherEngine*>(discovery.Moi());
    if (any != nullptr)
        WriteAddresses(*any, out);
    if (!usable) {
        out << "No usable IPv4 address: nothing can be searched.\n";
        return kExitNoInterface;
    }
    discovery.Search(std::chrono::milliseconds(static_cast<long long>(options.waitSeconds * 1000)));
    const std::vector<FoundCamera> cameras = discovery.Cameras();
    WriteSlots(discovery, out);
    out << cameras.size() << " camera(s) answered.\n";
    WriteOutside(cameras, out);
    return kExitOk;
}

} // namespace scan
