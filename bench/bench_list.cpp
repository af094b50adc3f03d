// The camera list at scale: replies handed over from receiver threads and rows added on the UI
// thread, for sites with thousands of cameras and floods of repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "cameras/CameraList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

namespace {

CameraInfo Camera(int i) {
    CameraInfo info = ZeroCameraInfo();
    char ip[16];
    std::snprintf(ip, sizeof ip, "10.%d.%d.%d", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    SetFieldText(info.szIp, ip);
    SetFieldText(info.szMask, "255.255.255.0");
    SetFieldText(info.szName, "Camera");
    return info;
}

// The main window's list control with four columns, shown by a CameraList.
struct ListWindow {
    ui::Dialog window{res::MainTemplate(), nullptr};
    bool created = window.Create();
    ui::ListView listView = Columns(window.List(res::kIdcCameraList));
    CameraList list{listView,
                    {[this](std::function<void()> fn) { window.PostToUiThread(std::move(fn)); },
                     [] { return std::string("Submask not match"); },
                     [](net::IpAddrTable&) { return false; }}};

    static ui::ListView Columns(ui::ListView view) {
        for (int c = 0; c < 4; ++c)
            view.InsertColumn(c, "c", 100);
        return view;
    }
};

// cameras distinct cameras, each answering repeats times from 4 receiver threads.
void BM_HandOverAndAdd(benchmark::State& state) {
    const int cameras = static_cast<int>(state.range(0));
    const int repeats = static_cast<int>(state.range(1));
    ListWindow lw;
    CameraList& list = lw.list;
    for (auto _ : state) {
        std::vector<std::thread> receivers;
        receivers.reserve(4);
        for (int t = 0; t < 4; ++t)
            receivers.emplace_back([&, t] {
                for (int r = 0; r < repeats; ++r)
                    for (int i = t; i < cameras; i += 4)
                        list.Submit(Camera(i), t, CameraProtocol::Dh);
            });
        for (auto& r : receivers)
            r.join();
        state.counters["max_waiting"] = static_cast<double>(list.WaitingCount());
        while (list.RowCount() < cameras)
            QCoreApplication::processEvents();
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cameras * repeats);
}
BENCHMARK(BM_HandOverAndAdd)
    ->Args({100, 2})
    ->Args({2000, 2})
    ->Args({2000, 20})
    ->Unit(benchmark::kMillisecond);

// rows distinct replies (as many as the list holds) waiting at once (the UI thread was busy), then drained:
// the time until every row is listed and the longest the UI thread went without returning to its loop.
void BM_DrainWaiting(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListWindow lw;
    CameraList& list = lw.list;
    double longestStallMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < rows; ++i)
            list.Submit(Camera(i), 0, CameraProtocol::Dh);
        while (list.RowCount() < rows) {
            const auto begin = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
            longestStallMs = std::max(longestStallMs, took.count());
        }
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_DrainWaiting)
    ->Arg(static_cast<int64_t>(CameraModel::kMaxRows))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// rows rows put into the window's list control, batch rows to an insert, as the camera list does.
void BM_InsertRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::size_t batch = static_cast<std::size_t>(state.range(1));
    ListWindow lw;
    std::vector<ui::ListItem> items;
    for (auto _ : state) {
        for (int r = 0; r < rows;) {
            items.clear();
            for (; r < rows && items.size() < batch; ++r)
                items.push_back({{"H", "Camera", "10.0.0.1:80", "P2P-ID-0001"}, nullptr});
            lw.listView.InsertItems(lw.listView.GetItemCount(), items);
        }
        state.PauseTiming();
        lw.listView.DeleteAllItems();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_InsertRows)
    ->Args({100000, 256})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    static char platform[] = "QT_QPA_PLATFORM=offscreen";
    ::putenv(platform);
    ui::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
