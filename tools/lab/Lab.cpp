/*
 * Builds a throwaway test network out of named Linux network namespaces, mostly through the ip
 * tool. The constructor makes a "pc" namespace and moves the calling thread into it. Hosts then
 * get veth links to the pc, or join "segments" whose bridge they are plugged into. Work in another
 * namespace runs through RunInNamespace, on a short-lived thread that enters it, so the caller's
 * thread never moves. Each spawned process, namespace and scratch folder is recorded as it is
 * made, and Cleanup undoes them; both the destructor and a failed constructor call it. The file
 * helpers poll for the ready file and the log lines that camsim writes.
 */
#include "tools/lab/Lab.h"

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/lab/Process.h"
#include "tools/lab/ScratchFile.h"

#ifndef TAVLIN_CAMSIM_PATH
// Without a path from the build, the bare program name is what CamsimPath returns.
#define TAVLIN_CAMSIM_PATH "camsim"
#endif
#ifndef TAVLIN_BUILD_DIR
#define TAVLIN_BUILD_DIR "."
#endif

namespace lab {
namespace {

// Named namespaces live here while they exist (ip netns add/del).
constexpr const char* kNetnsDir = "/run/netns";
// The pc ends of links are tvl0, tvl1, …; host ends are tvl-eth0, …; segment ports are tvl-p0, ….
// The prefixes are short so the names stay within the kernel's 15-character limit.
constexpr const char* kPcIfPrefix = "tvl";
constexpr const char* kHostIfPrefix = "tvl-eth";
constexpr const char* kSegmentPortPrefix = "tvl-p";
// Every segment's bridge has this one name, which works because each bridge lives in its own
// namespace.
constexpr const char* kBridge = "tvl-br0";
// camsim gets 10 s in all to write its ready file. Each 50 ms wait for the file is followed by a
// check of whether camsim has already ended.
constexpr auto kCamsimReadyTimeout = std::chrono::seconds(10);
constexpr auto kCamsimReadyPoll = std::chrono::milliseconds(50);
// camsim ends by itself after this long unless the caller bounds it otherwise.
constexpr const char* kCamsimDefaultMaxSeconds = "120";
constexpr auto kFilePollInterval = std::chrono::milliseconds(10);

// Each Lab of this process gets its own number, so two Labs never share a namespace name.
std::atomic<int> g_labCount{0};

// Host names become part of namespace names and paths under /run/netns, so only 1 to 64 letters,
// digits, '-' and '_' are allowed: "cam-1" passes, while "cam 1" and "../x" are rejected.
bool IsValidName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string NamespacePath(const std::string& fullName) {
    return std::string(kNetnsDir) + "/" + fullName;
}

// A new folder in TMPDIR (or /tmp) named after stem. mkdtemp makes it mode 0700: its owner's alone,
// so nobody else can put a file or a link under a name the lab is about to write.
std::string MakeTempDir(const std::string& stem) {
    // An empty TMPDIR counts as unset.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so pattern is now the real folder path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("Lab: cannot make a scratch folder: " + std::string(std::strerror(errno)));
    return pattern;
}

void WriteSysctl(const char* path, const char* value) {
    // std::ofstream does not throw. Flushing and then testing the stream catches a failure to open
    // or to write, such as an interface folder that is gone.
    std::ofstream out(path);
    out << value;
    out.flush();
    if (!out)
        throw std::runtime_error(std::string("Lab: cannot write ") + path);
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts)
        text += (text.empty() ? "" : " ") + p;
    return text;
}

} // namespace

Lab::Lab() : Lab(&NamespaceGuard::Probe) {}

// Nothing is made before the guard's check. m_prefix for process 4242's first Lab is
// "tavlin-4242-0-", so its pc namespace is "tavlin-4242-0-pc".
Lab::Lab(const std::function<NamespaceFacts()>& probe) {
    NamespaceGuard::Require(probe);
    m_owner = std::this_thread::get_id();
    m_prefix = "tavlin-" + std::to_string(getpid()) + "-" + std::to_string(g_labCount++) + "-";
    // The thread's own namespace is kept open so that Cleanup can setns back into it.
    m_originalNs = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_originalNs < 0)
        throw std::runtime_error("Lab: cannot open this thread's network namespace: " +
                                 std::string(std::strerror(errno)));
    try {
        m_dir = MakeTempDir("tavlin-lab");
        // The pc is the first node, so m_nodes.front() is always the pc; Link relies on this.
        m_pc = NewNamespace("pc");
        const int fd = open(NamespacePath(m_pc).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            // errno is read before close, which could change it.
            const std::string why = std::strerror(errno);
            if (fd >= 0)
                close(fd);
            throw std::runtime_error("Lab: cannot enter the pc namespace: " + why);
        }
        close(fd);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the open namespace handle, the
        // scratch folder and the pc namespace are undone here.
        Cleanup();
        throw;
    }
}

