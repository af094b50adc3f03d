// Discovery at scale, in the lab: the program's main window (offscreen) in a private pc namespace
// against camsim hosts playing N cameras that answer within a spread of S ms, over 1 or 3 interfaces;
// then floods: made-up addresses beyond the list's cap, one reply repeated at 150,000 a second, and
// junk datagrams. Every case ends with a refresh, timed as the user sees it: the longest the window
// does not answer from the click to the last row. Each case runs in a child process of its own, so
// its peak memory is its own. Prints one table and writes it as CSV; asserts nothing. Bounded: every
// case ends within about 20 s.
//
//   bench_discovery [--csv FILE] [--quick] [--cameras N] [--runs N]
//                   [--scale-only | --floods-only | --onvif-only] [--nice-sims] [--helper]
//
// --onvif-only runs ONVIF cameras instead (500 unless --cameras says otherwise), each answering a
// Probe within a random delay of up to 500 ms, on 1 and 3 interfaces; each camera host holds its
// cameras' addresses, as every answer comes from its camera's own.
// --helper adds, beside each scale case, the same case with the window run as a normal user (uid
// 65534) whose packet path is relayed by a copy of the receive helper holding CAP_NET_RAW (kind
// "helper"); its CPU figure includes the helper's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "app/TavlinDlg.h"
#include "platform/ui/Application.h"
#include "res/Images.h"
#include "res/ResourceIds.h"
#include "search/DhSearcher.h"
#include "search/MoiSearcher.h"
#include "search/OnvifSearcher.h"
#include "tools/lab/Lab.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCaseLimit = std::chrono::seconds(12);
constexpr auto kQuiet = std::chrono::milliseconds(1500); // no new row for this long: the search is over
constexpr int kStallProbeMs = 5;
constexpr int kServeMs = 5;
// The repeat and junk floods: one host flooding the window from the first search on, beside a host
// of real cameras. After the flood the refresh must list every real camera.
constexpr int kFloodRate = 150000;
constexpr int kFloodSeconds = 4;
constexpr auto kRefreshLimit = std::chrono::seconds(5);

enum class Kind { Scale, Flood, Repeat, Junk, Helper, Onvif };

// The user the helper cases run the window as.
constexpr uid_t kNobody = 65534;

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Scale:
        return "scale";
    case Kind::Flood:
        return "flood";
    case Kind::Repeat:
        return "repeat";
    case Kind::Junk:
        return "junk";
    case Kind::Helper:
        return "helper";
    case Kind::Onvif:
        return "onvif";
    }
    return "?";
}

struct Case {
    Kind kind;
    int cameras;    // scale and flood: all the cameras; repeat and junk: the real ones beside the flood
    int spreadMs;   // reply spread (onvif: each camera's random delay is at most this)
    int interfaces; // camera hosts, each on its own interface of the pc
};

double CpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The calling thread's time on a CPU and time runnable but waiting for one, in ns (scheduler statistics).
struct SchedTimes {
    long long runNs = 0;
    long long waitNs = 0;
};
SchedTimes ThreadSchedTimes() {
    SchedTimes t;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%lld %lld", &t.runNs, &t.waitNs) != 2)
            t = {};
        std::fclose(f);
    }
    return t;
}

// CPU time of this process's children still running (the receive helpers), from /proc.
double ChildrenCpuSeconds() {
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        while (children >> pid) {
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string line;
            std::getline(stat, line);
            // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string field;
            long long ticks = 0;
            for (int k = 3; k <= 15 && fields >> field; ++k)
                if (k >= 14)
                    ticks += std::atoll(field.c_str());
            seconds += static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
        }
    }
    return seconds;
}

// Runs the window's event loop for a moment, asleep while nothing is to be done, as the program's own
// loop is: a busy poll here would take a CPU from the window's receivers and the cameras, and its CPU
// time would count as the window's.
void Serve() {
    QEventLoop loop;
    QTimer::singleShot(kServeMs, &loop, &QEventLoop::quit);
    loop.exec();
}

