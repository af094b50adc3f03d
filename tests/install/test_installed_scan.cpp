// The tavlin-scan of the Debian package, unpacked with dpkg-deb -x (the install.deb test leaves the
// tree in TAVLIN_UNPACKED_ROOT), finds a simulated camera in the lab: the packaged program runs from
// its files alone, with the libraries its package depends on.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kScanTimeout = 30s;

TEST(InstalledScan, UnpackedPackageFindsACamera) {
    const char* root = std::getenv("TAVLIN_UNPACKED_ROOT");
    ASSERT_NE(root, nullptr) << "TAVLIN_UNPACKED_ROOT names the unpacked package";
    const std::string scan = std::string(root) + "/usr/bin/tavlin-scan";
    ASSERT_TRUE(std::filesystem::exists(scan)) << scan;

    lab::Lab lab;
    const std::string cam = lab.AddHost("cam");
    lab.Link(cam, "10.0.0.1/24", "10.0.0.20/24");
    lab.StartCamsim(cam, {"--camera", "proto=both,ip=10.0.0.20,name=Packaged find,p2p=PKG000001"});

    const std::string out = lab.Dir() + "/scan.out";
    const int pid = lab.Spawn("", {scan, "--json", "--wait", "1"}, out);
    const auto status = lab.WaitExit(pid, kScanTimeout);
    const std::string text = testenv::ReadFile(out);
    ASSERT_TRUE(status.has_value()) << "tavlin-scan did not end: " << text;
    EXPECT_EQ(*status, 0) << text;
    EXPECT_NE(text.find("\"10.0.0.20\""), std::string::npos) << text;
    EXPECT_NE(text.find("Packaged find"), std::string::npos) << text;
    EXPECT_NE(text.find("PKG000001"), std::string::npos) << text;
}

} // namespace
