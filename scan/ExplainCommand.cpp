/*
 * Runs one search and explains what happened along the reply path. RunExplain checks the options,
 * starts a Discovery and builds a single JSON report: local addresses and their slots, interfaces
 * that are down, reverse-path filter state per slot interface, the host firewall, the receive
 * helper, the warning text, per-slot traffic counters, and cameras outside the PC's subnets with a
 * command to move each. With --json the report is dumped as it is. Otherwise the Write*Text
 * functions read the same report back, so both outputs carry the same facts. SlotDiagnosis builds
 * the per-slot sections from a Discovery it is given.
 */
#include "scan/ExplainCommand.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>

#include <nlohmann/json.hpp>

#include "i18n/ReplyPathTexts.h"
#include "i18n/ReplyPathWarning.h"
#include "platform/host/ShownText.h"
#include "platform/net/HostFirewall.h"
#include "platform/net/InetAddr.h"
#include "platform/net/ReversePath.h"
#include "recvhelper/HelperLauncher.h"
#include "recvhelper/HelperStatus.h"
#include "recvhelper/PacketSockets.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"
#include "scan/TextTable.h"
#include "search/DhCodec.h"
#include "search/MoiCodec.h"

namespace scan {
namespace {

using Json = nlohmann::ordered_json;

// Compared with each row's address text, so the loopback row is listed with "loopback" as its
// reason for having no slot.
constexpr char kLoopbackText[] = "127.0.0.1";
// Reported as requests_sent for every open slot; it is a constant, not a count kept by the sender.
constexpr int kBurstPasses = 2; // each search burst sends its request twice on every slot
// These kinds are summed into a slot's malformed count; search and set replies are reported in
// fields of their own.
constexpr DatagramKind kMalformedKinds[] = {DatagramKind::TooShort, DatagramKind::TooLong,
                                            DatagramKind::WrongHeader, DatagramKind::UnknownCommand,
                                            DatagramKind::WrongLength};

// getifaddrs lists an interface once per address, so the set keeps each name once. If the list
// cannot be read, the set is empty and the text says "none".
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
    // Only slots below both the address count and kMaxSlots are searched, so a row past them gets
    // -1.
    const auto slots = std::min<std::size_t>(searcher.m_addresses.size(), kMaxSlots);
    for (std::size_t k = 0; k < slots; ++k)
        if (searcher.m_rowIndex[k] == r)
            return static_cast<int>(k);
    return -1;
}

std::string SlotInterface(const SearcherEngine& searcher, std::size_t slot) {
    // Precondition: slot is below kMaxSlots, because it indexes m_rowIndex; every caller bounds it
    // so. Gives "" when there is no table or the row index is out of range.
    if (searcher.m_addrTable && searcher.m_rowIndex[slot] < searcher.m_addrTable->table.size())
        return InterfaceName(searcher.m_addrTable->table[searcher.m_rowIndex[slot]].dwIndex);
    return {};
}

Json Addresses(const SearcherEngine& searcher) {
    Json rows = Json::array();
    if (!searcher.m_addrTable)
        return rows;
    const auto& table = searcher.m_addrTable->table;
    // Every table row is listed, including those that got no slot.
    for (std::size_t r = 0; r < table.size(); ++r) {
        const std::string address = net::InetNtoa(table[r].dwAddr);
        const int slot = SlotOfRow(searcher, r);
        Json row{{"address", address},
                 {"interface", InterfaceName(table[r].dwIndex)},
                 {"netmask", net::InetNtoa(table[r].dwMask)}};
        // Loopback is tested before the slot, so its reason is always "loopback".
        if (address == kLoopbackText) {
            row["slot"] = nullptr;
            row["no_slot"] = "loopback";
        } else if (slot < 0) {
            row["slot"] = nullptr;
            row["no_slot"] = "beyond the fifth address";
        } else {
            row["slot"] = slot;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// An ONVIF slot's malformed answers by the reader's reason, and the answers to Probes not ours.
void AddOnvifCounts(Json& malformed, const COnvifSearcher::OnvifCounts& counts) {
    malformed["not_ours"] = counts.notOurs.load();
    // Each reject reason from 0 through BadField is written under its RejectName, next to
    // not_ours.
    for (std::size_t r = 0; r <= static_cast<std::size_t>(onvif::DiscoveryReject::BadField); ++r)
        malformed[onvif::RejectName(static_cast<onvif::DiscoveryReject>(r))] = counts.rejected[r].load();
}

// One row per slot of each running searcher, in DH, MO_I, ONVIF order; a disabled protocol adds no
// rows.
Json Slots(Discovery& discovery) {
    const CameraModel::Counts counts = discovery.Counters();
    const struct {
        const char* name;
        const SearcherEngine* searcher;
        // Refers into the local counts, which outlives the protocols array.
        const std::array<CameraModel::SlotCounts, CameraModel::kSlots>& counts;
        std::size_t requestSize;
    } protocols[] = {
        {"DH", discovery.Dh(), counts.dh, kDhSearchRequestSize},
        {"MO_I", discovery.Moi(), counts.moi, kMoiSearchRequestSize},
        {"ONVIF", discovery.Onvif(), counts.onvif, onvif::BuildProbe(onvif::NewMessageId()).size()}};
    Json rows = Json::array();
    for (const auto& p : protocols) {
        if (p.searcher == nullptr)
            continue;
        const auto slots = std::min<std::size_t>(p.searcher->m_addresses.size(), kMaxSlots);
        for (std::size_t k = 0; k < slots; ++k) {
            // A closed slot reports 0 requests sent.
            const bool open = p.searcher->m_sockets[k].IsOpen();
            const SlotTraffic& traffic = p.searcher->m_traffic[k];
            Json malformed = Json::object();
            for (const DatagramKind kind : kMalformedKinds)
                malformed[DatagramKindName(kind)] = traffic.Of(kind);
            // The ONVIF searcher is recognised by pointer, and only its rows get the reader's
            // reject counts.
            if (p.searcher == discovery.Onvif())
                AddOnvifCounts(malformed, discovery.Onvif()->m_onvifCounts[k]);
            const net::Endpoint& to = p.searcher->m_broadcastAddr;
            rows.push_back(
                {{"protocol", p.name},
                 {"slot", k},
                 {"interface", SlotInterface(*p.searcher, k)},
                 {"address", p.searcher->m_addresses[k]},
                 {"open", open},
                 {"requests_sent", open ? kBurstPasses : 0},
                 {"request_bytes", p.requestSize},
                 {"destination", std::string(net::InetNtoa(to.address)) + ":" + std::to_string(to.port)},
                 {"arrived", traffic.arrived.load()},
                 {"search_replies", traffic.Of(DatagramKind::SearchReply)},
                 {"set_replies", traffic.Of(DatagramKind::SetReply)},
                 {"accepted", p.counts[k].accepted},
                 {"duplicates", p.counts[k].duplicates},
                 {"over_row_cap", p.counts[k].overCap},
                 {"malformed", std::move(malformed)}});
        }
    }
    return rows;
}

// The searchers that ran, each once.
std::vector<const SearcherEngine*> Searchers(Discovery& discovery) {
    // Disabled searchers are left out, so callers need no null checks.
    std::vector<const SearcherEngine*> searchers;
    if (discovery.Dh() != nullptr)
        searchers.push_back(discovery.Dh());
    if (discovery.Moi() != nullptr)
        searchers.push_back(discovery.Moi());
    if (discovery.Onvif() != nullptr)
        searchers.push_back(discovery.Onvif());
    return searchers;
}

// The slots' interfaces, each once, in slot order.
std::vector<std::string> SlotInterfaces(Discovery& discovery) {
    std::vector<std::string> names;
    for (const SearcherEngine* searcher : Searchers(discovery)) {
        const auto slots = std::min<std::size_t>(searcher->m_addresses.size(), kMaxSlots);
        for (std::size_t k = 0; k < slots; ++k) {
            const std::string name = SlotInterface(*searcher, k);
            // Empty names are skipped, and the linear find keeps only the first occurrence of each
            // name.
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

// True when every open slot on interfaceName receives by a packet socket too.
bool PacketSocketsOn(Discovery& discovery, const std::string& interfaceName) {
    // False both when an open slot on the interface lacks a packet socket and when the interface
    // has no open slot, since `any` then stays false.
    bool any = false;
    for (const SearcherEngine* searcher : Searchers(discovery)) {
        const auto slots = std::min<std::size_t>(searcher->m_addresses.size(), kMaxSlots);
        for (std::size_t k = 0; k < slots; ++k) {
            if (!searcher->m_sockets[k].IsOpen() || SlotInterface(*searcher, k) != interfaceName)
                continue;
            if (!searcher->HasPacketSocket(static_cast<int>(k)))
                return false;
            any = true;
        }
    }
    return any;
}

bool PacketSocketsEverywhere(Discovery& discovery) {
    const std::vector<const SearcherEngine*> searchers = Searchers(discovery);
    // With no searcher running this is false rather than vacuously true.
    return !searchers.empty() && std::all_of(searchers.begin(), searchers.end(), [](const SearcherEngine* s) {
        return s->ReceivesBesideTheFilters();
    });
}

// Per slot interface: the reverse-path filter and whether replies from outside the subnets pass it,
// with the command that lets them in where they do not.
Json ReversePath(Discovery& discovery) {
    Json rows = Json::array();
    // The "all" value is read once and shared by every interface row.
    const int allMode = net::ConfiguredReversePathFilter("all");
    for (const std::string& name : SlotInterfaces(discovery)) {
        const net::OutsideReplies outside = net::CheckOutsideReplies(name);
        Json row{{"interface", name},
                 {"rp_filter", outside.mode},
                 {"rp_filter_all", allMode},
                 {"rp_filter_interface", net::ConfiguredReversePathFilter(name)},
                 {"outside_replies_arrive", outside.arrive},
                 {"route_back", outside.routeInterface},
                 {"packet_sockets", PacketSocketsOn(discovery, name)}};
        // The remedy is null where outside replies already arrive.
        row["remedy"] = outside.arrive ? Json(nullptr) : Json(net::ReversePathRemedy(name, outside, allMode));
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* FirewallName(net::FirewallState state) {
    switch (state) {
    case net::FirewallState::None:
        return "none";
    case net::FirewallState::Active:
        return "active";
    case net::FirewallState::Unknown:
        return "unknown";
    }
    // Reached for a value outside the three states.
    return "unknown";
}

Json ReceiveHelper(Discovery& discovery) {
    const recvhelper::HelperStatus helper = recvhelper::CheckHelper(recvhelper::DefaultHelperPath());
    // Started by the helper's launcher (a service): the launcher holds the capability and starts the
    // helpers; no grant on the file is needed.
    const bool launcher = recvhelper::LauncherSocket() >= 0;
    Json row{{"path", helper.path},           {"found", helper.found},
             {"cap_net_raw", helper.capable}, {"process_holds_cap_net_raw", helper.processHoldsNetRaw},
             {"launcher", launcher},          {"packet_sockets", PacketSocketsEverywhere(discovery)}};
    // A grant is suggested only when neither the process nor the helper file holds the capability
    // and no launcher started this process.
    const bool needed = !helper.processHoldsNetRaw && !helper.capable && !launcher;
    row["grant"] = needed ? Json(HelperGrantCommand(helper.path)) : Json(nullptr);
    return row;
}

// The window's warning, in English, where replies from outside are dropped and no packet socket
// receives them; null otherwise.
Json Warning(Discovery& discovery) {
    // Language index 0 is English; WriteReplyPathText passes the same 0 for the firewall text.
    constexpr int kEnglish = 0;
    ReplyPathFacts facts;
    facts.interfaces = SlotInterfaces(discovery);
    facts.packetSockets = PacketSocketsEverywhere(discovery);
    facts.helperPath = recvhelper::DefaultHelperPath();
    const std::optional<std::string> text = ReplyPathWarning(kEnglish, facts);
    return text ? Json(*text) : Json(nullptr);
}

std::string Number(const Json& value) {
    // Reads the value as an unsigned 64-bit number; slot numbers and byte sizes go through it as
    // well as counts.
    return std::to_string(value.get<std::uint64_t>());
}

// The text writers read only the report, never the discovery, so they show what --json would
// print.
void WriteAddressesText(const Json& report, std::ostream& out) {
    out << "Local IPv4 addresses (only the first five get a slot; 127.0.0.1 is never searched):\n";
    std::vector<std::vector<std::string>> rows{{"ADDRESS", "INTERFACE", "NETMASK", "SLOT"}};
    for (const Json& a : report["addresses"]) {
        // A row without a slot shows its reason, e.g. "none: loopback".
        const std::string slot = a["slot"].is_null() ? "none: " + a["no_slot"].get<std::string>()
                                                     : std::to_string(a["slot"].get<int>());
        rows.push_back({a["address"], a["interface"], a["netmask"], slot});
    }
    out << FormatTable(rows);
    out << "Interfaces that are down (never searched):";
    if (report["interfaces_down"].empty())
        out << " none";
    for (const Json& name : report["interfaces_down"])
        out << " " << name.get<std::string>();
    out << "\n\n";
}

void WriteSlotsText(const Json& report, std::ostream& out) {
    out << "Per slot: what one search sent, and what became of every datagram that arrived\n";
    std::vector<std::vector<std::string>> rows{{"PROTOCOL", "SLOT", "INTERFACE", "ADDRESS", "SENT", "ARRIVED",
                                                "ACCEPTED", "DUPLICATES", "OVER ROW CAP", "MALFORMED"}};
    for (const Json& s : report["slots"]) {
        // For an open slot, e.g. "2 x <request_bytes> bytes to <destination>".
        const std::string sent = s["open"].get<bool>()
                                     ? std::to_string(s["requests_sent"].get<int>()) + " x " +
                                           Number(s["request_bytes"]) + " bytes to " +
                                           s["destination"].get<std::string>()
                                     : "nothing: the slot has no socket";
        std::uint64_t malformed = 0;
        std::string reasons;
        // All reasons are summed, but only nonzero ones are named: counts 3 and 1 under reasons a
        // and b give "4 (a 3, b 1)".
        for (const auto& [reason, count] : s["malformed"].items()) {
            const auto n = count.get<std::uint64_t>();
            malformed += n;
            if (n > 0)
                reasons += (reasons.empty() ? " (" : ", ") + reason + " " + std::to_string(n);
        }
        if (!reasons.empty())
            reasons += ")";
        rows.push_back({s["protocol"], Number(s["slot"]), s["interface"], s["address"], sent,
                        Number(s["arrived"]), Number(s["accepted"]), Number(s["duplicates"]),
                        Number(s["over_row_cap"]), std::to_string(malformed) + reasons});
    }
    out << FormatTable(rows) << "\n";
}

void WriteReplyPathText(const Json& report, std::ostream& out) {
    out << "Reverse-path filter (the kernel applies the larger of \"all\" and the interface's value) and "
           "replies from cameras outside the PC's subnets:\n";
    for (const Json& r : report["reverse_path"]) {
        const std::string name = r["interface"];
        out << "  " << name << ": rp_filter " << r["rp_filter"].get<int>() << " (all "
            << r["rp_filter_all"].get<int>() << ", " << name << " " << r["rp_filter_interface"].get<int>()
            << "): ";
        if (r["outside_replies_arrive"].get<bool>()) {
            out << "they arrive\n";
            continue;
        }
        const std::string back = r["route_back"];
        // An empty route_back means the kernel has no route back to the camera.
        out << "they are dropped (" << (back.empty() ? "no route back" : "the route back leaves by " + back)
            << ")";
        // Replies are still reported as dropped; this only adds that the packet sockets receive
        // them all the same.
        if (r["packet_sockets"].get<bool>())
            out << ", but the packet sockets receive them anyway";
        out << "\n    remedy (as root): " << r["remedy"].get<std::string>() << "\n";
    }
    const std::string firewall = report["firewall"];
    out << "Host firewall: ";
    if (firewall == "active") {
        const std::string text = i18n::ReplyPathFirewallText(0);
        // Leading newlines of the shared firewall text are cut, so it follows "Host firewall: " on
        // the same line.
        out << text.substr(text.find_first_not_of('\n')) << "\n";
    } else {
        out << (firewall == "none" ? "none seen\n"
                                   : "unknown (nftables cannot be read without CAP_NET_ADMIN)\n");
    }
    const Json& h = report["receive_helper"];
    // Not found is checked before the capability, which is only meaningful for a file that exists.
    out << "Receive helper: " << h["path"].get<std::string>() << ": "
        << (!h["found"].get<bool>()        ? "not found"
            : h["cap_net_raw"].get<bool>() ? "found, holds cap_net_raw"
                                           : "found, lacks cap_net_raw");
    // Tested in the same order as ReceiveHelper's grant condition, so exactly one reason, or none,
    // follows.
    if (h["process_holds_cap_net_raw"].get<bool>())
        out << "; not needed: this process holds CAP_NET_RAW and opens its packet sockets itself";
    else if (h["launcher"].get<bool>())
        out << "; not needed: this process was started by the helper's launcher, which holds CAP_NET_RAW and "
               "starts the helpers";
    else if (!h["grant"].is_null())
        out << (h["found"].get<bool>() ? "; grant it (as root): "
                                       : "; once it is there, grant it (as root): ")
            << h["grant"].get<std::string>();
    out << "\nPacket sockets beside every slot's UDP socket: "
        << (h["packet_sockets"].get<bool>() ? "yes" : "no") << "\n";
    if (!report["warning"].is_null())
        out << "\n" << report["warning"].get<std::string>() << "\n";
    out << "\n";
}

} // namespace

// Reads the discovery's state as it stands, so the slot counters cover only traffic received so
// far.
nlohmann::ordered_json SlotDiagnosis(Discovery& discovery) {
    return {{"reverse_path", ReversePath(discovery)},
            {"receive_helper", ReceiveHelper(discovery)},
            {"warning", Warning(discovery)},
            {"slots", Slots(discovery)}};
}

std::string MatchSuggestion(const FoundCamera& camera) {
    const std::string_view p2p = FieldText(camera.item.info.szP2pId);
    // The name as the table shows it, which match takes too: no control character reaches the
    // terminal, and quoting keeps the shell from reading any of it.
    const std::string name = host::ShownText(p2p.empty() ? FieldText(camera.item.info.szIp) : p2p);
    std::vector<std::string> words{"tavlin-scan", "match"};
    // For a name such as "-x" the words become tavlin-scan match -- -x.
    if (name.starts_with('-'))
        words.emplace_back("--"); // a name, not an option
    words.push_back(name);
    return host::ShellCommand(words);
}

nlohmann::ordered_json OutsideCameras(const std::vector<FoundCamera>& cameras) {
    Json rows = Json::array();
    for (const FoundCamera& camera : cameras) {
        // Cameras whose subnet matches are skipped; the texts stay as the camera sent them, for
        // the JSON.
        if (camera.item.bSubnetMatch != 0)
            continue;
        const CameraInfo& info = camera.item.info;
        rows.push_back({{"p2p_id", std::string(FieldText(info.szP2pId))},
                        {"ip", std::string(FieldText(info.szIp))},
                        {"mask", std::string(FieldText(info.szMask))},
                        {"protocol", ProtocolName(camera.item.eProtocol)},
                        {"slot", camera.item.nSlot},
                        {"interface", camera.interfaceName},
                        {"command", MatchSuggestion(camera)}});
    }
    return rows;
}

void WriteOutsideCameras(const nlohmann::ordered_json& outside, std::ostream& out) {
    out << "Cameras outside the PC's subnets, and the command that would move each:";
    for (const Json& c : outside) {
        // The stored texts are raw camera bytes, so each is passed through ShownText before it
        // reaches the terminal; the command was already built from shown text.
        const std::string p2p = host::ShownText(c["p2p_id"].get<std::string>());
        const std::string ip = host::ShownText(c["ip"].get<std::string>());
        out << "\n  " << (p2p.empty() ? ip : p2p) << " at " << ip << " mask "
            << host::ShownText(c["mask"].get<std::string>()) << " (" << c["protocol"].get<std::string>()
            << ", slot " << c["slot"].get<int>() << " on "
            << host::ShownText(c["interface"].get<std::string>()) << "): " << c["command"].get<std::string>();
    }
    // With no camera the heading line ends in " none".
    out << (outside.empty() ? " none\n" : "\n");
}

int RunExplain(const ExplainOptions& options, std::ostream& out, std::ostream& err) {
    // A usage error returns before any socket is opened.
    if (!CheckSearchOptions(options.search, err))
        return kExitUsage;
    Discovery discovery(DiscoveryFor(options.search));
    const bool usable = discovery.Start();
    // Addresses come from the DH searcher, else from MO_I; when only ONVIF runs, the address list
    // is empty.
    const SearcherEngine* any = discovery.Dh() != nullptr
                                    ? static_cast<const SearcherEngine*>(discovery.Dh())
                                    : static_cast<const SearcherEngine*>(discovery.Moi());
    Json report = Json::object();
    report["addresses"] = any != nullptr ? Addresses(*any) : Json::array();
    report["interfaces_down"] = InterfacesDown();
    report["usable"] = usable;
    // When nothing is usable, the report holds only addresses, interfaces_down and usable, and no
    // search is sent.
    if (usable) {
        discovery.Search(
            std::chrono::milliseconds(static_cast<long long>(options.search.waitSeconds * 1000)));
        // Cameras runs before Slots, so the model has taken in the waiting replies before its
        // counters are read.
        const std::vector<FoundCamera> cameras = discovery.Cameras();
        report["reverse_path"] = ReversePath(discovery);
        report["firewall"] = FirewallName(net::DetectActiveFirewall());
        report["receive_helper"] = ReceiveHelper(discovery);
        report["warning"] = Warning(discovery);
        report["slots"] = Slots(discovery);
        report["cameras"] = cameras.size();
        report["outside"] = OutsideCameras(cameras);
    }

    if (options.json) {
        out << JsonDump(report, 2) << "\n";
    } else {
        WriteAddressesText(report, out);
        if (!usable) {
            out << "No usable IPv4 address: nothing can be searched.\n";
        } else {
            WriteReplyPathText(report, out);
            WriteSlotsText(report, out);
            out << report["cameras"].get<std::size_t>() << " camera(s) answered.\n";
            WriteOutsideCameras(report["outside"], out);
        }
    }
    // A report is always written; only the exit status tells a host with no usable address apart.
    return usable ? kExitOk : kExitNoInterface;
}

} // namespace scan