long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::string HostNet(int i) {
    return "10." + std::to_string(i + 1) + ".";
}

// Datagrams that reached the window's receivers, and those dropped as malformed, both protocols.
std::pair<std::uint64_t, std::uint64_t> Arrived(CTavlinDlg& window) {
    std::uint64_t arrived = 0, malformed = 0;
    for (const SearcherEngine* engine : {static_cast<SearcherEngine*>(window.DhSearcher()),
                                         static_cast<SearcherEngine*>(window.MoiSearcher()),
                                         static_cast<SearcherEngine*>(window.OnvifSearcher())}) {
        if (engine == nullptr)
            continue;
        for (const SlotTraffic& t : engine->m_traffic) {
            arrived += t.arrived.load();
            for (std::size_t k = 0; k < kDatagramKinds; ++k)
                if (IsMalformed(static_cast<DatagramKind>(k)))
                    malformed += t.byKind[k].load();
        }
    }
    return {arrived, malformed};
}

// Gives host's interface ifname the count addresses camsim's --count takes from base upwards (host
// numbers 0 and 255 skipped), in one run of ip.
void HoldAddresses(lab::Lab& lab, const std::string& host, const std::string& ifname, const std::string& base,
                   int count) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(base.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return;
    std::uint32_t next = (a << 24) | (b << 16) | (c << 8) | d;
    const std::string batch = lab.Dir() + "/addresses-" + host;
    {
        std::ofstream out(batch);
        for (int n = 0; n < count; ++next) {
            if ((next & 0xFFU) == 0 || (next & 0xFFU) == 0xFFU)
                continue;
            out << "address add " << (next >> 24) << '.' << ((next >> 16) & 0xFFU) << '.'
                << ((next >> 8) & 0xFFU) << '.' << (next & 0xFFU) << "/16 dev " << ifname << '\n';
            ++n;
        }
    }
    lab.Run(host, {"ip", "-batch", batch});
}