Lab::~Lab() {
    Cleanup();
}

void Lab::Cleanup() noexcept {
    // Spawned processes are stopped before their namespaces are deleted.
    for (const int pid : m_spawned)
        Process::Stop(pid);
    m_spawned.clear();

    if (m_originalNs >= 0) {
        // Only the thread that entered the pc can be taken back; another thread never left its own.
        if (std::this_thread::get_id() == m_owner)
            setns(m_originalNs, CLONE_NEWNET);
        close(m_originalNs);
        m_originalNs = -1;
    }

    // Hosts before segments before the pc: the reverse of the order made.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        int status = -1;
        // Cleanup is noexcept, so a failure to run ip is swallowed and the manual removal below is
        // done instead.
        try {
            status = Process::RunSystemTool({"ip", "netns", "delete", it->fullName});
        } catch (...) {
        }
        if (status != 0) {
            // What ip netns delete does, for when ip itself cannot run.
            const std::string path = NamespacePath(it->fullName);
            umount2(path.c_str(), MNT_DETACH);
            unlink(path.c_str());
        }
    }
    m_nodes.clear();

    // When TAVLIN_LAB_KEEP is set to any value, the scratch folders and their logs are kept for
    // inspection; the namespaces are removed either way.
    if (std::getenv("TAVLIN_LAB_KEEP") == nullptr) {
        for (const std::string* dir : {&m_dir, &m_sharedDir}) {
            std::error_code ignored;
            if (!dir->empty())
                std::filesystem::remove_all(*dir, ignored);
        }
    }
}

void Lab::Ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = Process::RunSystemTool(argv);
    if (status != 0)
        throw std::runtime_error("Lab: `" + Join(argv) + "` failed with status " + std::to_string(status));
}

std::string Lab::NewNamespace(const std::string& name) {
    if (!IsValidName(name))
        throw std::invalid_argument("Lab: not a valid host name: '" + name + "'");
    std::string full = m_prefix + name;
    for (const Node& n : m_nodes)
        if (n.fullName == full)
            throw std::invalid_argument("Lab: host exists already: " + name);
    Ip({"netns", "add", full});
    // The node is recorded right after netns add, so if a later step throws, Cleanup still deletes
    // the namespace.
    m_nodes.push_back(Node{name, full, 0, false});
    Ip({"-n", full, "link", "set", "lo", "up"});
    // Every namespace except the pc accepts sources outside its subnets.
    if (name != "pc")
        AcceptForeignSources(full);
    return full;
}

void Lab::AcceptForeignSources(const std::string& fullName) {
    // A camera takes a search or a set request from a PC outside its subnet; its firmware does not
    // filter by reverse path. Only the pc keeps the kernel's filtering.
    WriteReversePathFilter(fullName, 0, "");
}

void Lab::WriteReversePathFilter(const std::string& fullName, int mode, const std::string& ifname) {
    // Mode 0 turns the check off, 1 is strict and 2 is loose, matching the kernel's rp_filter
    // values.
    if (mode < 0 || mode > 2)
        throw std::invalid_argument("Lab: rp_filter is 0, 1 or 2, not " + std::to_string(mode));
    const std::string value = std::to_string(mode);
    RunInNamespace(fullName, [&] {
        const std::string conf = "/proc/sys/net/ipv4/conf/";
        if (!ifname.empty()) {
            WriteSysctl((conf + ifname + "/rp_filter").c_str(), value.c_str());
            return;
        }
        // "all" and "default" first, so an interface made meanwhile still gets mode.
        WriteSysctl((conf + "all/rp_filter").c_str(), value.c_str());
        WriteSysctl((conf + "default/rp_filter").c_str(), value.c_str());
        // Every interface already present is set as well. For example, with lo and tvl-eth0
        // present, the writes go to all, default, lo and tvl-eth0.
        for (const auto& entry : std::filesystem::directory_iterator(conf)) {
            const std::string name = entry.path().filename().string();
            if (name != "all" && name != "default")
                WriteSysctl((entry.path().string() + "/rp_filter").c_str(), value.c_str());
        }
    });
}

