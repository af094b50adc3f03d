// tavlin-scan --watch end to end: one JSON line per camera that appears, changes or disappears.
#include <chrono>
#include <string>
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

} // namespace