// One case, in this (child) process: prints "rows,floor_ms,last_ms,cpu_per_1000,replies,over_cap,
// stall_ms,stall_run_ms,stall_wait_ms,arrived,malformed,real_after_refresh,refresh_stall_ms,
// refresh_run_ms,refresh_wait_ms".
int RunCase(const Case& c, bool niceSims) {
    lab::Lab lab;
    std::set<std::string> real; // repeat and junk: every address that must be listed after the refresh
    const auto start = [&](const std::string& host, const std::vector<std::string>& args) {
        const lab::Lab::Camsim sim = lab.StartCamsim(host, args);
        if (niceSims)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(sim.pid), 19); // camsim has one thread
        return sim.output;
    };
    const bool flood = c.kind == Kind::Repeat || c.kind == Kind::Junk;
    std::string floodOutput; // the flooding camsim's output: it says how much it sent
    const int cameraHosts = flood ? 1 : c.interfaces;
    for (int i = 0; i < cameraHosts; ++i) {
        const std::string host = "cams" + std::to_string(i);
        lab.AddHost(host);
        const std::string pcIf = lab.Link(host, HostNet(i) + "0.1/16", HostNet(i) + "0.2/16");
        const int share = c.cameras / cameraHosts + (i < c.cameras % cameraHosts ? 1 : 0);
        if (c.kind == Kind::Onvif) {
            // A row's address is its reply's source: the host holds every camera's address, so that
            // each camera answers from its own.
            HoldAddresses(lab, host, lab.PeerOf(pcIf), HostNet(i) + "1.1", share);
            start(host, {"--count", std::to_string(share), "--base-ip", HostNet(i) + "1.1", "--defaults",
                         "proto=onvif,mask=255.255.0.0", "--onvif-max-delay", std::to_string(c.spreadMs),
                         "--max-seconds", "30"});
            continue;
        }
        start(host, {"--count", std::to_string(share), "--base-ip", HostNet(i) + "1.1", "--defaults",
                     "mask=255.255.0.0", "--spread", std::to_string(c.spreadMs), "--max-seconds", "30"});
    }
    if (flood) {
        for (int n = 0; n < c.cameras; ++n)
            real.insert(HostNet(0) + "1." + std::to_string(n + 1));
        // One camera of both protocols that floods both searchers' ports; it is a real camera too.
        const int i = cameraHosts;
        lab.AddHost("flood");
        lab.Link("flood", HostNet(i) + "0.1/16", HostNet(i) + "0.2/16");
        real.insert(HostNet(i) + "1.1");
        floodOutput = start("flood", {"--camera", "proto=both,mask=255.255.0.0,ip=" + HostNet(i) + "1.1",
                                      "--flood", c.kind == Kind::Repeat ? "repeat" : "junk", "--flood-rate",
                                      std::to_string(kFloodRate), "--flood-seconds",
                                      std::to_string(kFloodSeconds), "--max-seconds", "30"});
    }
    char dir[] = "/tmp/tavlin-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 1;
    if (c.kind == Kind::Helper) {
        // The window as a normal user: a capable helper copy it may run, its folder its own, and no
        // capability left in effect (the saved uid keeps root's for the lab's clean-up).
        const std::string helper = std::string(dir) + "/tavlin-recv-helper";
        std::filesystem::copy_file(TAVLIN_RECV_HELPER_PATH, helper);
        ::chmod(dir, 0755);
        ::chmod(helper.c_str(), 0755);
        if (lab.Run("", {"setcap", "cap_net_raw+ep", helper}) != 0 || ::chown(dir, kNobody, kNobody) != 0)
            return 1;
        ::setenv("TAVLIN_RECV_HELPER", helper.c_str(), 1);
        if (::setresgid(kNobody, kNobody, 0) != 0 || ::setresuid(kNobody, kNobody, 0) != 0)
            return 1;
    }

    // The longest time the UI thread went without serving its loop, once the window is up (the first
    // search), and from the refresh's click on (the refresh).
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    // During the longest stall: how long the UI thread ran, and how long it was ready but had no CPU.
    SchedTimes atTick, inStall;
    QTimer probe;
    probe.setInterval(kStallProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const SchedTimes now = ThreadSchedTimes();
        if (gap > longestStall) {
            longestStall = gap;
            inStall = {now.runNs - atTick.runNs, now.waitNs - atTick.waitNs};
        }
        atTick = now;
    });

    const double cpuBefore = CpuSeconds();
    const auto begin = Clock::now();
    CTavlinDlg window(dir);
    window.Create(); // opens the slots and starts the first search's bursts, as the program does at start
    const auto searched = Clock::now();
    sinceTick.start();
    atTick = ThreadSchedTimes();
    probe.start();
    auto last = searched;
    auto burstsEnd = searched;
    bool bursting = true;
    int rows = 0;
    const auto count = [&] {
        Serve();
        const int now = window.List(res::kIdcCameraList).GetItemCount();
        if (now != rows) {
            rows = now;
            last = Clock::now();
        }
        if (bursting && !window.Searching()) {
            bursting = false;
            burstsEnd = Clock::now();
        }
    };
    const auto quiet = kQuiet + std::chrono::milliseconds(c.spreadMs);
    while (Clock::now() - begin < kCaseLimit) {
        count();
        if (flood) {
            // Through the flood, then until the rows settle.
            if (Clock::now() - searched > std::chrono::seconds(kFloodSeconds) &&
                Clock::now() - last > kQuiet && window.Cameras()->WaitingCount() == 0)
                break;
        } else if ((rows >= c.cameras && window.Cameras()->WaitingCount() == 0 && !bursting) ||
                   Clock::now() - last > quiet) {
            break; // every camera listed and both bursts sent (the second pass's answers counted too)
        }
    }
    // The ONVIF case counts the window's own time alone: the camera hosts' camsim processes are
    // children of this process too, and they build every answer's XML.
    const double cpu = CpuSeconds() - cpuBefore + (c.kind == Kind::Onvif ? 0.0 : ChildrenCpuSeconds());
    const CameraModel::SlotCounts total = window.Cameras()->Model().Counters().Total();
    const std::uint64_t replies = total.accepted + total.duplicates + total.overCap;
    const auto [arrived, malformed] = Arrived(window);
    // CPU per datagram received: replies, or junk that never becomes one.
    const std::uint64_t received = std::max<std::uint64_t>(replies, arrived);
    const int rowsAfterFlood = rows;
    const auto lastRow = last;
    const qint64 firstStall = longestStall;
    const SchedTimes inFirstStall = inStall;

    // The refresh, as a click runs it on the UI thread: the list is cleared and every camera (after a
    // repeat or junk flood: every real one) must be listed again. Its stall is the longest the window
    // does not answer from the click on, the click's own handler included, until the rows settle.
    const std::size_t want =
        flood ? real.size()
              : std::min<std::size_t>(static_cast<std::size_t>(c.cameras), CameraModel::kMaxRows);
    longestStall = 0;
    atTick = ThreadSchedTimes();
    sinceTick.restart();
    window.OnRefresh();
    const auto refreshed = Clock::now();
    rows = -1;
    last = refreshed;
    while (Clock::now() - refreshed < kRefreshLimit) {
        count();
        if ((rows >= static_cast<int>(want) && window.Cameras()->WaitingCount() == 0 &&
             !window.Searching()) ||
            Clock::now() - last > quiet)
            break;
    }
    const qint64 refreshStall = longestStall;
    const SchedTimes inRefreshStall = inStall;
    std::size_t listed = static_cast<std::size_t>(std::max(rows, 0));
    if (flood) {
        listed = 0;
        for (int r = 0; r < rows; ++r)
            if (const CameraItem* item = window.Cameras()->Item(r))
                listed += real.count(std::string(FieldText(item->info.szIp)));
    }
    std::string afterRefresh =
        std::to_string(listed) + "/" + std::to_string(want) + " of " + std::to_string(rows);
    if (flood) {
        const std::optional<std::string> sent = lab::Lab::WaitForLine(floodOutput, "flood over", kQuiet);
        if (sent)
            afterRefresh += "; flood " + sent->substr(sent->find("sent"));
        std::replace(afterRefresh.begin(), afterRefresh.end(), ',', ';'); // one CSV field
    }
    probe.stop();
    std::printf("%d,%lld,%lld,%.1f,%llu,%llu,%lld,%lld,%lld,%llu,%llu,%s,%lld,%lld,%lld\n", rowsAfterFlood,
                Ms(burstsEnd - begin), Ms(lastRow - begin),
                received > 0 ? cpu * 1e6 / static_cast<double>(received) : 0.0,
                static_cast<unsigned long long>(replies), static_cast<unsigned long long>(total.overCap),
                static_cast<long long>(firstStall), inFirstStall.runNs / 1000000,
                inFirstStall.waitNs / 1000000, static_cast<unsigned long long>(arrived),
                static_cast<unsigned long long>(malformed), afterRefresh.c_str(),
                static_cast<long long>(refreshStall), inRefreshStall.runNs / 1000000,
                inRefreshStall.waitNs / 1000000);
    std::fflush(stdout);
    if (c.kind == Kind::Helper && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
        return 1;
    const std::string rm = std::string("rm -rf ") + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}