void Lab::SetReversePathFilter(const std::string& host, int mode, const std::string& ifname) {
    WriteReversePathFilter(Resolve(host), mode, ifname);
}

void Lab::AddFirewall(const std::string& host, bool acceptCameraReplies) {
    // A reply to a broadcast search never matches the search's connection-tracking entry (its source
    // is the camera, not 255.255.255.255), so this input chain drops every camera reply unless the
    // source-port rule is there.
    std::string rules = "table inet tavlin_lab_firewall {\n"
                        "  chain input {\n"
                        "    type filter hook input priority filter; policy drop;\n"
                        "    ct state established,related accept\n"
                        "    iifname \"lo\" accept\n";
    if (acceptCameraReplies)
        rules += "    udp sport { 8600, 10000 } accept\n";
    rules += "  }\n}\n";
    // The counter gives each call its own rules file in the scratch folder.
    const std::string file = m_dir + "/firewall-" + std::to_string(m_nextFirewall++) + ".nft";
    ScratchFile::Write(file, rules);
    const int status = InHost(host, [&file] { return Process::RunSystemTool({"nft", "-f", file}); });
    if (status != 0)
        throw std::runtime_error("Lab::AddFirewall: `nft -f " + file + "` failed with status " +
                                 std::to_string(status));
}

std::string Lab::Resolve(const std::string& host) const {
    // An empty host means the pc. Full names are matched before short names.
    if (host.empty())
        return m_pc;
    for (const Node& n : m_nodes)
        if (n.fullName == host)
            return n.fullName;
    for (const Node& n : m_nodes)
        if (n.shortName == host)
            return n.fullName;
    throw std::invalid_argument("Lab: no such host: " + host);
}

Lab::Node& Lab::FindNode(const std::string& host) {
    const std::string full = Resolve(host);
    for (Node& n : m_nodes)
        if (n.fullName == full)
            return n;
    throw std::invalid_argument("Lab: no such host: " + host);
}

std::string Lab::NextInterface(Node& node) {
    // pc interface numbers come from one lab-wide counter; every other node numbers its own
    // interfaces.
    if (node.fullName == m_pc)
        return kPcIfPrefix + std::to_string(m_nextPcIf++);
    return kHostIfPrefix + std::to_string(node.nextIf++);
}

void Lab::Configure(const std::string& fullName, const std::string& ifname, const std::string& cidr) {
    if (!cidr.empty())
        Ip({"-n", fullName, "address", "add", cidr, "broadcast", "+", "dev", ifname});
    Ip({"-n", fullName, "link", "set", ifname, "up"});
}

std::string Lab::AddHost(const std::string& name) {
    if (name == "pc")
        throw std::invalid_argument("Lab: 'pc' is the test's own namespace");
    return NewNamespace(name);
}

std::string Lab::Link(const std::string& host, const std::string& pcCidr, const std::string& hostCidr) {
    Node& h = FindNode(host);
    if (h.fullName == m_pc || h.segment)
        throw std::invalid_argument("Lab::Link: not a host: " + host + " (segments take Attach)");
    Node& pc = m_nodes.front();
    std::string pcIf = NextInterface(pc);
    const std::string hostIf = NextInterface(h);
    // The veth pair is made in the pc, and its peer is moved straight into the host's namespace.
    Ip({"-n", m_pc, "link", "add", "name", pcIf, "type", "veth", "peer", "name", hostIf, "netns",
        h.fullName});
    // PeerOf looks up the host end of a link through this record.
    m_links.push_back(LinkEnds{pcIf, h.fullName, hostIf});
    Configure(m_pc, pcIf, pcCidr);
    Configure(h.fullName, hostIf, hostCidr);
    return pcIf;
}

std::string Lab::AddSegment(const std::string& name) {
    if (name == "pc")
        throw std::invalid_argument("Lab: 'pc' is the test's own namespace");
    std::string full = NewNamespace(name);
    m_nodes.back().segment = true;
    Ip({"-n", full, "link", "add", "name", kBridge, "type", "bridge"});
    Ip({"-n", full, "link", "set", kBridge, "up"});
    return full;
}

