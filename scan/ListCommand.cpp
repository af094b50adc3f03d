/*
 * Runs the list command and holds the search steps that other commands reuse, in order:
 * CheckSearchOptions, DiscoveryFor, StartDiscovery, a timed Search, then Cameras. FormatCameras
 * renders the result as JSON through CameraJson, as CSV through CameraFieldNames and
 * CameraCsvCells, or as a table through TableRow and FormatTable.
 */
#include "scan/ListCommand.h"

#include <chrono>
#include <ostream>

#include <net/if.h>

#include "cameras/CameraRules.h"
#include "platform/host/ShownText.h"
#include "scan/CameraFields.h"
#include "scan/CsvText.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"
#include "scan/TextTable.h"

namespace scan {
namespace {

constexpr int kJsonIndent = 2;

std::vector<std::string> TableRow(const FoundCamera& camera) {
    const CameraItem& item = camera.item;
    // The table shows each cell as ShownText shows it.
    return {camera.label,
            std::string(FieldText(item.info.szName)),
            AddressColumnText(item.info),
            item.bSubnetMatch != 0 ? "yes" : "no",
            std::string(FieldText(item.info.szP2pId)),
            ProtocolName(item.eProtocol),
            camera.interfaceName};
}

} // namespace

std::string FormatCameras(const std::vector<FoundCamera>& cameras, ListFormat format) {
    switch (format) {
    case ListFormat::Json: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const FoundCamera& camera : cameras)
            array.push_back(CameraJson(camera));
        return JsonDump(array, kJsonIndent) + "\n";
    }
    case ListFormat::Csv: {
        std::string text = CsvRecord(CameraFieldNames());
        for (const FoundCamera& camera : cameras)
            text += CsvRecord(CameraCsvCells(camera));
        return text;
    }
    // Table leaves the switch and uses the code below, so every enumerator still has a case.
    case ListFormat::Table:
        break;
    }
    // The header row is always there, so an empty search prints a header with no rows.
    std::vector<std::vector<std::string>> rows{
        {"DEVICE", "NAME", "ADDRESS", "SUBNET", "P2P-ID", "PROTOCOL", "INTERFACE"}};
    for (const FoundCamera& camera : cameras)
        rows.push_back(TableRow(camera));
    return FormatTable(rows);
}

bool CheckSearchOptions(const SearchOptions& options, std::ostream& err) {
    // if_nametoindex returns 0 for an unknown name; an empty name means every interface and is not
    // checked.
    if (!options.interfaceName.empty() && if_nametoindex(options.interfaceName.c_str()) == 0) {
        err << "tavlin-scan: --interface: no interface named \"" << host::ShownText(options.interfaceName)
            << "\"\n";
        return false;
    }
    return true;
}

DiscoveryOptions DiscoveryFor(const SearchOptions& options) {
    const bool all = options.protocol.empty();
    // An empty protocol enables all three searches and a named one enables only that one; any
    // other text enables none of them.
    return {all || options.protocol == "dh", all || options.protocol == "moi",
            all || options.protocol == "onvif", options.interfaceName};
}

bool StartDiscovery(Discovery& discovery, const SearchOptions& options, std::ostream& err) {
    if (discovery.Start())
        return true;
    err << "tavlin-scan: no usable IPv4 interface"
        << (options.interfaceName.empty() ? "" : " on " + host::ShownText(options.interfaceName)) << "\n";
    return false;
}

int RunList(const ListOptions& options, std::ostream& out, std::ostream& err) {
    if (!CheckSearchOptions(options.search, err))
        return kExitUsage;
    Discovery discovery(DiscoveryFor(options.search));
    if (!StartDiscovery(discovery, options.search, err))
        return kExitNoInterface;
    // Truncates to whole milliseconds: 2.5 s gives 2500 ms.
    discovery.Search(std::chrono::milliseconds(static_cast<long long>(options.search.waitSeconds * 1000)));
    out << FormatCameras(discovery.Cameras(), options.format);
    out.flush();
    // Status 0 even when no camera was found.
    return kExitOk;
}

} // namespace scan
