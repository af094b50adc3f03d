/*
 * Runs a small ONVIF device service over HTTP: the constructor copies the options into the
 * camera's state and binds the listener, and Start moves serving onto one thread. Run accepts one
 * connection at a time and Serve reads a single request under size and time limits, then passes it
 * to Handle, which parses the SOAP envelope with libxml2, checks the login, and answers from
 * string templates filled with the current state. Set calls that move the address or port only
 * queue a new state, and ApplyPending applies it after the connection is closed, so the answer
 * still leaves from the old place. Other threads read the address and port through Current under
 * m_placeLock.
 */
#include "tools/camsim/OnvifService.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "tools/camsim/DottedQuad.h"
#include "tools/camsim/OnvifAuth.h"

namespace camsim {
namespace {

// The request head must contain its blank line within 8 KiB, and the body may not declare more
// than 64 KiB; either breach is answered with 413.
constexpr std::size_t kMaxHeaderBytes = std::size_t{8} * 1024;
constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024;
// Serve waits this long for each further read, and a client that stays silent that long is dropped
// without an answer.
constexpr int kReadTimeoutMs = 2000;
// Run wakes at least this often when idle, so a set stop flag is seen within about 100 ms.
constexpr auto kPollMs = 100;
// The same realm goes into the Digest challenge and into the check of the client's answer.
constexpr char kRealm[] = "camsim";
constexpr char kServicePath[] = "/onvif/device_service";

// Is compares these URIs exactly, so a request may use any prefixes but must bind them to these
// namespaces.
constexpr char kEnvelopeNs[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
constexpr char kSecurityNs[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";

// Every answer: SOAP 1.2 with prefixes of camsim's own choosing, as cameras choose theirs.
std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:ter=\"http://www.onvif.org/ver10/error\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

// Headers stay empty, and the subcode is also the log result, so Fault(400, "Sender",
// "NotAuthorized", ...) is logged as result=NotAuthorized.
OnvifService::Reply Fault(int status, const char* code, const char* subcode, const char* reason) {
    return {status, "",
            Envelope(std::string("<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:") + code +
                     "</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>ter:" + subcode +
                     "</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text "
                     "xml:lang=\"en\">" +
                     reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>"),
            subcode};
}

// Wraps content in tds:<action>Response, so GetDNS gives tds:GetDNSResponse, with status 200 and
// the log result "ok".
OnvifService::Reply Ok(const std::string& action, const std::string& content) {
    return {200, "", Envelope("<tds:" + action + "Response>" + content + "</tds:" + action + "Response>"),
            "ok"};
}

// Pastes name and value as they are, without escaping, giving <prefix:name>value</prefix:name>.
std::string Tag(const char* prefix, const std::string& name, const std::string& value) {
    return "<" + std::string(prefix) + ":" + name + ">" + value + "</" + prefix + ":" + name + ">";
}

std::string Tt(const std::string& name, const std::string& value) {
    return Tag("tt", name, value);
}

// The XML texts camsim writes from its state are its own; values read from a request are written
// back only as numbers or checked addresses, so no escaping is needed.
bool IsAddress(const std::string& text) {
    return DottedQuad::Parse(text).has_value();
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. For example, 24
// gives 0xFFFFFF00, which is 255.255.255.0.
std::string MaskOf(int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFU << (32 - prefix);
    return DottedQuad::Format({static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
                               static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)});
}

// --- the request's XML, read through libxml2 without DTDs, entities or network ---

struct XmlFree {
    // Lets unique_ptr free the parsed document on every return path of Handle.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Matches by namespace URI and local name, so the prefix does not matter; null nodes, non-elements
// and elements without a namespace never match.
bool Is(const xmlNode* node, const char* ns, const char* local) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}

// Searches direct children only. A null parent yields null, so lookups can be chained and stop
// quietly at the first missing step.
const xmlNode* ChildNs(const xmlNode* parent, const char* ns, const char* local) {
    for (const xmlNode* c = parent != nullptr ? parent->children : nullptr; c != nullptr; c = c->next)
        if (Is(c, ns, local))
            return c;
    return nullptr;
}

// Skips text and comment nodes, such as the whitespace between tags.
const xmlNode* FirstElement(const xmlNode* parent) {
    for (const xmlNode* c = parent != nullptr ? parent->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// The first element below parent (depth first) with that local name, any namespace.
const xmlNode* Find(const xmlNode* parent, const char* local) {
    // The walk is pre-order, so a match nested inside an earlier sibling wins over a later
    // sibling.
    for (const xmlNode* c = parent != nullptr ? parent->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (std::strcmp(reinterpret_cast<const char*>(c->name), local) == 0)
            return c;
        if (const xmlNode* deeper = Find(c, local))
            return deeper;
    }
    return nullptr;
}

// Takes the concatenated text of all descendants and trims spaces, tabs, CR and LF at both ends,
// so "  80\n" becomes "80"; a null node gives "".
std::string Text(const xmlNode* node) {
    if (node == nullptr)
        return {};
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Reads only an attribute without a namespace; a missing attribute gives "".
std::string Attribute(const xmlNode* node, const char* name) {
    if (node == nullptr)
        return {};
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// The whole string must be a decimal int: "80" gives 80, while "80x", " 80" and "" give nullopt,
// as does a value too large for int. "-1" parses, so callers check the range themselves.
std::optional<int> Number(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Each byte is the low 8 bits of one random_device draw, written as two lowercase hex digits, so
// 16 bytes give 32 characters.
std::string RandomHex(std::size_t bytes) {
    std::random_device device;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned b = device() & 0xFFU;
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0FU];
    }
    return text;
}

// Looks for CRLF, name and ":" without regard to case, so head must include the CRLF that ends the
// previous line. The value runs to the next CRLF (or to the end) with leading spaces removed; a
// missing header gives "".
std::string Header(const std::string& head, const char* name) {
    const std::string wanted = std::string("\r\n") + name + ":";
    auto it = std::search(head.begin(), head.end(), wanted.begin(), wanted.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (it == head.end())
        return {};
    const std::size_t start = static_cast<std::size_t>(it - head.begin()) + wanted.size();
    const std::size_t end = head.find("\r\n", start);
    std::string value = head.substr(start, end - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// Statuses not listed still print their own number, but with the phrase "Internal Server Error".
const char* StatusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    default:
        return "Internal Server Error";
    }
}

} // namespace

// The Digest nonce is drawn once and used for the whole run; DHCP starts off. Listen may throw,
// and then construction fails.
OnvifService::OnvifService(OnvifOptions options, const std::string& moveHost, const std::string& logPath)
    : m_options(std::move(options)), m_nonce(RandomHex(16)) {
    if (!moveHost.empty())
        m_mover.emplace(moveHost);
    // The camsim log is open already (O_APPEND): this second descriptor adds whole lines to it.
    if (!logPath.empty())
        m_log.emplace(logPath);
    m_state.address = m_options.address;
    m_state.prefixLength = m_options.prefixLength;
    m_state.gateway = m_options.gateway;
    m_state.dns = m_options.dns;
    m_state.port = m_options.port;
    m_place = {m_state.address, m_state.port};
    Listen();
}

// Copied under the lock because ApplyPending rewrites m_place on the service thread.
OnvifService::Place OnvifService::Current() const {
    const std::lock_guard lock(m_placeLock);
    return m_place;
}

// Joins before closing, because Run keeps polling m_listener until the stop flag it was given is
// set.
OnvifService::~OnvifService() {
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
}

// stop is captured by reference and must outlive the thread. Calling Start a second time assigns
// to a joinable std::thread, which calls std::terminate.
void OnvifService::Start(const std::atomic<bool>& stop) {
    m_thread = std::thread([this, &stop] { Run(stop); });
}

// Closes any earlier listener first, so after a move the old address and port stop answering.
// SO_REUSEADDR lets the port be bound again while old connections are in TIME_WAIT.
void OnvifService::Listen() {
    if (m_listener >= 0)
        close(m_listener);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error(std::string("ONVIF socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_state.port);
    if (inet_pton(AF_INET, m_state.address.c_str(), &addr.sin_addr) != 1 ||
        bind(m_listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listener, 8) != 0)
        throw std::runtime_error("ONVIF service cannot listen at " + m_state.address + ":" +
                                 std::to_string(m_state.port) + ": " + std::strerror(errno));
}

// Timeouts, poll errors and failed accepts just loop. ApplyPending runs only after the client is
// closed, so the answer to a Set call arrives before the address moves or the listener changes;
// its exceptions are logged, not raised.
void OnvifService::Run(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int client = accept4(m_listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::array<char, INET_ADDRSTRLEN> ip{};
        inet_ntop(AF_INET, &from.sin_addr, ip.data(), ip.size());
        // The peer, formatted as "ip:port", is used only for the log line.
        Serve(client, std::string(ip.data()) + ":" + std::to_string(ntohs(from.sin_port)));
        close(client);
        try {
            ApplyPending();
        } catch (const std::exception& e) {
            if (m_log)
                m_log->Write(DatagramLog::Now() + " onvif error=" + e.what());
        }
    }
}

// wanted starts at the header limit. Once the blank line is found it becomes the end of the body:
// a head whose CRLFCRLF starts at offset 150, with a Content-Length of 300, gives 150 + 4 + 300 =
// 454. A timeout or a closed peer returns without sending anything.
void OnvifService::Serve(int client, const std::string& from) {
    Request request;
    request.from = from;
    std::string& raw = request.raw;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = kMaxHeaderBytes;
    std::array<char, 4096> buffer{};
    int status = 0;
    while (raw.size() < wanted) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, kReadTimeoutMs) <= 0)
            return;
        const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return;
        raw.append(buffer.data(), static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = raw.find("\r\n\r\n");
            if (headEnd == std::string::npos) {
                if (raw.size() >= kMaxHeaderBytes) {
                    status = 413;
                    break;
                }
                continue;
            }
            // Passes the head up to and including the CRLF of its last header line, so Header
            // finds where that value ends.
            const auto length = Number(Header(raw.substr(0, headEnd + 2), "Content-Length"));
            if (!length || *length < 0 || static_cast<std::size_t>(*length) > kMaxBodyBytes) {
                // A negative length or one over 64 KiB gives 413; a missing or non-numeric
                // Content-Length gives 400.
                status = length ? 413 : 400;
                break;
            }
            wanted = headEnd + 4 + static_cast<std::size_t>(*length);
        }
    }
    Reply reply;
    if (status != 0) {
        // These replies never reach Handle, so no log line is written for them.
        reply = {status, "", "", "refused-size"};
    } else {
        const std::string head = raw.substr(0, headEnd + 2);
        const auto lineEnd = head.find("\r\n");
        // From "POST /onvif/device_service HTTP/1.1", method is the text before the first space
        // and path the text between the first and second; with no space at all, path is "".
        const std::string line = head.substr(0, lineEnd);
        const auto space1 = line.find(' ');
        const auto space2 = line.find(' ', space1 + 1);
        request.method = line.substr(0, space1);
        request.path = space1 == std::string::npos ? "" : line.substr(space1 + 1, space2 - space1 - 1);
        request.authorization = Header(head, "Authorization");
        // Exactly Content-Length bytes are kept; anything the client sent beyond them is ignored.
        request.body = raw.substr(headEnd + 4, wanted - headEnd - 4);
        reply = Handle(request);
    }
    // reply.headers already end in CRLF, so the single CRLF added next ends the head. Connection:
    // close matches the one request served per connection.
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusText(reply.status) +
                       "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                       std::to_string(reply.body.size()) + "\r\nConnection: close\r\n" + reply.headers +
                       "\r\n" + reply.body;
    std::size_t sent = 0;
    // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE, and the first failure ends the send.
    while (sent < text.size()) {
        const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    // Signals the end of the answer; Run closes the descriptor afterwards.
    shutdown(client, SHUT_WR);
}

// The configured offset skews both the time this camera reports and the time its token check uses.
std::chrono::system_clock::time_point OnvifService::CameraNow() const {
    return std::chrono::system_clock::now() + std::chrono::seconds(m_options.clockOffsetSeconds);
}

// The checks run in this order: path, method, DOCTYPE, envelope, namespace, login, refuse list,
// then dispatch. Every return passes through logged, so each request handled here writes exactly
// one log line.
OnvifService::Reply OnvifService::Handle(const Request& request) {
    Reply reply;
    std::string action = "-";
    std::string auth = "none";
    // Only flags, in the log, a password found anywhere in the received bytes; it never changes
    // the answer, and an empty password never counts.
    const bool plain =
        !m_options.password.empty() && request.raw.find(m_options.password) != std::string::npos;
    // Captures action and auth by reference, so the log shows whatever they hold at the moment of
    // return.
    auto logged = [&](Reply r) {
        if (m_log)
            m_log->Write(DatagramLog::Now() + " onvif from=" + request.from + " call=" + action + " auth=" +
                         auth + " result=" + r.logged + " plain-password=" + (plain ? "yes" : "no"));
        return r;
    };
    if (request.path != kServicePath)
        return logged({404, "", "", "not-found"});
    if (request.method != "POST")
        return logged({405, "", "", "not-post"});
    // Refused by a plain text search before parsing. The parse flags add no entity substitution or
    // DTD loading, and NONET keeps libxml2 off the network.
    if (request.body.find("<!DOCTYPE") != std::string::npos)
        return logged(Fault(400, "Sender", "WellFormed", "DOCTYPE refused"));
    // The cast to int cannot overflow, because the body is at most 64 KiB.
    std::unique_ptr<xmlDoc, XmlFree> doc(
        xmlReadMemory(request.body.data(), static_cast<int>(request.body.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A parse failure gives a null document, and the null root then flows through ChildNs and
    // FirstElement into a null call, which leads to the fault below.
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    const xmlNode* body = ChildNs(root, kEnvelopeNs, "Body");
    const xmlNode* call = FirstElement(body);
    if (!Is(root, kEnvelopeNs, "Envelope") || call == nullptr)
        return logged(Fault(400, "Sender", "WellFormed", "not a SOAP 1.2 envelope"));
    // Only the local name is kept; the prefix is dropped.
    action = reinterpret_cast<const char*>(call->name);
    if (call->ns == nullptr || std::strcmp(reinterpret_cast<const char*>(call->ns->href), kDeviceNs) != 0)
        return logged(Fault(500, "Receiver", "ActionNotSupported", "not a device service call"));

    // The login: every call but GetSystemDateAndTime needs it once a password is set.
    const bool open = action == "GetSystemDateAndTime" || m_options.password.empty();
    // With digestOnly, only the HTTP Authorization header is checked and any WS-Security header is
    // ignored; otherwise only the UsernameToken counts. Open calls go on even with wrong
    // credentials, but the log still records the result.
    if (m_options.digestOnly) {
        const bool given = !request.authorization.empty();
        const bool ok = CheckHttpDigest(request.authorization, request.method, kRealm, m_nonce,
                                        m_options.user, m_options.password);
        auth = !given ? "none" : ok ? "digest" : "digest-wrong";
        if (!open && !ok) {
            // The 401 carries the challenge with this run's nonce, and its header line ends in
            // CRLF as Reply requires.
            Reply r{401,
                    std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"" +
                        m_nonce + "\", algorithm=MD5\r\n",
                    "", "http-401"};
            return logged(r);
        }
    } else {
        // Envelope, Header, Security and UsernameToken are each matched by namespace; the fields
        // inside the token are then found by local name alone.
        const xmlNode* token = ChildNs(ChildNs(ChildNs(root, kEnvelopeNs, "Header"), kSecurityNs, "Security"),
                                       kSecurityNs, "UsernameToken");
        const xmlNode* password = Find(token, "Password");
        TokenParts parts{Text(Find(token, "Username")), Text(password), Attribute(password, "Type"),
                         Text(Find(token, "Nonce")), Text(Find(token, "Created"))};
        // A missing token is reported as Missing without calling CheckToken; otherwise the check
        // uses the camera's skewed clock.
        const TokenCheck check = token == nullptr
                                     ? TokenCheck::Missing
                                     : CheckToken(parts, m_options.user, m_options.password, CameraNow());
        auth = std::string("token-") + TokenCheckName(check);
        // A failed token check is answered with a SOAP fault carrying status 400, not with an HTTP
        // 401 challenge.
        if (!open && check != TokenCheck::Accepted)
            return logged(Fault(400, "Sender", "NotAuthorized", "Sender not Authorized"));
    }
    // The refuse list is checked after the login, so a refused call still needs valid credentials,
    // and it can name Get calls as well as Set calls.
    if (std::find(m_options.refuse.begin(), m_options.refuse.end(), action) != m_options.refuse.end())
        return logged(Fault(500, "Receiver", "ActionNotSupported", "Optional Action Not Implemented"));

    // Get calls read the current state; Set calls build their changes from m_state.
    const State& s = m_state;
    if (action == "GetSystemDateAndTime") {
        // gmtime_r gives UTC fields counted from 1900 for the year and from 0 for the month, hence
        // the +1900 and +1 below.
        const std::time_t t = std::chrono::system_clock::to_time_t(CameraNow());
        std::tm u{};
        gmtime_r(&t, &u);
        return logged(
            Ok(action, "<tds:SystemDateAndTime>" + Tt("DateTimeType", "Manual") +
                           Tt("DaylightSavings", "false") + "<tt:TimeZone>" + Tt("TZ", "UTC0") +
                           "</tt:TimeZone><tt:UTCDateTime><tt:Time>" + Tt("Hour", std::to_string(u.tm_hour)) +
                           Tt("Minute", std::to_string(u.tm_min)) + Tt("Second", std::to_string(u.tm_sec)) +
                           "</tt:Time><tt:Date>" + Tt("Year", std::to_string(u.tm_year + 1900)) +
                           Tt("Month", std::to_string(u.tm_mon + 1)) + Tt("Day", std::to_string(u.tm_mday)) +
                           "</tt:Date></tt:UTCDateTime></tds:SystemDateAndTime>"));
    }
    if (action == "GetDeviceInformation")
        return logged(Ok(
            action, Tag("tds", "Manufacturer", "Tavlin Lab") + Tag("tds", "Model", "camsim ONVIF") +
                        Tag("tds", "FirmwareVersion", "1.0.7") + Tag("tds", "SerialNumber", "SIMONVIF0001") +
                        Tag("tds", "HardwareId", "camsim-1")));
    const std::string xaddr = "http://" + s.address + ":" + std::to_string(s.port) + kServicePath;
    if (action == "GetCapabilities")
        return logged(Ok(action, "<tds:Capabilities><tt:Device>" + Tt("XAddr", xaddr) +
                                     "</tt:Device></tds:Capabilities>"));
    if (action == "GetServices")
        return logged(Ok(action, "<tds:Service>" + Tt("Namespace", kDeviceNs) + Tt("XAddr", xaddr) +
                                     "<tds:Version>" + Tt("Major", "2") + Tt("Minor", "60") +
                                     "</tds:Version></tds:Service>"));
    // Reports a single eth0, placing the address under FromDHCP or Manual according to the dhcp
    // flag.
    if (action == "GetNetworkInterfaces") {
        const std::string address = "<tt:Address>" + s.address + "</tt:Address><tt:PrefixLength>" +
                                    std::to_string(s.prefixLength) + "</tt:PrefixLength>";
        return logged(Ok(action, "<tds:NetworkInterfaces token=\"eth0\">" + Tt("Enabled", "true") +
                                     "<tt:Info>" + Tt("Name", "eth0") + Tt("HwAddress", "02:00:5e:00:53:01") +
                                     Tt("MTU", "1500") + "</tt:Info><tt:IPv4>" + Tt("Enabled", "true") +
                                     "<tt:Config>" +
                                     (s.dhcp ? "<tt:FromDHCP>" + address + "</tt:FromDHCP>"
                                             : "<tt:Manual>" + address + "</tt:Manual>") +
                                     Tt("DHCP", s.dhcp ? "true" : "false") +
                                     "</tt:Config></tt:IPv4></tds:NetworkInterfaces>"));
    }
    if (action == "GetNetworkDefaultGateway")
        return logged(
            Ok(action, "<tds:NetworkGateway>" + Tt("IPv4Address", s.gateway) + "</tds:NetworkGateway>"));
    if (action == "GetDNS")
        return logged(Ok(action, "<tds:DNSInformation>" + Tt("FromDHCP", "false") + "<tt:DNSManual>" +
                                     Tt("Type", "IPv4") + Tt("IPv4Address", s.dns) +
                                     "</tt:DNSManual></tds:DNSInformation>"));
    // Only the HTTP port comes from the state; RTSP is always listed on 554.
    if (action == "GetNetworkProtocols")
        return logged(Ok(action, "<tds:NetworkProtocols>" + Tt("Name", "HTTP") + Tt("Enabled", "true") +
                                     Tt("Port", std::to_string(s.port)) +
                                     "</tds:NetworkProtocols><tds:NetworkProtocols>" + Tt("Name", "RTSP") +
                                     Tt("Enabled", "true") + Tt("Port", "554") + "</tds:NetworkProtocols>"));
    if (action == "GetHostname")
        return logged(Ok(action, "<tds:HostnameInformation>" + Tt("FromDHCP", "false") +
                                     Tt("Name", "camsim") + "</tds:HostnameInformation>"));

    auto invalid = [&](const char* what) { return logged(Fault(400, "Sender", "InvalidArgVal", what)); };
    // A camera that takes no change: every Set call is answered as done and nothing changes.
    if (m_options.ignoreSets && action.starts_with("Set"))
        return logged(
            Ok(action, action == "SetNetworkInterfaces" ? Tag("tds", "RebootNeeded", "false") : ""));
    // Takes the first IPv4Address found inside the first DNSManual element and applies it at once,
    // since it does not affect the listener; only one server is kept.
    if (action == "SetDNS") {
        const std::string dns = Text(Find(Find(call, "DNSManual"), "IPv4Address"));
        if (!IsAddress(dns))
            return invalid("no IPv4 DNS server");
        m_state.dns = dns;
        return logged(Ok(action, ""));
    }
    if (action == "SetNetworkDefaultGateway") {
        // Takes the first IPv4Address anywhere in the call.
        const std::string gateway = Text(Find(call, "IPv4Address"));
        if (!IsAddress(gateway))
            return invalid("no IPv4 gateway");
        m_state.gateway = gateway;
        return logged(Ok(action, ""));
    }
    // Each child element whose Name is HTTP sets the port, so the last such entry wins. Without
    // one, the queued state equals the current one and nothing relistens. The port is queued so
    // the answer still goes out on the old one.
    if (action == "SetNetworkProtocols") {
        State next = m_state;
        for (const xmlNode* p = call->children; p != nullptr; p = p->next)
            if (p->type == XML_ELEMENT_NODE && Text(Find(p, "Name")) == "HTTP") {
                const auto port = Number(Text(Find(p, "Port")));
                if (!port || *port < 1 || *port > 65535)
                    return invalid("HTTP port out of range");
                next.port = static_cast<std::uint16_t>(*port);
            }
        m_pending = next;
        return logged(Ok(action, ""));
    }
    // DHCP is on only for "true" or "1"; a missing value turns it off. Without a Manual element
    // only the flag changes. With rebootNeeded the change waits for SystemReboot, and a later call
    // replaces it.
    if (action == "SetNetworkInterfaces") {
        State next = m_state;
        const xmlNode* ipv4 = Find(call, "IPv4");
        const std::string dhcp = Text(Find(ipv4, "DHCP"));
        next.dhcp = dhcp == "true" || dhcp == "1";
        if (const xmlNode* manual = Find(ipv4, "Manual")) {
            const std::string address = Text(Find(manual, "Address"));
            const auto prefix = Number(Text(Find(manual, "PrefixLength")));
            if (!IsAddress(address) || !prefix || *prefix < 1 || *prefix > 32)
                return invalid("bad manual address");
            next.address = address;
            next.prefixLength = *prefix;
        }
        if (m_options.rebootNeeded)
            m_atReboot = next;
        else
            m_pending = next;
        return logged(Ok(action, Tag("tds", "RebootNeeded", m_options.rebootNeeded ? "true" : "false")));
    }
    // Hands any waiting interface change to m_pending and empties m_atReboot, so the change is
    // applied after this answer; with nothing waiting, this call only answers.
    if (action == "SystemReboot") {
        if (m_atReboot)
            m_pending = std::exchange(m_atReboot, std::nullopt);
        return logged(Ok(action, Tag("tds", "Message", "Rebooting")));
    }
    // Any other call in the device namespace is answered as not implemented.
    return logged(Fault(500, "Receiver", "ActionNotSupported", "Optional Action Not Implemented"));
}

// Called after each connection. A new address or prefix counts as a move, and a move or a new port
// rebinds the listener. The host interface is moved before Listen, because binding needs the
// address on a local interface; a mover error is logged but the new state is still taken. m_place
// is updated under the lock for the discovery side.
void OnvifService::ApplyPending() {
    if (!m_pending)
        return;
    const State next = *std::exchange(m_pending, std::nullopt);
    const bool moved = next.address != m_state.address || next.prefixLength != m_state.prefixLength;
    const bool relisten = moved || next.port != m_state.port;
    if (moved && m_mover) {
        const std::string error = m_mover->Move(m_state.address, next.address, MaskOf(next.prefixLength));
        if (m_log)
            m_log->Write(DatagramLog::Now() + " onvif moved " + m_state.address + " -> " + next.address +
                         "/" + std::to_string(next.prefixLength) + (error.empty() ? "" : " error=" + error));
    }
    m_state = next;
    {
        const std::lock_guard lock(m_placeLock);
        m_place = {m_state.address, m_state.port};
    }
    if (relisten)
        Listen();
}

} // namespace camsim
