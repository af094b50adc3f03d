/*
 * Speaks SOAP 1.2 to the ONVIF device service of one camera. Each public method builds a body and
 * hands it to Call, which refuses a URL off the camera's address, signs with a UsernameToken when
 * credentials exist and posts through HttpPost. Call turns a failed transfer, a 401, an unreadable
 * body, a SOAP fault or a wrong response element into a CallError. The method then reads plain
 * values from the response element. The first signed call runs GetSystemDateAndTime once, and the
 * clock offset it stores dates every later token.
 */
#include "onvif/DeviceClient.h"

#include <charconv>
#include <ctime>

#include "onvif/SoapXml.h"
#include "onvif/UsernameToken.h"
#include "onvif/XmlDocument.h"

namespace onvif {
namespace {

// The SOAPAction is this base plus the action name, for example the base followed by "GetDNS".
constexpr char kActionBase[] = "http://www.onvif.org/ver10/device/wsdl/";

// The whole text must be a decimal int: "12" gives 12, while "12a", "" or an out-of-range number
// give fallback.
int Number(const std::string& text, int fallback = 0) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Only "true" and "1" read as true; any other text reads as false.
bool Flag(const std::string& text) {
    return text == "true" || text == "1";
}

const char* FlagText(bool value) {
    return value ? "true" : "false";
}

// The value goes in as given, so callers escape text from outside; numbers and fixed words need no
// escaping.
std::string Tt(const std::string& name, const std::string& value) {
    return "<tt:" + name + ">" + value + "</tt:" + name + ">";
}

// One Ipv4Address per child named element; a missing or non-numeric PrefixLength becomes 0.
std::vector<Ipv4Address> Addresses(XmlElement config, const char* element) {
    std::vector<Ipv4Address> found;
    for (XmlElement node : config.Children(kSchemaNs, element))
        found.push_back({SoapXml::Text(node.Child(kSchemaNs, "Address")),
                         Number(SoapXml::Text(node.Child(kSchemaNs, "PrefixLength")))});
    return found;
}

// Keeps entries whose Type is IPv4 or absent, so entries of another type are skipped.
std::vector<std::string> Ipv4Of(XmlElement parent, const char* ns, const char* element) {
    std::vector<std::string> found;
    for (XmlElement node : parent.Children(ns, element)) {
        const std::string type = SoapXml::Text(node.Child(kSchemaNs, "Type"));
        if (type.empty() || type == "IPv4")
            found.push_back(SoapXml::Text(node.Child(kSchemaNs, "IPv4Address")));
    }
    return found;
}

template <class T> Outcome<T> Failed(CallError error) {
    return {std::nullopt, std::move(error)};
}

} // namespace

// The parsed document travels together with the Body's response element that methods read from.
struct DeviceClient::Answer {
    SoapXml xml;
    XmlElement node;
};

// Both parts are inserted unescaped; callers build them from escaped pieces.
std::string BuildEnvelope(const std::string& securityHeader, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
           "<s:Header>" +
           securityHeader + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

DeviceClient::DeviceClient(std::uint32_t cameraAddress, DeviceUrl url, std::optional<Credentials> credentials,
                           HttpLimits limits)
    : m_cameraAddress(cameraAddress), m_url(std::move(url)), m_credentials(std::move(credentials)),
      m_limits(std::move(limits)) {}

Outcome<DeviceClient::Answer> DeviceClient::Call(const std::string& action, const std::string& body,
                                                 bool sign) {
    // A URL naming another host fails as NotAllowed before any traffic is sent.
    if (m_url.address != m_cameraAddress)
        return Failed<Answer>({CallFailure::NotAllowed, "the URL's host is not the camera's address"});
    std::string security;
    if (sign && m_credentials) {
        // The flag is set before the read, so a failed read is not retried on every call.
        // GetSystemDateAndTime calls Call unsigned, so this does not recurse.
        if (!m_clockOffset && !m_clockAsked) {
            // Without the camera's time, the PC's is the best guess; the call may then be refused.
            m_clockAsked = true;
            GetSystemDateAndTime();
        }
        // With a camera 90 s ahead the offset is +90 s, and the token's Created is the PC's now
        // plus 90 s. With no offset the PC's time is used.
        const auto cameraNow =
            std::chrono::system_clock::now() + m_clockOffset.value_or(std::chrono::seconds(0));
        security =
            SecurityHeader(MakeUsernameToken(m_credentials->username, m_credentials->password, cameraNow));
    }
    // The same credentials go to HttpPost, which sends them only after a 401 with a Digest
    // challenge.
    std::optional<HttpLogin> login;
    if (sign && m_credentials)
        login = HttpLogin{m_credentials->username, m_credentials->password};
    const std::string envelope = BuildEnvelope(security, body);
    const HttpResult http = HttpPost(m_url, envelope, kActionBase + action, login, m_limits);
    if (!http.transferred)
        return Failed<Answer>({CallFailure::Unreachable, http.error});
    // A 401 that remains after HttpPost's Digest retry, or that came with no login to offer,
    // counts as a credentials failure.
    if (http.status == 401)
        return Failed<Answer>({CallFailure::Credentials, "HTTP 401"});
    std::string why;
    auto xml = SoapXml::Parse(http.body, why);
    // For an unparsable body, a status other than 200 is reported as a Fault with that status; a
    // 200 is reported as BadAnswer with the parser's reason.
    if (!xml) {
        if (http.status != 200)
            return Failed<Answer>({CallFailure::Fault, "HTTP " + std::to_string(http.status)});
        return Failed<Answer>({CallFailure::BadAnswer, why});
    }
    // Faults are read before the status is checked, so a fault under any status is classified by
    // ClassifyFault.
    if (const auto fault = ReadFault(*xml))
        return Failed<Answer>(ClassifyFault(*fault));
    XmlElement node = xml->BodyChild();
    // The answer needs status 200 and a Body child in the device namespace named action plus
    // "Response", for example GetDNSResponse for GetDNS.
    if (http.status != 200 || node.NamespaceUri() != kDeviceNs || node.LocalName() != action + "Response")
        return Failed<Answer>(
            {CallFailure::BadAnswer, "no " + action + "Response (HTTP " + std::to_string(http.status) + ")"});
    return {Answer{std::move(*xml), node}, {}};
}

Outcome<std::chrono::system_clock::time_point> DeviceClient::GetSystemDateAndTime() {
    using TimePoint = std::chrono::system_clock::time_point;
    // The PC time is taken before the request, so the offset includes the round trip. A camera
    // answering 12:00:05 when the PC read 12:00:00 gives +5 s, truncated to whole seconds below.
    const auto pcBefore = std::chrono::system_clock::now();
    // Sent unsigned: signed calls depend on this read to date their tokens.
    auto answer = Call("GetSystemDateAndTime", "<tds:GetSystemDateAndTime/>", false);
    if (!answer.value)
        return Failed<TimePoint>(answer.error);
    XmlElement utc = answer.value->node.Child(kDeviceNs, "SystemDateAndTime").Child(kSchemaNs, "UTCDateTime");
    XmlElement date = utc.Child(kSchemaNs, "Date");
    XmlElement time = utc.Child(kSchemaNs, "Time");
    // A missing or non-numeric field becomes -1, which the range check below rejects.
    auto field = [](XmlElement parent, const char* name) {
        return Number(SoapXml::Text(parent.Child(kSchemaNs, name)), -1);
    };
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so Month 1 becomes tm_mon 0. Any year before
    // 1970 fails the check below.
    tm.tm_year = field(date, "Year") - 1900;
    tm.tm_mon = field(date, "Month") - 1;
    tm.tm_mday = field(date, "Day");
    tm.tm_hour = field(time, "Hour");
    tm.tm_min = field(time, "Minute");
    tm.tm_sec = field(time, "Second");
    // A missing Date or Time element also fails. Seconds may reach 60 to allow a leap second. The
    // day is checked only against 1..31, not against the length of the month.
    if (!date || !time || tm.tm_year < 70 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 ||
        tm.tm_mday > 31 || tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 ||
        tm.tm_sec < 0 || tm.tm_sec > 60)
        return Failed<TimePoint>({CallFailure::BadAnswer, "no UTC date and time"});
    // timegm reads tm as UTC, whereas mktime would apply the local zone.
    const TimePoint camera = std::chrono::system_clock::from_time_t(timegm(&tm));
    // The offset is stored only on success, so a failed read keeps any earlier offset.
    m_clockOffset = std::chrono::duration_cast<std::chrono::seconds>(camera - pcBefore);
    return {camera, {}};
}

Outcome<DeviceInformation> DeviceClient::GetDeviceInformation() {
    auto answer = Call("GetDeviceInformation", "<tds:GetDeviceInformation/>", true);
    if (!answer.value)
        return Failed<DeviceInformation>(answer.error);
    XmlElement n = answer.value->node;
    // Each field is the text of the like-named child in the device namespace.
    auto text = [n](const char* name) { return SoapXml::Text(n.Child(kDeviceNs, name)); };
    return {DeviceInformation{text("Manufacturer"), text("Model"), text("FirmwareVersion"),
                              text("SerialNumber"), text("HardwareId")},
            {}};
}

Outcome<std::vector<NetworkInterface>> DeviceClient::GetNetworkInterfaces() {
    auto answer = Call("GetNetworkInterfaces", "<tds:GetNetworkInterfaces/>", true);
    if (!answer.value)
        return Failed<std::vector<NetworkInterface>>(answer.error);
    std::vector<NetworkInterface> interfaces;
    // One NetworkInterface per NetworkInterfaces element. The token attribute is read without a
    // namespace and becomes empty when absent.
    for (XmlElement n : answer.value->node.Children(kDeviceNs, "NetworkInterfaces")) {
        NetworkInterface i;
        i.token = n.Attribute("", "token").value_or("");
        i.enabled = Flag(SoapXml::Text(n.Child(kSchemaNs, "Enabled")));
        XmlElement info = n.Child(kSchemaNs, "Info");
        i.name = SoapXml::Text(info.Child(kSchemaNs, "Name"));
        i.hwAddress = SoapXml::Text(info.Child(kSchemaNs, "HwAddress"));
        i.mtu = Number(SoapXml::Text(info.Child(kSchemaNs, "MTU")));
        XmlElement ipv4 = n.Child(kSchemaNs, "IPv4");
        // Enabled, DHCP and the two address lists are all read from inside the IPv4 element and
        // its Config child.
        i.ipv4Enabled = Flag(SoapXml::Text(ipv4.Child(kSchemaNs, "Enabled")));
        XmlElement config = ipv4.Child(kSchemaNs, "Config");
        i.dhcp = Flag(SoapXml::Text(config.Child(kSchemaNs, "DHCP")));
        i.manual = Addresses(config, "Manual");
        i.fromDhcp = Addresses(config, "FromDHCP");
        interfaces.push_back(std::move(i));
    }
    return {std::move(interfaces), {}};
}

Outcome<std::vector<std::string>> DeviceClient::GetNetworkDefaultGateway() {
    auto answer = Call("GetNetworkDefaultGateway", "<tds:GetNetworkDefaultGateway/>", true);
    if (!answer.value)
        return Failed<std::vector<std::string>>(answer.error);
    std::vector<std::string> gateways;
    // Only IPv4Address children of NetworkGateway are read; other children are ignored.
    XmlElement gateway = answer.value->node.Child(kDeviceNs, "NetworkGateway");
    for (XmlElement n : gateway.Children(kSchemaNs, "IPv4Address"))
        gateways.push_back(SoapXml::Text(n));
    return {std::move(gateways), {}};
}

Outcome<DnsInformation> DeviceClient::GetDNS() {
    auto answer = Call("GetDNS", "<tds:GetDNS/>", true);
    if (!answer.value)
        return Failed<DnsInformation>(answer.error);
    XmlElement info = answer.value->node.Child(kDeviceNs, "DNSInformation");
    DnsInformation dns;
    dns.fromDhcp = Flag(SoapXml::Text(info.Child(kSchemaNs, "FromDHCP")));
    for (XmlElement n : info.Children(kSchemaNs, "SearchDomain"))
        dns.searchDomains.push_back(SoapXml::Text(n));
    // DNSManual and DNSFromDHCP entries are kept only where Type is IPv4 or unstated.
    dns.manual = Ipv4Of(info, kSchemaNs, "DNSManual");
    dns.fromDhcpServers = Ipv4Of(info, kSchemaNs, "DNSFromDHCP");
    return {std::move(dns), {}};
}

Outcome<std::vector<NetworkProtocol>> DeviceClient::GetNetworkProtocols() {
    auto answer = Call("GetNetworkProtocols", "<tds:GetNetworkProtocols/>", true);
    if (!answer.value)
        return Failed<std::vector<NetworkProtocol>>(answer.error);
    std::vector<NetworkProtocol> protocols;
    for (XmlElement n : answer.value->node.Children(kDeviceNs, "NetworkProtocols")) {
        NetworkProtocol p;
        p.name = SoapXml::Text(n.Child(kSchemaNs, "Name"));
        p.enabled = Flag(SoapXml::Text(n.Child(kSchemaNs, "Enabled")));
        // Ports keep their order; an unparsable port becomes 0.
        for (XmlElement port : n.Children(kSchemaNs, "Port"))
            p.ports.push_back(Number(SoapXml::Text(port)));
        protocols.push_back(std::move(p));
    }
    return {std::move(protocols), {}};
}

Outcome<bool> DeviceClient::SetNetworkInterfaces(const std::string& token,
                                                 const std::optional<Ipv4Address>& address) {
    // Builds Enabled, then Manual only when an address is given, then DHCP. DHCP is true exactly
    // when there is no address. A prefix of 24 is written as PrefixLength 24.
    std::string ipv4 = Tt("Enabled", "true");
    if (address)
        ipv4 += "<tt:Manual>" + Tt("Address", XmlEscape(address->address)) +
                Tt("PrefixLength", std::to_string(address->prefixLength)) + "</tt:Manual>";
    ipv4 += Tt("DHCP", FlagText(!address));
    // The token is escaped, and the interface itself is always sent as enabled.
    const std::string body = "<tds:SetNetworkInterfaces><tds:InterfaceToken>" + XmlEscape(token) +
                             "</tds:InterfaceToken><tds:NetworkInterface>" + Tt("Enabled", "true") +
                             "<tt:IPv4>" + ipv4 +
                             "</tt:IPv4></tds:NetworkInterface></tds:SetNetworkInterfaces>";
    auto answer = Call("SetNetworkInterfaces", body, true);
    if (!answer.value)
        return Failed<bool>(answer.error);
    // The value is the RebootNeeded flag; an absent or unreadable flag reads as false.
    return {Flag(SoapXml::Text(answer.value->node.Child(kDeviceNs, "RebootNeeded"))), {}};
}

Outcome<Done> DeviceClient::SetNetworkDefaultGateway(const std::vector<std::string>& ipv4) {
    // Addresses are escaped and sent in order; an empty list sends an empty request.
    std::string body = "<tds:SetNetworkDefaultGateway>";
    for (const std::string& a : ipv4)
        body += "<tds:IPv4Address>" + XmlEscape(a) + "</tds:IPv4Address>";
    body += "</tds:SetNetworkDefaultGateway>";
    auto answer = Call("SetNetworkDefaultGateway", body, true);
    return answer.value ? Outcome<Done>{Done{}, {}} : Failed<Done>(answer.error);
}

Outcome<Done> DeviceClient::SetDNS(const std::vector<std::string>& ipv4) {
    // FromDHCP is always false. Each address becomes a DNSManual entry typed IPv4, so an empty
    // list sends no servers.
    std::string body = "<tds:SetDNS><tds:FromDHCP>false</tds:FromDHCP>";
    for (const std::string& a : ipv4)
        body += "<tds:DNSManual>" + Tt("Type", "IPv4") + Tt("IPv4Address", XmlEscape(a)) + "</tds:DNSManual>";
    body += "</tds:SetDNS>";
    auto answer = Call("SetDNS", body, true);
    return answer.value ? Outcome<Done>{Done{}, {}} : Failed<Done>(answer.error);
}

// Names are escaped; Enabled and each Port follow in order, one element per port.
Outcome<Done> DeviceClient::SetNetworkProtocols(const std::vector<NetworkProtocol>& protocols) {
    std::string body = "<tds:SetNetworkProtocols>";
    for (const NetworkProtocol& p : protocols) {
        body += "<tds:NetworkProtocols>" + Tt("Name", XmlEscape(p.name)) + Tt("Enabled", FlagText(p.enabled));
        for (const int port : p.ports)
            body += Tt("Port", std::to_string(port));
        body += "</tds:NetworkProtocols>";
    }
    body += "</tds:SetNetworkProtocols>";
    auto answer = Call("SetNetworkProtocols", body, true);
    return answer.value ? Outcome<Done>{Done{}, {}} : Failed<Done>(answer.error);
}

Outcome<Done> DeviceClient::SystemReboot() {
    // Success means only that the camera answered with SystemRebootResponse.
    auto answer = Call("SystemReboot", "<tds:SystemReboot/>", true);
    return answer.value ? Outcome<Done>{Done{}, {}} : Failed<Done>(answer.error);
}

} // namespace onvif
