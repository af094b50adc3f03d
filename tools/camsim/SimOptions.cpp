/*
 * Turns camsim's argument list into a SimOptions. One pass over the arguments sets the answer,
 * flood, ONVIF and run options and collects camera lines. Cameras are built only after that pass,
 * so --defaults and --count act the same wherever they stand. Each camera starts from
 * CameraLine::Defaults for its number, then takes the --defaults text, its own line and any
 * generated address, and CameraLine::Complete finishes it. Number range-checks every numeric
 * option, NthAddress places --count cameras, and Onvif with ParseOnvifOption fills the optional
 * ONVIF device service; bad input throws std::invalid_argument with a message for the user.
 */
#include "tools/camsim/SimOptions.h"

#include <charconv>
#include <stdexcept>

#include "tools/camsim/CameraLine.h"
#include "tools/camsim/DottedQuad.h"

namespace camsim {
namespace {

// Ten minutes: the ceiling of --delay, --jitter, --spread and --onvif-max-delay.
constexpr int kMaxMs = 600000;
// One day: the ceiling of --max-seconds. 366 times it (31,622,400 s) bounds --onvif-clock-offset
// in either direction.
constexpr int kMaxSeconds = 86400;
// Ceiling of --count; 0, the default, generates no camera.
constexpr long kMaxCount = 100000;
// Floods are for bounded load tests: a few seconds, at most a million datagrams a second.
constexpr long kMaxFloodRate = 1000000;
// Together with the rate ceiling this bounds one flood to at most ten million datagrams.
constexpr long kMaxFloodSeconds = 10;

// Parses value as a whole base-10 number in [min, max]. std::from_chars takes no leading space or
// plus sign, and the check on end refuses trailing text, so '12ms' and ' 5' fail while '-3' passes
// where min allows it. A number too large for long also fails, because from_chars then reports an
// error. The message names the option and the allowed range.
long Number(const std::string& option, const std::string& value, long min, long max) {
    long n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < min || n > max)
        throw std::invalid_argument(option + " expects a number from " + std::to_string(min) + " to " +
                                    std::to_string(max) + ", not '" + value + "'");
    return n;
}

// The n-th address from base upwards, skipping host numbers 0 and 255, which no camera takes.
DottedQuad::Bytes NthAddress(const DottedQuad::Bytes& base, long n) {
    std::uint32_t v = (std::uint32_t{base[0]} << 24) | (std::uint32_t{base[1]} << 16) |
                      (std::uint32_t{base[2]} << 8) | std::uint32_t{base[3]};
    auto usable = [](std::uint32_t a) { return (a & 0xFFU) != 0 && (a & 0xFFU) != 0xFFU; };
    while (!usable(v))
        ++v;
    for (long i = 0; i < n; ++i) {
        ++v;
        while (!usable(v))
            ++v;
    }
    // Splits the number back into octets, most significant first, mirroring how it was packed
    // above.
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Creates the ONVIF service options on first use, so any --onvif-* option turns the service on.
// Parse later refuses the result when no --onvif address was given.
OnvifOptions& Onvif(SimOptions& o) {
    if (!o.onvif)
        o.onvif.emplace();
    return *o.onvif;
}

// The --onvif options: the service's address and how it behaves.
template <class Value> void ParseOnvifOption(const std::string& a, Value& value, SimOptions& o) {
    // Value is Parse's lambda: each call of value() consumes the next argument or throws when none
    // is left. Flag options such as --onvif-digest-only therefore must not call it.
    if (a == "--onvif") {
        const std::string& text = value();
        // The text before the first colon is the address. With no colon, substr(0, npos) keeps the
        // whole text and the port stays at its default.
        const auto colon = text.find(':');
        OnvifOptions& onvif = Onvif(o);
        onvif.address = text.substr(0, colon);
        const auto bytes = DottedQuad::Parse(onvif.address);
        if (!bytes)
            throw std::invalid_argument("--onvif expects IP[:PORT], not '" + text + "'");
        if (colon != std::string::npos)
            onvif.port = static_cast<std::uint16_t>(Number(a, text.substr(colon + 1), 1, 65535));
        DottedQuad::Bytes gateway = *bytes;
        gateway[3] = 1;
        // Only the first --onvif sets the gateway; a repeated --onvif changes the address but
        // keeps that gateway.
        if (onvif.gateway.empty())
            onvif.gateway = DottedQuad::Format(gateway);
    } else if (a == "--onvif-prefix") {
        Onvif(o).prefixLength = static_cast<int>(Number(a, value(), 1, 32));
    } else if (a == "--onvif-user") {
        Onvif(o).user = value();
    } else if (a == "--onvif-password") {
        Onvif(o).password = value();
    } else if (a == "--onvif-clock-offset") {
        // Signed, so the service clock may run behind as well as ahead.
        Onvif(o).clockOffsetSeconds = Number(a, value(), -kMaxSeconds * 366L, kMaxSeconds * 366L);
    } else if (a == "--onvif-digest-only") {
        Onvif(o).digestOnly = true;
    } else if (a == "--onvif-reboot-needed") {
        Onvif(o).rebootNeeded = true;
    } else if (a == "--onvif-refuse") {
        // Adds one entry per use, so repeated --onvif-refuse options accumulate instead of
        // replacing each other.
        Onvif(o).refuse.push_back(value());
    } else {
        // Reached by any --onvif... argument this function does not know, e.g. a misspelled
        // --onvif-prefx.
        throw std::invalid_argument("unknown option '" + a + "' (see --help)");
    }
}

} // namespace

// Arguments are read in order. A later repeat of a single-valued option overwrites the earlier
// one, while --camera and --file append. --help skips camera building, but an unknown option or a
// bad value anywhere on the line still throws first.
SimOptions SimOptions::Parse(const std::vector<std::string>& args) {
    SimOptions o;
    std::vector<std::string> lines; // every camera line, in the order given
    std::string defaults;
    long count = 0;
    std::string baseIp = "10.1.0.10";

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures i by reference, so returning args[++i] makes the main loop skip the value. A
        // missing value at the end throws with the option's name.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--camera") {
            lines.push_back(value());
        } else if (a == "--file") {
            // Lines from a file join the list where --file stands, so cameras keep command-line
            // order.
            for (std::string& line : CameraLine::ReadFile(value()))
                lines.push_back(std::move(line));
        } else if (a == "--defaults") {
            defaults = value();
        } else if (a == "--count") {
            count = Number(a, value(), 0, kMaxCount);
        } else if (a == "--base-ip") {
            baseIp = value();
        } else if (a == "--reply") {
            const std::string& mode = value();
            if (mode == "broadcast")
                o.reply = ReplyMode::Broadcast;
            else if (mode == "unicast")
                o.reply = ReplyMode::Unicast;
            else
                throw std::invalid_argument("--reply expects broadcast or unicast, not '" + mode + "'");
        } else if (a == "--delay") {
            o.delayMs = static_cast<int>(Number(a, value(), 0, kMaxMs));
        } else if (a == "--jitter") {
            o.jitterMs = static_cast<int>(Number(a, value(), 0, kMaxMs));
        } else if (a == "--spread") {
            o.spreadMs = static_cast<int>(Number(a, value(), 0, kMaxMs));
        } else if (a == "--seed") {
            // Any 32-bit value. Without --seed the field stays empty and the simulator picks a
            // random seed.
            o.seed = static_cast<std::uint32_t>(Number(a, value(), 0, 0xFFFFFFFFL));
        } else if (a == "--onvif-max-delay") {
            // These two --onvif... options must stay above the starts_with("--onvif") branch
            // below. Otherwise that branch would hand them to ParseOnvifOption, which refuses them
            // as unknown.
            o.onvifMaxDelayMs = static_cast<int>(Number(a, value(), 0, kMaxMs));
        } else if (a == "--onvif-hostile" || a.starts_with("--onvif-hostile=")) {
            // Accepts both '--onvif-hostile KIND' and '--onvif-hostile=KIND'; only the bare form
            // consumes the next argument.
            const std::string kind = a == "--onvif-hostile" ? value() : a.substr(a.find('=') + 1);
            const auto hostile = OnvifDiscovery::ParseHostile(kind);
            if (!hostile)
                throw std::invalid_argument(
                    "--onvif-hostile expects doctype, entities, huge, deep, bad-utf8, "
                    "many-xaddrs, foreign-xaddr or foreign-relates, not '" +
                    kind + "'");
            o.onvifHostile = *hostile;
        } else if (a == "--ignore-sets") {
            o.ignoreSets = true;
        } else if (a == "--flood") {
            const std::string& kind = value();
            if (kind == "repeat")
                o.flood = FloodKind::Repeat;
            else if (kind == "junk")
                o.flood = FloodKind::Junk;
            else
                throw std::invalid_argument("--flood expects repeat or junk, not '" + kind + "'");
        } else if (a == "--flood-rate") {
            o.floodRate = static_cast<int>(Number(a, value(), 1, kMaxFloodRate));
        } else if (a == "--flood-seconds") {
            o.floodSeconds = static_cast<int>(Number(a, value(), 1, kMaxFloodSeconds));
        } else if (a == "--move-host") {
            o.moveHost = value();
        } else if (a.starts_with("--onvif")) {
            ParseOnvifOption(a, value, o);
        } else if (a == "--log") {
            o.logFile = value();
        } else if (a == "--ready-file") {
            o.readyFile = value();
        } else if (a == "--max-seconds") {
            o.maxSeconds = static_cast<int>(Number(a, value(), 1, kMaxSeconds));
        } else {
            throw std::invalid_argument("unknown option '" + a + "' (see --help)");
        }
    }
    // Returns with no cameras and without the checks below, so --help works even when no camera is
    // given.
    if (o.help)
        return o;

    // Numbers run on across both loops: with two --camera lines and --count 3, the generated
    // cameras get numbers 3, 4 and 5.
    unsigned index = 1;
    // A camera's own line overrides --defaults, and a generated address overrides both. Complete
    // runs last, once every key is known. A failure is re-thrown with the camera's number, as in
    // 'camera 2: ...'.
    auto make = [&](const std::string& line, const std::string& ip) {
        SimCamera camera = CameraLine::Defaults(index);
        try {
            CameraLine::Apply(defaults, camera);
            CameraLine::Apply(line, camera);
            // An empty ip marks an explicit camera line, whose own ip key stands.
            if (!ip.empty())
                camera.ip = ip;
            CameraLine::Complete(camera);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("camera " + std::to_string(index) + ": " + e.what());
        }
        o.cameras.push_back(std::move(camera));
        ++index;
    };
    for (const std::string& line : lines)
        make(line, "");
    // The base address is checked only when cameras are generated, so --base-ip without --count is
    // never parsed.
    if (count > 0) {
        const auto base = DottedQuad::Parse(baseIp);
        if (!base)
            throw std::invalid_argument("--base-ip expects an IPv4 address, not '" + baseIp + "'");
        for (long n = 0; n < count; ++n)
            make("", DottedQuad::Format(NthAddress(*base, n)));
    }
    if (o.onvif) {
        // The ONVIF options exist as soon as any --onvif-* option appears, but without --onvif
        // itself there is no address to serve.
        if (o.onvif->address.empty())
            throw std::invalid_argument("--onvif-* options need --onvif IP[:PORT]");
        // When no DNS server is set, the service reports its gateway as its DNS server.
        if (o.onvif->dns.empty())
            o.onvif->dns = o.onvif->gateway;
    }
    // The ONVIF device service alone counts as a camera, so '--onvif IP' without --camera is
    // accepted.
    if (o.cameras.empty() && !o.onvif)
        throw std::invalid_argument("no camera: give --camera, --file or --count (see --help)");
    return o;
}