std::string Lab::Attach(const std::string& segment, const std::string& host, const std::string& cidr) {
    Node& seg = FindNode(segment);
    if (!seg.segment)
        throw std::invalid_argument("Lab::Attach: not a segment: " + segment);
    Node& h = FindNode(host);
    if (h.segment)
        throw std::invalid_argument("Lab::Attach: a segment cannot be attached: " + host);
    std::string hostIf = NextInterface(h);
    // The port counter is lab-wide, so port names never repeat within a segment.
    const std::string port = kSegmentPortPrefix + std::to_string(m_nextPort++);
    Ip({"-n", seg.fullName, "link", "add", "name", port, "type", "veth", "peer", "name", hostIf, "netns",
        h.fullName});
    Ip({"-n", seg.fullName, "link", "set", port, "master", kBridge});
    Ip({"-n", seg.fullName, "link", "set", port, "up"});
    Configure(h.fullName, hostIf, cidr);
    return hostIf;
}

std::string Lab::AttachOutside(const std::string& segment, const std::string& host, const std::string& cidr,
                               const std::string& pcIf, const std::string& pcAddress) {
    std::string hostIf = Attach(segment, host, cidr);
    const std::string full = Resolve(host);
    // The host is outside the pc's subnet, so it gets a route through its interface and a fixed
    // neighbour entry. That entry maps pcAddress to the MAC of the pc's interface, so the host
    // needs no ARP answer to reach the pc.
    Ip({"-n", full, "route", "add", "default", "dev", hostIf});
    Ip({"-n", full, "neigh", "replace", pcAddress, "lladdr", PcHardwareAddress(pcIf), "dev", hostIf});
    return hostIf;
}

void Lab::AddAddress(const std::string& host, const std::string& ifname, const std::string& cidr) {
    Ip({"-n", Resolve(host), "address", "add", cidr, "broadcast", "+", "dev", ifname});
}

std::string Lab::PcHardwareAddress(const std::string& ifname) {
    // The ioctl runs in the calling thread's namespace, which is the pc after construction. An
    // interface that cannot be read gives an empty string; otherwise the result is six hex pairs
    // such as "02:00:00:00:00:01".
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    // Copying at most IFNAMSIZ-1 bytes into the zeroed request keeps the name terminated.
    std::strncpy(request.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    const bool ok = fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    if (fd >= 0)
        close(fd);
    if (!ok)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

std::string Lab::PeerOf(const std::string& pcIfName) const {
    for (const LinkEnds& l : m_links)
        if (l.pcIf == pcIfName)
            return l.hostIf;
    throw std::invalid_argument("Lab::PeerOf: no link with pc end " + pcIfName);
}

std::vector<std::string> Lab::Addresses(const std::string& host, const std::string& ifname) {
    return InHost(host, [&ifname] {
        std::vector<std::string> found;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            throw std::runtime_error("Lab::Addresses: getifaddrs failed");
        for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || ifname != a->ifa_name)
                continue;
            sockaddr_in addr{};
            sockaddr_in mask{};
            std::memcpy(&addr, a->ifa_addr, sizeof addr);
            if (a->ifa_netmask != nullptr)
                std::memcpy(&mask, a->ifa_netmask, sizeof mask);
            std::array<char, INET_ADDRSTRLEN> text{};
            inet_ntop(AF_INET, &addr.sin_addr, text.data(), text.size());
            const int prefix = std::popcount(mask.sin_addr.s_addr);
            found.push_back(std::string(text.data()) + "/" + std::to_string(prefix));
        }
        freeifaddrs(list);
        return found;
    });
}

void Lab::RunInNamespace(const std::string& host, const std::function<void()>& body) {
    const std::string path = NamespacePath(Resolve(host));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Lab: cannot open " + path + ": " + std::strerror(errno));
    int setnsError = 0;
    // setns moves only the calling thread, so a fresh thread enters the namespace and runs body
    // there. The thread ends afterwards, and the caller's namespace is never touched.
    std::thread worker([&] {
        if (setns(fd, CLONE_NEWNET) != 0) {
            setnsError = errno;
            return;
        }
        body();
    });
    worker.join();
    close(fd);
    // A failure to enter is reported only after the thread has been joined and the handle closed.
    if (setnsError != 0)
        throw std::runtime_error("Lab: cannot enter " + path + ": " + std::strerror(setnsError));
}

int Lab::Run(const std::string& host, const std::vector<std::string>& argv) {
    return InHost(host, [&argv] { return Process::Run(argv); });
}