struct Result {
    std::string line; // the child's figures
    long peakKb = 0;
};

// Runs one case in a child process: the same program with --case.
Result Spawn(const char* self, const Case& c, bool niceSims) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string k = std::to_string(static_cast<int>(c.kind)), n = std::to_string(c.cameras),
                          s = std::to_string(c.spreadMs), i = std::to_string(c.interfaces);
        ::execl(self, self, "--case", k.c_str(), n.c_str(), s.c_str(), i.c_str(), niceSims ? "1" : "0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    Result r;
    char buf[256];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buf, sizeof buf)) > 0)
        r.line.append(buf, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    r.peakKb = use.ru_maxrss;
    while (!r.line.empty() && (r.line.back() == '\n' || r.line.back() == '\r'))
        r.line.pop_back();
    r.line = r.line.substr(r.line.rfind('\n') == std::string::npos ? 0 : r.line.rfind('\n') + 1);
    return r;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        const std::size_t comma = std::min(line.find(',', pos), line.size());
        out.push_back(line.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return out;
}

constexpr std::size_t kFields = 15;

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 7 && std::strcmp(argv[1], "--case") == 0) {
        ui::Application app(argc, argv);
        res::RegisterImages();
        return RunCase({static_cast<Kind>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]),
                        std::atoi(argv[5])},
                       std::strcmp(argv[6], "1") == 0);
    }
    std::string csvPath = "bench_discovery.csv";
    bool quick = false, scale = true, floods = true, niceSims = false, helper = false, onvif = false;
    int runs = 1;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--csv" && i + 1 < argc)
            csvPath = argv[++i];
        else if (a == "--quick")
            quick = true;
        else if (a == "--cameras" && i + 1 < argc)
            sizes.push_back(std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc)
            runs = std::clamp(std::atoi(argv[++i]), 1, 20);
        else if (a == "--scale-only")
            floods = false;
        else if (a == "--floods-only")
            scale = false;
        else if (a == "--nice-sims")
            niceSims = true;
        else if (a == "--helper")
            helper = true;
        else if (a == "--onvif-only") {
            onvif = true;
            scale = floods = false;
        } else {
            std::fprintf(stderr, "usage: bench_discovery [--csv FILE] [--quick] [--cameras N]... [--runs N] "
                                 "[--scale-only | --floods-only | --onvif-only] [--nice-sims] [--helper]\n");
            return 2;
        }
    }
    if (sizes.empty() && onvif)
        sizes = {500};
    if (sizes.empty())
        sizes = quick ? std::vector<int>{100, 2000} : std::vector<int>{100, 500, 1000, 2000};
    std::vector<Case> cases;
    if (scale)
        for (int cameras : sizes)
            for (int spread : {0, 20, 100})
                for (int interfaces : {1, 3}) {
                    cases.push_back({Kind::Scale, cameras, spread, interfaces});
                    if (helper)
                        cases.push_back({Kind::Helper, cameras, spread, interfaces});
                }
    if (onvif)
        // ONVIF cameras, each answering a Probe within a random delay of up to 500 ms.
        for (int cameras : sizes)
            for (int interfaces : {1, 3})
                cases.push_back({Kind::Onvif, cameras, 500, interfaces});
    if (floods) {
        // Four hosts claiming 20,000 distinct addresses each, more than the list holds, all at once and
        // spread over a second; then one reply repeated, and junk, each beside 20 real cameras.
        cases.push_back({Kind::Flood, 80000, 0, 4});
        cases.push_back({Kind::Flood, 80000, 1000, 4});
        cases.push_back({Kind::Repeat, 20, 0, 2});
        cases.push_back({Kind::Junk, 20, 0, 2});
    }

    std::ofstream csv(csvPath);
    csv << "kind,run,cameras,spread_ms,interfaces,listed,listed_pct,bursts_floor_ms,last_row_ms,"
           "cpu_ms_per_1000_datagrams,replies,over_cap,longest_stall_ms,stall_run_ms,stall_wait_ms,arrived,"
           "malformed,real_after_refresh,refresh_stall_ms,refresh_run_ms,refresh_wait_ms,peak_rss_mb\n";
    const char* const header =
        "%-6s %7s %6s %2s | %6s %6s | %6s %7s | %8s %8s %7s %9s %8s | %6s %5s %5s | %7s %5s %5s | %6s | %s\n";
    std::printf(header, "kind", "cameras", "spread", "if", "listed", "%", "floor", "last", "cpu/1000",
                "replies", "overcap", "arrived", "malformd", "stall", "run", "wait", "refresh", "run", "wait",
                "peakMB", "after refresh");
    std::printf(header, "", "", "ms", "", "", "", "ms", "row ms", "ms", "", "", "", "", "ms", "ms", "ms",
                "stallms", "ms", "ms", "", "listed/wanted of rows");

    struct Summary {
        Case c;
        std::vector<double> pcts;
        long long worstAfterFloorMs = std::numeric_limits<long long>::min();
        std::vector<long long> refreshMs;
    };
    std::vector<Summary> summaries;
    for (const Case& c : cases) {
        Summary summary{c, {}, std::numeric_limits<long long>::min(), {}};
        for (int run = 0; run < runs; ++run) {
            const Result r = Spawn("/proc/self/exe", c, niceSims);
            const std::vector<std::string> f = Split(r.line);
            if (f.size() != kFields) {
                std::printf("%-6s %7d %6d %2d | case failed: '%s'\n", KindName(c.kind), c.cameras, c.spreadMs,
                            c.interfaces, r.line.c_str());
                summary.pcts.push_back(0);
                continue;
            }
            const int listed = std::atoi(f[0].c_str());
            const int expected = c.kind == Kind::Scale || c.kind == Kind::Flood || c.kind == Kind::Helper ||
                                         c.kind == Kind::Onvif
                                     ? std::min(c.cameras, static_cast<int>(CameraModel::kMaxRows))
                                     : c.cameras + 1;
            const double pct = 100.0 * listed / expected;
            const double peakMb = static_cast<double>(r.peakKb) / 1024.0;
            summary.pcts.push_back(pct);
            summary.worstAfterFloorMs =
                std::max(summary.worstAfterFloorMs, std::atoll(f[2].c_str()) - std::atoll(f[1].c_str()));
            summary.refreshMs.push_back(std::atoll(f[12].c_str()));
            std::printf("%-6s %7d %6d %2d | %6d %5.1f%% | %6s %7s | %8.2f %8s %7s %9s %8s | %6s %5s %5s | "
                        "%7s %5s %5s | "
                        "%6.1f | %s\n",
                        KindName(c.kind), c.cameras, c.spreadMs, c.interfaces, listed, pct, f[1].c_str(),
                        f[2].c_str(), std::atof(f[3].c_str()), f[4].c_str(), f[5].c_str(), f[9].c_str(),
                        f[10].c_str(), f[6].c_str(), f[7].c_str(), f[8].c_str(), f[12].c_str(), f[13].c_str(),
                        f[14].c_str(), peakMb, f[11].c_str());
            std::fflush(stdout);
            csv << KindName(c.kind) << ',' << run + 1 << ',' << c.cameras << ',' << c.spreadMs << ','
                << c.interfaces << ',' << listed << ',' << pct;
            for (std::size_t k = 1; k < kFields; ++k)
                csv << ',' << f[k];
            csv << ',' << peakMb << '\n';
        }
        summaries.push_back(summary);
    }
    if (runs > 1) {
        std::printf(
            "\nCompleteness over %d runs (%% of the cameras listed, each run; the worst), the worst time "
            "from the bursts' end to the last row (below 0: the rows were all in before the bursts ended), "
            "and "
            "the refresh stall (the median and the worst of the runs)\n",
            runs);
        for (const Summary& s : summaries) {
            if (s.c.kind != Kind::Scale && s.c.kind != Kind::Helper && s.c.kind != Kind::Onvif)
                continue;
            std::string each;
            for (const double p : s.pcts) {
                char text[16];
                std::snprintf(text, sizeof text, "%s%.1f", each.empty() ? "" : " ", p);
                each += text;
            }
            std::vector<long long> refresh = s.refreshMs;
            std::sort(refresh.begin(), refresh.end());
            std::printf("%-6s %7d %6d %2d | %s | worst %5.1f%% | last row %lld ms after the bursts | refresh "
                        "%lld ms, worst %lld ms\n",
                        KindName(s.c.kind), s.c.cameras, s.c.spreadMs, s.c.interfaces, each.c_str(),
                        *std::min_element(s.pcts.begin(), s.pcts.end()), s.worstAfterFloorMs,
                        refresh.empty() ? 0 : refresh[refresh.size() / 2],
                        refresh.empty() ? 0 : refresh.back());
        }
    }
    std::printf("CSV: %s\n", csvPath.c_str());
    return 0;
}