// Returns the --help text. The defaults it states, e.g. --flood-rate 150000 and --max-seconds 300,
// are set in SimOptions and applied in Parse, so a changed default must be changed here as well.
std::string SimOptions::Usage() {
    return R"(camsim: plays IP cameras that answer the DH (UDP 8600) and MO_I (UDP 10000) protocols, and ONVIF
cameras' WS-Discovery (UDP 3702, multicast group 239.255.255.250).

Runs only inside a private network namespace (the lab); it refuses the machine's own.

Usage: camsim [options]

Cameras (at least one):
  --camera SPEC        one camera; repeat for more
  --file PATH          one camera SPEC per line; blank lines and lines starting with # are skipped
  --count N            N generated cameras: addresses from --base-ip upwards (host numbers 0 and
                       255 skipped), P2P identifiers SIM000001..., names "Camera 1"...
  --base-ip IP         first address of the generated cameras (default 10.1.0.10)
  --defaults SPEC      keys every camera starts from, before its own SPEC

  SPEC is key=value pairs joined by commas, for example
    proto=dh,ip=10.0.0.5,mask=255.255.255.0,gw=10.0.0.1,dns=10.0.0.2,port=80,p2p=ABC123,name=Front door,sys=67.1.61.0,app=2.1.0.3
  keys: proto (dh | moi | both | onvif, or several joined by +, e.g. dh+onvif; default dh), ip (required), mask (255.255.255.0), gw (a.b.c.1),
        extra (DH further address; 0.0.0.0), dns (the gateway), port (80), p2p (SIM<number>),
        name (Camera <number>; UTF-8), sys (67.1.61.0), app (2.1.0.3), user (admin), password (empty),
        dhcp (0 | 1), res1 / res2 / res3 (reserved bytes of the DH record in hex: up to 6 / 1 / 22 bytes),
        delay (this camera's own extra delay in ms),
        rawaddr (0 | 1; 1: mask, gw, extra and dns are sent as any text that fits, as a faulty or hostile
        camera reports them; DH only),
        ONVIF: hardware (camsim), location (lab), uuid (endpoint reference after urn:uuid:; default
        derived from p2p and ip), hostile (as --onvif-hostile, for this camera alone)
  In a value: \, is a comma, \\ a backslash, \xNN the byte NN. A text may fill its whole record
  field (then it has no terminator); a longer one is refused.

Answers:
  --reply MODE         broadcast: to 255.255.255.255 and the searcher's port (default);
                       unicast: to the searcher's address and port
  --delay MS           delay before every answer (default 0)
  --jitter MS          a random 0..MS more per answer (default 0)
  --spread MS          camera i of n answers a search i*MS/n ms later (default 0)
  --seed N             seed of the jitter (default: random)

ONVIF (cameras with proto onvif):
  Each joins 239.255.255.250 on every interface and answers a WS-Discovery Probe (types tds:Device,
  dn:NetworkVideoTransmitter or none; scopes, when asked, a prefix of its own) with a ProbeMatches
  sent to the Probe's source address and port, RelatesTo the Probe's MessageID, after a random delay.
  The reply (about 2 KB, so it is fragmented at a 1500-byte MTU) carries scopes name, hardware and
  location percent-encoded, XAddr http://IP:PORT/onvif/device_service, MetadataVersion 1. Each camera
  sends a Hello to the group at start and a Bye when camsim ends.
  --onvif-max-delay MS a Probe is answered after a random 0..MS ms (default 500), plus --delay and
                       the camera's own delay
  --onvif-hostile KIND every ProbeMatches is hostile: doctype (an external DTD), entities (billion
                       laughs), huge (60 KB), deep (4,000 nested elements), bad-utf8, many-xaddrs (300),
                       foreign-xaddr (XAddr on 203.0.113.7), foreign-relates (RelatesTo no Probe's)

Set requests:
  A DH set request (44 48 02 01 + 320-byte record) goes to the DH camera whose P2P identifier equals
  the record's, else to the DH camera whose address equals the record's address. It takes address,
  mask, gateway, DNS server, HTTP port, user, password and the DHCP flag, and is answered with
  44 48 02 08 + the camera's record + status 00 80 00 00 (refused: 00 00 00 00, when the address is
  not four numbers or 0.0.0.0, or the mask is not a netmask). An MO_I set-network request (command 2)
  goes to the MO_I camera whose first 13 P2P bytes match, takes the same fields but DHCP, and is not
  answered.
  --ignore-sets        log set requests but neither apply nor answer them (a camera that does not
                       take a change)
  --move-host IFNAME   when a set request changes a camera's address or mask, delete the camera's
                       old address from IFNAME (if there) and add the new one with its mask

Floods (bounded, for load tests):
  --flood KIND         from the first search on, for --flood-seconds, also send KIND to the port of
                       every searcher that searches meanwhile (one port per protocol), by the
                       --reply mode, at --flood-rate datagrams a second in all:
                       repeat: the first camera's search answer of that protocol, over and over
                       (a protocol the first camera does not speak is not flooded);
                       junk: random bytes, 0 to 1400 of them.
                       Later searches get the normal answers only. The end of the flood is printed.
  --flood-rate N       datagrams a second (default 150000, at most 1000000)
  --flood-seconds S    how long the flood lasts (default 4, at most 10)

ONVIF device service (HTTP, one connection at a time):
  --onvif IP[:PORT]    serve POST /onvif/device_service at IP (port 80); a camera of its own, beside
                       or without --camera ones: prefix 24, gateway a.b.c.1, DNS the gateway
  --onvif-prefix N     its prefix length (default 24)
  --onvif-user USER    the login's user (default admin)
  --onvif-password PW  every call but GetSystemDateAndTime needs the login (default: none needed)
  --onvif-clock-offset S   its clock runs S seconds off; a UsernameToken's Created must be within
                       5 minutes of it
  --onvif-digest-only  only HTTP Digest logs in (401 with a Digest challenge); UsernameToken counts
                       for nothing
  --onvif-reboot-needed    SetNetworkInterfaces answers RebootNeeded true; the new address is taken
                       at SystemReboot
  --onvif-refuse CALL  answer CALL (e.g. GetDNS) with ActionNotSupported; repeat for more
  Set calls change its state; a new address or HTTP port is taken after the answer went out
  (--move-host moves the address on that interface too), and a proto=onvif camera at the service's
  address moves with it. With --ignore-sets, Set calls are answered as done and change nothing.
  Log lines: <UTC time> onvif from=<ip>:<port> call=<name> auth=<none|token-...|digest...> result=<ok|fault> plain-password=<yes|no>

Run:
  --log FILE           one line per received datagram, flushed at once:
                       <UTC time> from=<ip>:<port> to=<ip>:<port> if=<ifname> len=<n> proto=<DH|MO_I|ONVIF>
                       cmd=<0xNNNN|-> act=<what camsim did> hex=<every byte, lower-case hex>
  --ready-file FILE    written once both ports listen
  --max-seconds S      end after S seconds (default 300); SIGINT and SIGTERM end it too
  --help               this text

Exit status: 0 done, 1 runtime failure, 2 bad command line, 3 refused (not a private namespace).
)";
}

} // namespace camsim
