// tavlin-scan --watch end to end: one JSON line per camera that appears, changes or disappears.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;

TEST(ScanWatchLab, PrintsAppearedChangedAndDisappeared) {
    lab::Lab lab;
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    const auto sim = lab.StartCamsim("cams", {"--camera", "proto=dh,ip=10.0.0.5,p2p=WATCH1", "--camera",
                                              "proto=moi,ip=10.0.0.6,p2p=WATCH2"});
    const std::string output = lab.Dir() + "/watch.out";
    const int watch = lab.Spawn("", {TAVLIN_SCAN_PATH, "--watch", "0.5"}, output);

    const auto appeared = lab::Lab::WaitForLines(output, "\"appeared\"", 2, 10s);
    ASSERT_EQ(appeared.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(appeared[0])["camera"]["p2p_id"], "WATCH1");

    const auto set =
        scantest::RunScan(lab, {"set", "WATCH1", "--port", "8081", "--wait", "0.5", "--timeout", "5"});
    EXPECT_EQ(set.status, 0) << set.output;
    const auto changed = lab::Lab::WaitForLine(output, "\"changed\"", 10s);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(nlohmann::json::parse(*changed)["camera"]["port"], 8081);

    lab.Stop(sim.pid);
    const auto gone = lab::Lab::WaitForLines(output, "\"disappeared\"", 2, 10s);
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(lab.Stop(watch), 0) << "SIGTERM ends the watch cleanly";
    EXPECT_EQ(lab::Lab::WaitForLines(output, "\"appeared\"", 3, 0ms).size(), 2u)
        << "each camera appeared once";
}

// SIGTERM in the middle of a long search ends the watch within moments, cleanly, not after the wait.
TEST(ScanWatchLab, ALongIntervalEndsOnSigtermWithoutWaitingItOut) {
    lab::Lab lab;
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    const std::string output = lab.Dir() + "/watch.out";
    const int watch = lab.Spawn("", {TAVLIN_SCAN_PATH, "--watch", "120"}, output);
    std::this_thread::sleep_for(1s);
    // Stop sends SIGTERM and gives 2 s before SIGKILL: a watch still waiting would be killed.
    EXPECT_EQ(lab.Stop(watch), 0) << "the watch had to be killed";
}

// An ONVIF camera that starts after the watch (its Hello) appears once; stopped (its Bye), it
// disappears at the end of the search it said Bye in, although it answered that search's Probe.
TEST(ScanWatchLab, AnOnvifCameraThatSaysHelloAppearsAndOneThatSaysByeDisappears) {
    lab::Lab lab;
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    const std::string output = lab.Dir() + "/watch.out";
    const int watch = lab.Spawn("", {TAVLIN_SCAN_PATH, "--watch", "5", "--protocol", "onvif"}, output);
    std::this_thread::sleep_for(1s);
    const auto sim = lab.StartCamsim("cams", {"--onvif-max-delay", "100", "--camera",
                                              "proto=onvif,ip=10.0.0.2,name=Later,"
                                              "uuid=0b5e0000-0000-4000-8000-000000000002"});

    const auto appeared = lab::Lab::WaitForLine(output, "\"appeared\"", 10s);
    ASSERT_TRUE(appeared.has_value());
    const auto camera = nlohmann::json::parse(*appeared)["camera"];
    EXPECT_EQ(camera["endpoint"], "urn:uuid:0b5e0000-0000-4000-8000-000000000002");
    EXPECT_EQ(camera["ip"], "10.0.0.2");

    // The next search has begun with the line: the camera answers its Probe, then says Bye.
    std::this_thread::sleep_for(1500ms);
    lab.Stop(sim.pid);
    const auto gone = lab::Lab::WaitForLine(output, "\"disappeared\"", 6s);
    ASSERT_TRUE(gone.has_value()) << "not gone in the search that heard its Bye";
    EXPECT_EQ(nlohmann::json::parse(*gone)["camera"]["endpoint"], camera["endpoint"]);
    lab.Stop(watch); // within a 5 s wait the watch may not end before SIGKILL
    EXPECT_EQ(lab::Lab::WaitForLines(output, "\"appeared\"", 2, 0ms).size(), 1u);
    EXPECT_EQ(lab::Lab::WaitForLines(output, "\"disappeared\"", 2, 0ms).size(), 1u);
}

} // namespace
