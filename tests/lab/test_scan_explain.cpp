// tavlin-scan explain end to end: addresses and their slots (and those that get none), interfaces that
// are down, what each slot sent and what became of the replies, and the command for a camera outside.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using scantest::RunScan;

bool HasLine(const std::string& output, const std::vector<std::string>& words) {
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line =
            output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool all = true;
        std::size_t pos = 0;
        for (const std::string& w : words) {
            pos = line.find(w, pos);
            if (pos == std::string::npos) {
                all = false;
                break;
            }
            pos += w.size();
        }
        if (all)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

TEST(ScanExplainLab, ShowsSlotsCountsAndTheCommandForACameraOutside) {
    lab::Lab lab;
    lab.AddHost("cams");
    const std::string pcIf = lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    for (int i = 2; i <= 6; ++i)
        lab.AddAddress("", pcIf, "10.9." + std::to_string(i) + ".1/24"); // six addresses: one gets no slot
    lab.AddHost("spare");
    const std::string downIf = lab.Link("spare", "10.5.0.1/24", "10.5.0.2/24");
    ASSERT_EQ(lab.Run("", {"ip", "link", "set", downIf, "down"}), 0);
    lab.StartCamsim("cams", {"--camera", "proto=dh,ip=172.16.5.5,p2p=FAR1", "--camera",
                             "proto=moi,ip=10.0.0.7,p2p=NEAR2"});

    const auto run = RunScan(lab, {"explain", "--wait", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, {"10.0.0.1", pcIf, "255.255.255.0", "0"})) << run.output;
    EXPECT_TRUE(HasLine(run.output, {"10.9.6.1", pcIf, "255.255.255.0", "none: beyond the fifth address"}))
        << run.output;
    EXPECT_TRUE(HasLine(run.output, {"Interfaces that are down", downIf})) << run.output;
    // Each burst asks twice, so every camera answers twice: one reply accepted, one duplicate.
    EXPECT_TRUE(HasLine(run.output,
                        {"DH", "0", pcIf, "10.0.0.1", "2 x 4 bytes to 255.255.255.255:8600", "1", "1", "0"}))
        << run.output;
    EXPECT_TRUE(HasLine(
        run.output, {"MO_I", "0", pcIf, "10.0.0.1", "2 x 27 bytes to 255.255.255.255:10000", "1", "1", "0"}))
        << run.output;
    EXPECT_TRUE(HasLine(run.output, {"DH", "1", pcIf, "10.9.2.1", "8600", "0", "2", "0"}))
        << "the camera's answers to slot 1 come after slot 0's: both duplicates\n"
        << run.output;
    EXPECT_TRUE(
        HasLine(run.output, {"FAR1 at 172.16.5.5", "(DH, slot 0 on " + pcIf + "): tavlin-scan match FAR1"}))
        << run.output;
    EXPECT_FALSE(HasLine(run.output, {"tavlin-scan match NEAR2"})) << "a camera in the subnet needs no move";
}

} // namespace
