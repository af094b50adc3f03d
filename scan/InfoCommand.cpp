/*
 * Reads an ONVIF camera's device service and reports what it says. RunInfo first reads the
 * optional login, then takes CAMERA as an address or, when it is not one, resolves it with an
 * ONVIF-only search. It asks for the clock and then makes five further calls. Each call's outcome
 * passes through Read into a Section that holds either JSON plus text lines or the error, so one
 * refused call does not stop the rest. The sections are then counted to choose the exit status and
 * printed as one JSON object or as indented text.
 */
#include "scan/InfoCommand.h"

#include <chrono>
#include <ostream>

#include <nlohmann/json.hpp>

#include "onvif/DeviceClient.h"
#include "onvif/UsernameToken.h"
#include "platform/host/ShownText.h"
#include "platform/net/InetAddr.h"
#include "scan/CameraChange.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"
#include "scan/OnvifLogin.h"

namespace scan {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kJsonIndent = 2;
// Checked by the static_assert after the sections are pushed; keep it equal to the number of Read
// calls.
constexpr int kCalls = 5;

// One call's section: its value as JSON and as text lines, or the refusal.
struct Section {
    const char* title;
    const char* key;
    // Left as an empty object (and lines left empty) when the call failed; the error is printed
    // instead.
    Json json;
    std::vector<std::string> lines;
    // Tests true when the call failed, as the counting and printing below rely on.
    onvif::CallError error;
};

// Every camera text goes through ShownText before the text output; the JSON output gets the raw
// text, and JsonDump makes it valid UTF-8.
std::string Shown(const std::string& text) {
    return host::ShownText(text);
}

std::string Addresses(const std::vector<onvif::Ipv4Address>& addresses) {
    std::string text;
    for (const auto& a : addresses)
        text += (text.empty() ? "" : ", ") + Shown(a.address) + "/" + std::to_string(a.prefixLength);
    return text.empty() ? "-" : text;
}

std::string List(const std::vector<std::string>& values) {
    std::string text;
    for (const auto& v : values)
        text += (text.empty() ? "" : ", ") + Shown(v);
    return text.empty() ? "-" : text;
}

Json AddressesJson(const std::vector<onvif::Ipv4Address>& addresses) {
    Json array = Json::array();
    for (const auto& a : addresses)
        array.push_back({{"address", a.address}, {"prefix_length", a.prefixLength}});
    return array;
}

// fill runs only when the outcome carries a value, so a failed call keeps empty json and lines,
// and the copied error decides how the section is printed.
template <class T, class Fill>
Section Read(const char* title, const char* key, onvif::Outcome<T> outcome, Fill fill) {
    Section section{title, key, Json::object(), {}, outcome.error};
    if (outcome.value)
        fill(*outcome.value, section.json, section.lines);
    return section;
}

// The address and HTTP port of the ONVIF camera that CAMERA names, as an ONVIF search finds it.
int FindOnvifCamera(const InfoOptions& options, std::optional<onvif::CameraAddress>& camera,
                    std::ostream& err) {
    // The protocol is forced to onvif whatever the user gave, since only ONVIF cameras can be read
    // here.
    SearchOptions search = options.search;
    search.protocol = "onvif";
    if (!CheckSearchOptions(search, err))
        return kExitUsage;
    Discovery discovery(DiscoveryFor(search));
    if (!StartDiscovery(discovery, search, err))
        return kExitNoInterface;
    // Seconds to milliseconds truncates: 2.5 gives 2500 ms, and 0.0009 gives 0.
    discovery.Search(std::chrono::milliseconds(static_cast<long long>(search.waitSeconds * 1000)));
    const std::optional<FoundCamera> found = OneCameraNamed(discovery.Cameras(), options.camera, err);
    if (!found)
        return kExitUsage;
    // A reply whose address will not parse ends with kExitNotConfirmed, not kExitUsage.
    camera = onvif::ParseCameraAddress(FieldText(found->item.info.szIp));
    if (!camera) {
        err << "tavlin-scan: info: the camera answered from no usable address\n";
        return kExitNotConfirmed;
    }
    // The HTTP port from the discovery record replaces whatever port ParseCameraAddress set.
    camera->port = HttpPort(found->item.info);
    return kExitOk;
}

} // namespace

