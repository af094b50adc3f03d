// Discovery at scale, in the lab: the program's main window (offscreen) in a private pc namespace
// against camsim hosts playing N cameras that answer within a spread of S ms, over 1 or 3 interfaces;
// then floods of made-up addresses. Each case runs in a child process of its own, so its peak memory
// is its own. Prints one table and writes it as CSV; asserts nothing. Bounded: every case ends
// within about 15 s.
//
//   bench_discovery [--csv FILE] [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/TavlinDlg.h"
#include "platform/ui/Application.h"
#include "res/Images.h"
#include "res/ResourceIds.h"
#include "tools/lab/Lab.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCaseLimit = std::chrono::seconds(12);
constexpr auto kQuiet = std::chrono::milliseconds(1500); // no new row for this long: the search is over
constexpr int kStallProbeMs = 5;

struct Case {
    int cameras;
    int spreadMs;
    int interfaces;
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

long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// One case, in this (child) process: prints
// "rows,floor_ms,last_ms,cpu_per_1000,replies,over_cap,stall_ms,stall_run_ms,stall_wait_ms".
int RunCase(const Case& c) {
    lab::Lab lab;
    for (int i = 0; i < c.interfaces; ++i) {
        const std::string host = "cams" + std::to_string(i);
        const std::string net = "10." + std::to_string(i + 1) + ".";
        lab.AddHost(host);
        lab.Link(host, net + "0.1/16", net + "0.2/16");
        const int share = c.cameras / c.interfaces + (i < c.cameras % c.interfaces ? 1 : 0);
        lab.StartCamsim(host,
                        {"--count", std::to_string(share), "--base-ip", net + "1.1", "--defaults",
                         "mask=255.255.0.0", "--spread", std::to_string(c.spreadMs), "--max-seconds", "30"});
    }
    char dir[] = "/tmp/tavlin-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 1;

    // The longest time the UI thread went without serving its loop, once the bursts are sent.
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
    const auto start = Clock::now();
    CTavlinDlg window(dir);
    window.Create(); // searches at once (the bursts), as the program does at start
    const auto searched = Clock::now();
    sinceTick.start();
    atTick = ThreadSchedTimes();
    probe.start();
    auto last = searched;
    int rows = 0;
    while (Clock::now() - start < kCaseLimit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int now = window.List(res::kIdcCameraList).GetItemCount();
        if (now != rows) {
            rows = now;
            last = Clock::now();
        }
        if ((rows >= c.cameras && window.Cameras()->WaitingCount() == 0) ||
            Clock::now() - last > kQuiet + std::chrono::milliseconds(c.spreadMs))
            break;
    }
    probe.stop();
    const double cpu = CpuSeconds() - cpuBefore;
    const CameraModel::SlotCounts total = window.Cameras()->Model().Counters().Total();
    const std::uint64_t replies = total.accepted + total.duplicates + total.overCap;
    std::printf("%d,%lld,%lld,%.1f,%llu,%llu,%lld,%lld,%lld\n", rows, Ms(searched - start), Ms(last - start),
                replies > 0 ? cpu * 1e6 / static_cast<double>(replies) : 0.0,
                static_cast<unsigned long long>(replies), static_cast<unsigned long long>(total.overCap),
                static_cast<long long>(longestStall), inStall.runNs / 1000000, inStall.waitNs / 1000000);
    std::fflush(stdout);
    const std::string rm = std::string("rm -rf ") + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}

struct Result {
    std::string line; // the child's figures
    long peakKb = 0;
};

// Runs one case in a child process: the same program with --case.
Result Spawn(const char* self, const Case& c) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string n = std::to_string(c.cameras), s = std::to_string(c.spreadMs),
                          i = std::to_string(c.interfaces);
        ::execl(self, self, "--case", n.c_str(), s.c_str(), i.c_str(), static_cast<char*>(nullptr));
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

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 5 && std::strcmp(argv[1], "--case") == 0) {
        ui::Application app(argc, argv);
        res::RegisterImages();
        return RunCase({std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])});
    }
    std::string csvPath = "bench_discovery.csv";
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc)
            csvPath = argv[++i];
        else if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
    }
    std::vector<Case> cases;
    for (int cameras : quick ? std::vector<int>{100, 2000} : std::vector<int>{100, 500, 1000, 2000})
        for (int spread : {0, 20, 100})
            for (int interfaces : {1, 3})
                cases.push_back({cameras, spread, interfaces});
    // Floods: four hosts claiming 20,000 distinct addresses each, more than the list holds, all at once
    // and spread over a second.
    const std::vector<Case> floods = {{80000, 0, 4}, {80000, 1000, 4}};

    std::ofstream csv(csvPath);
    csv << "kind,cameras,spread_ms,interfaces,listed,listed_pct,bursts_floor_ms,last_row_ms,cpu_ms_per_1000_"
           "replies,"
           "replies,over_cap,longest_stall_ms,stall_run_ms,stall_wait_ms,peak_rss_mb\n";
    std::printf("%-6s %7s %6s %3s | %7s %6s | %6s %7s | %9s %8s %8s | %6s %5s %5s | %7s\n", "kind", "cameras",
                "spread", "if", "listed", "%", "floor", "last", "cpu/1000", "replies", "overcap", "stall",
                "run", "wait", "peakMB");
    std::printf("%-6s %7s %6s %3s | %7s %6s | %6s %7s | %9s %8s %8s | %6s %5s %5s | %7s\n", "", "", "ms", "",
                "", "", "ms", "row ms", "ms", "", "", "ms", "ms", "ms", "");
    const auto report = [&](const char* kind, const Case& c, const Result& r) {
        const std::vector<std::string> f = Split(r.line);
        if (f.size() != 9) {
            std::printf("%-6s %7d %6d %3d | case failed: '%s'\n", kind, c.cameras, c.spreadMs, c.interfaces,
                        r.line.c_str());
            return;
        }
        const int listed = std::atoi(f[0].c_str());
        const double pct = 100.0 * listed / std::min(c.cameras, 65536);
        const double cpuPer1000Ms = std::atof(f[3].c_str()); // µs per reply is ms per 1000 replies
        const double peakMb = static_cast<double>(r.peakKb) / 1024.0;
        std::printf("%-6s %7d %6d %3d | %7d %5.1f%% | %6s %7s | %9.2f %8s %8s | %6s %5s %5s | %7.1f\n", kind,
                    c.cameras, c.spreadMs, c.interfaces, listed, pct, f[1].c_str(), f[2].c_str(),
                    cpuPer1000Ms, f[4].c_str(), f[5].c_str(), f[6].c_str(), f[7].c_str(), f[8].c_str(),
                    peakMb);
        std::fflush(stdout);
        csv << kind << ',' << c.cameras << ',' << c.spreadMs << ',' << c.interfaces << ',' << listed << ','
            << pct << ',' << f[1] << ',' << f[2] << ',' << f[3] << ',' << f[4] << ',' << f[5] << ',' << f[6]
            << ',' << f[7] << ',' << f[8] << ',' << peakMb << '\n';
    };
    for (const Case& c : cases)
        report("scale", c, Spawn("/proc/self/exe", c));
    for (const Case& c : floods)
        report("flood", c, Spawn("/proc/self/exe", c));
    std::printf("CSV: %s\n", csvPath.c_str());
    return 0;
}