int Lab::Spawn(const std::string& host, const std::vector<std::string>& argv, const std::string& logFile) {
    const int pid = InHost(host, [&] { return Process::Spawn(argv, logFile); });
    // The pid is recorded so that Cleanup stops the process if the caller never does.
    m_spawned.push_back(pid);
    return pid;
}

std::optional<int> Lab::WaitExit(int pid, std::chrono::milliseconds timeout) {
    auto status = Process::Wait(pid, timeout);
    // The pid is forgotten only once the process has been reaped; after a timeout it stays listed
    // for Cleanup.
    if (status)
        std::erase(m_spawned, pid);
    return status;
}

int Lab::Stop(int pid) {
    std::erase(m_spawned, pid);
    return Process::Stop(pid);
}

Lab::Camsim Lab::StartCamsim(const std::string& host, const std::vector<std::string>& args) {
    const std::string stem = m_dir + "/camsim-" + std::to_string(m_nextCamsim++);
    Camsim sim;
    sim.log = stem + ".log";
    sim.output = stem + ".out";
    const std::string ready = stem + ".ready";
    std::vector<std::string> argv{CamsimPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--log", sim.log, "--ready-file", ready});
    // The caller's own --max-seconds wins; otherwise camsim stops itself after 120 s.
    bool bounded = false;
    for (const std::string& a : args)
        bounded = bounded || a == "--max-seconds";
    if (!bounded)
        argv.insert(argv.end(), {"--max-seconds", kCamsimDefaultMaxSeconds});
    sim.pid = Spawn(host, argv, sim.output);
    // A camsim that ended (a bad argument, a log it may not open) never gets ready: stop waiting then.
    const auto deadline = std::chrono::steady_clock::now() + kCamsimReadyTimeout;
    bool isReady = false;
    bool ended = false;
    // Each pass waits 50 ms for the ready file, then polls with a zero timeout for camsim having
    // exited. Either one ends the loop early.
    while (!isReady && !ended && std::chrono::steady_clock::now() < deadline) {
        isReady = WaitForFile(ready, kCamsimReadyPoll);
        ended = !isReady && WaitExit(sim.pid, std::chrono::milliseconds(0)).has_value();
    }
    if (!isReady) {
        if (!ended)
            Stop(sim.pid);
        // camsim's captured output goes into the error to show why it did not start.
        std::ifstream out(sim.output);
        std::stringstream text;
        text << out.rdbuf();
        throw std::runtime_error("Lab: camsim did not start: " + Join(argv) + "\n" + text.str());
    }
    return sim;
}

const std::string& Lab::SharedDir() {
    if (m_sharedDir.empty()) {
        m_sharedDir = MakeTempDir("tavlin-lab-shared");
        // Like /tmp: anyone may add a file, only its owner may remove or rename it.
        constexpr mode_t kShared = 01777;
        if (chmod(m_sharedDir.c_str(), kShared) != 0)
            throw std::runtime_error("Lab: cannot open " + m_sharedDir +
                                     " to other users: " + std::strerror(errno));
    }
    return m_sharedDir;
}

std::string Lab::CamsimPath() {
    return TAVLIN_CAMSIM_PATH;
}

std::string Lab::BuildDir() {
    return TAVLIN_BUILD_DIR;
}

bool Lab::WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Only existence is tested, not content.
        if (access(path.c_str(), F_OK) == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kFilePollInterval);
    }
}

std::vector<std::string> Lab::ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only newline-terminated lines are returned: "a\nb\nc" gives {"a", "b"}.
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines; // a last line without its newline is still being written
}

std::vector<std::string> Lab::WaitForLines(const std::string& path, const std::string& needle,
                                           std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<std::string> matching;
        for (std::string& line : ReadLines(path))
            if (line.find(needle) != std::string::npos)
                matching.push_back(std::move(line));
        // At the deadline, whatever matched so far is returned, which may be fewer than count, or
        // none.
        if (matching.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return matching;
        std::this_thread::sleep_for(kFilePollInterval);
    }
}

std::optional<std::string> Lab::WaitForLine(const std::string& path, const std::string& needle,
                                            std::chrono::milliseconds timeout) {
    // Returns the first matching line.
    auto lines = WaitForLines(path, needle, 1, timeout);
    if (lines.empty())
        return std::nullopt;
    return lines.front();
}

} // namespace lab