int RunInfo(const InfoOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    std::optional<onvif::Credentials> login;
    // The login is read before any network work, so bad login options fail with status 2 before a
    // search is made.
    if (!ReadOnvifLogin(options.username, options.passwordFile, in, login, err))
        return kExitUsage;
    // A.b.c.d[:PORT] is used directly; anything else is treated as a name and resolved by search,
    // which fills camera only when it returns kExitOk.
    auto camera = onvif::ParseCameraAddress(options.camera);
    if (!camera) {
        const int status = FindOnvifCamera(options, camera, err);
        if (status != kExitOk)
            return status;
    }

    const onvif::DeviceUrl url = onvif::DeviceServiceAt(camera->address, camera->port);
    onvif::DeviceClient client(camera->address, url, login);
    // The clock is asked first. Its outcome and client.ClockOffset() are reported only after the
    // sections, and they never count toward read.
    const auto clock = client.GetSystemDateAndTime();

    std::vector<Section> sections;
    sections.push_back(Read("device information", "device_information", client.GetDeviceInformation(),
                            [](const onvif::DeviceInformation& d, Json& j, std::vector<std::string>& lines) {
                                j = {{"manufacturer", d.manufacturer},
                                     {"model", d.model},
                                     {"firmware_version", d.firmwareVersion},
                                     {"serial_number", d.serialNumber},
                                     {"hardware_id", d.hardwareId}};
                                lines = {"manufacturer: " + Shown(d.manufacturer), "model: " + Shown(d.model),
                                         "firmware: " + Shown(d.firmwareVersion),
                                         "serial number: " + Shown(d.serialNumber),
                                         "hardware id: " + Shown(d.hardwareId)};
                            }));
    sections.push_back(Read(
        "network interfaces", "network_interfaces", client.GetNetworkInterfaces(),
        [](const std::vector<onvif::NetworkInterface>& list, Json& j, std::vector<std::string>& lines) {
            j = Json::array();
            for (const auto& i : list) {
                j.push_back({{"token", i.token},
                             {"enabled", i.enabled},
                             {"name", i.name},
                             {"hw_address", i.hwAddress},
                             {"mtu", i.mtu},
                             {"ipv4_enabled", i.ipv4Enabled},
                             {"dhcp", i.dhcp},
                             {"manual", AddressesJson(i.manual)},
                             {"from_dhcp", AddressesJson(i.fromDhcp)}});
                lines.push_back(Shown(i.name.empty() ? i.token : i.name) + ": " +
                                (i.enabled ? "enabled" : "disabled") + ", " + Shown(i.hwAddress) + ", MTU " +
                                std::to_string(i.mtu) + ", IPv4 " +
                                (i.dhcp ? "DHCP " + Addresses(i.fromDhcp) : "manual " + Addresses(i.manual)));
            }
        }));
    sections.push_back(
        Read("default gateway", "default_gateway", client.GetNetworkDefaultGateway(),
             [](const std::vector<std::string>& list, Json& j, std::vector<std::string>& lines) {
                 j = list;
                 lines = {List(list)};
             }));
    sections.push_back(Read("DNS", "dns", client.GetDNS(),
                            [](const onvif::DnsInformation& d, Json& j, std::vector<std::string>& lines) {
                                j = {{"from_dhcp", d.fromDhcp},
                                     {"manual", d.manual},
                                     {"from_dhcp_servers", d.fromDhcpServers},
                                     {"search_domains", d.searchDomains}};
                                // The text shows only the active DNS source, while the JSON
                                // carries both lists and the search domains.
                                lines = {d.fromDhcp ? "from DHCP: " + List(d.fromDhcpServers)
                                                    : "manual: " + List(d.manual)};
                            }));
    sections.push_back(
        Read("network protocols", "network_protocols", client.GetNetworkProtocols(),
             [](const std::vector<onvif::NetworkProtocol>& list, Json& j, std::vector<std::string>& lines) {
                 j = Json::array();
                 for (const auto& p : list) {
                     j.push_back({{"name", p.name}, {"enabled", p.enabled}, {"ports", p.ports}});
                     std::string ports;
                     // Ports are joined as "80, 8080"; a protocol with no ports shows "-".
                     for (const int port : p.ports)
                         ports += (ports.empty() ? "" : ", ") + std::to_string(port);
                     lines.push_back(Shown(p.name) + ": " + (p.enabled ? "enabled" : "disabled") + ", port " +
                                     (ports.empty() ? "-" : ports));
                 }
             }));
    static_assert(kCalls == 5);

    // read counts the sections that succeeded and refusedLogin the ones refused for credentials;
    // the clock call is not among them.
    int read = 0;
    int refusedLogin = 0;
    for (const Section& s : sections) {
        read += s.error ? 0 : 1;
        refusedLogin += s.error.kind == onvif::CallFailure::Credentials ? 1 : 0;
    }
    // Fails only when all five calls failed. A credentials refusal in any of them gives the login
    // message; otherwise the first section's error (device information) stands for all of them.
    if (read == 0) {
        if (refusedLogin > 0)
            err << "tavlin-scan: info: " << kLoginRefused << "\n";
        else
            err << "tavlin-scan: info: nothing could be read from " << url.Text() << ": "
                << Shown(onvif::Describe(sections.front().error)) << "\n";
        return kExitNotConfirmed;
    }

    std::string clockText = "-";
    Json clockJson = nullptr;
    // The offset gets an explicit "+" when it is zero or more, and to_string supplies the "-" for
    // negatives: 3 shows "+3 s from this PC" and -3 shows "-3 s from this PC".
    if (clock.value && client.ClockOffset()) {
        clockText = onvif::FormatCreated(*clock.value) + " (" +
                    (client.ClockOffset()->count() >= 0 ? "+" : "") +
                    std::to_string(client.ClockOffset()->count()) + " s from this PC)";
        clockJson = {{"utc", onvif::FormatCreated(*clock.value)},
                     {"offset_seconds", client.ClockOffset()->count()}};
    } else {
        clockText = Shown(onvif::Describe(clock.error));
        clockJson = {{"error", onvif::Describe(clock.error)}};
    }
    if (options.json) {
        // camera is the text as the user gave it, while url shows where the service was actually
        // read.
        Json all = {{"camera", options.camera}, {"url", url.Text()}, {"clock", clockJson}};
        for (const Section& s : sections)
            all[s.key] = s.error ? Json{{"error", onvif::Describe(s.error)}} : s.json;
        out << JsonDump(all, kJsonIndent) << "\n";
    } else {
        out << "camera: " << url.Text() << "\nclock: " << clockText << "\n";
        for (const Section& s : sections) {
            if (s.error) {
                out << s.title << ": " << Shown(onvif::Describe(s.error)) << "\n";
                continue;
            }
            out << s.title << ":\n";
            for (const std::string& line : s.lines)
                out << "  " << line << "\n";
        }
    }
    out.flush();
    // Succeeds even when some sections failed, as long as at least one was read.
    return kExitOk;
}

} // namespace scan
