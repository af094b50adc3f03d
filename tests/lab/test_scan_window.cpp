// The window and tavlin-scan on the same lab network list the same cameras with the same texts.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/TavlinDlg.h"
#include "platform/host/CodePage.h"
#include "res/ResourceIds.h"
#include "tests/lab/ScanRun.h"
#include "tests/support/UiTestEnv.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;

// Scans once with the tool's JSON output, then opens a window with a fresh settings folder, and
// for each JSON camera finds the list row by IP rather than by position before comparing every
// column.
TEST(ScanAndWindow, ListTheSameCamerasWithTheSameTexts) {
    lab::Lab lab;
    lab.AddHost("cams");
    lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
    lab.AddHost("far");
    lab.Link("far", "10.1.0.1/24", "10.1.0.2/24");
    lab.StartCamsim("cams",
                    {"--camera", "proto=dh,ip=10.0.0.5,port=80,p2p=DHH0001,name=Front door,sys=67.1.61.0",
                     "--camera", "proto=dh,ip=10.0.0.8,port=65535,p2p=CN0005,name=\xE5\x89\x8D\xE9\x97\xA8",
                     "--camera", "proto=moi,ip=10.0.0.9,p2p=PL0006,name=Kamera \xC5\xBC\xC3\xB3\xC5\x82w",
                     "--camera", "proto=both,ip=10.0.0.10,p2p=BOTH07,sys=1.2.3.4"});
    lab.StartCamsim("far", {"--camera", "proto=dh,ip=172.16.5.5,p2p=FAR0004,name=\\xFFbad", "--camera",
                            "proto=moi,ip=192.168.9.9,p2p=FARMOI,name=Daleko"});

    const auto run = scantest::RunScan(lab, {"--json", "--wait", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json cameras = nlohmann::json::parse(run.output);
    // Four cameras on "cams" plus two on "far" give six, so the proto=both camera must come out as
    // one entry.
    ASSERT_EQ(cameras.size(), 6u) << run.output;

    testenv::TempDir settings;
    CTavlinDlg window(settings.Path());
    ASSERT_TRUE(window.Create());
    ui::ListView list = window.List(res::kIdcCameraList);
    // Waiting for at least six rows, then letting 300 ms more of events run, gives late extra rows
    // time to show up before the exact count is checked.
    ASSERT_TRUE(testenv::WaitUntil([&] { return list.GetItemCount() >= 6; }, 5s)) << list.GetItemCount();
    testenv::ProcessEvents(300);
    ASSERT_EQ(list.GetItemCount(), 6);

    for (const nlohmann::json& camera : cameras) {
        const std::string ip = camera["ip"];
        int row = -1;
        for (int r = 0; r < list.GetItemCount(); ++r)
            if (FieldText(window.Cameras()->Item(r)->info.szIp) == ip)
                row = r;
        // row stays -1 when no row carries this IP.
        ASSERT_GE(row, 0) << ip << " is in the window too";
        const std::string address = camera["subnet_match"]
                                        ? ip + ":" + std::to_string(camera["port"].get<int>())
                                        : "Submask not match";
        EXPECT_EQ(list.GetItemText(row, 0), camera["label"].get<std::string>()) << ip;
        // The window holds names in the local code page, so they are turned into UTF-8 before
        // being compared with the JSON name.
        EXPECT_EQ(host::LocalToUtf8(list.GetItemText(row, 1)), camera["name"].get<std::string>()) << ip;
        EXPECT_EQ(list.GetItemText(row, 2), address) << ip;
        EXPECT_EQ(list.GetItemText(row, 3), camera["p2p_id"].get<std::string>()) << ip;
        // Any protocol other than "dh" is expected as Moi, which covers the proto=both camera as
        // well.
        EXPECT_EQ(window.Cameras()->Item(row)->eProtocol,
                  camera["protocol"] == "dh" ? CameraProtocol::Dh : CameraProtocol::Moi)
            << ip;
        EXPECT_EQ(window.Cameras()->Item(row)->nSlot, camera["slot"].get<int>()) << ip;
    }
}

} // namespace
