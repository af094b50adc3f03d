// tavlin-scan info and set against camsim's ONVIF device service over a veth link: the login as a
// UsernameToken digest on the camera's clock or as HTTP Digest, refused calls named, a change read
// back at the camera's new address and port; and onvif-util, an ONVIF client this project did not
// write, reading camsim's device information.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using scantest::RunScan;

// The password camsim is started with and written to every password file.
// SetChangesAddressGatewayDnsAndPortAndReadsThemBack checks that it never appears in tavlin-scan's
// output.
constexpr char kPassword[] = "pw-Onvif-7";
// The exact refusal text tavlin-scan must print when the login fails. The tests expect it for a
// wrong password, for no login given at all, and for both UsernameToken and HTTP Digest cameras.
constexpr char kLoginRefused[] = "the camera refused the login: credentials needed or wrong";

// Each test gets its own lab. Start must run first, because it sets m_pcIf, which later checks use
// through lab.PeerOf(m_pcIf).
class OnvifDeviceLab : public ::testing::Test {
  protected:
    // The ONVIF camera at 10.0.0.7 (its service on port 80) on the pc's 10.0.0.1/24 link.
    lab::Lab::Camsim Start(const std::vector<std::string>& extra = {}) {
        lab.AddHost("cam");
        // m_pcIf is the pc's side of the link. Its peer, the cam's side, goes to camsim as
        // --move-host, and the set tests later read that interface's addresses to see whether the
        // camera really moved.
        m_pcIf = lab.Link("cam", "10.0.0.1/24", "10.0.0.7/24");
        std::vector<std::string> args{"--onvif", "10.0.0.7",    "--onvif-password",
                                      kPassword, "--move-host", lab.PeerOf(m_pcIf)};
        // Test-specific camsim options go after the base ones, so each test adds flags without
        // repeating the address or password.
        args.insert(args.end(), extra.begin(), extra.end());
        return lab.StartCamsim("cam", args);
    }
    std::string PasswordFile(const std::string& password, const std::string& name = "password") {
        std::string path = lab.Dir() + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the password and its
        // newline are flushed and the file is closed before chmod runs.
        std::ofstream(path) << password << "\n";
        // This leaves the file readable and writable only by its owner. The chmod result is not
        // checked.
        chmod(path.c_str(), 0600);
        return path;
    }
    scantest::ScanResult Info(const std::string& camera, const std::string& password,
                              const std::vector<std::string>& extra = {}) {
        // Each call writes its own file, named from the counter. The first Info in a test uses
        // pw-0 and the next uses pw-1, so a wrong password in a later call never overwrites an
        // earlier file.
        std::vector<std::string> args{"info",
                                      camera,
                                      "--username",
                                      "admin",
                                      "--password-file",
                                      PasswordFile(password, "pw-" + std::to_string(m_files++))};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunScan(lab, args);
    }
    // This reads camsim's log as it stands at the time of the call and keeps each line that
    // contains the needle anywhere. A short needle such as "result=ok" therefore matches every
    // call that succeeded.
    static std::vector<std::string> Lines(const lab::Lab::Camsim& sim, const std::string& needle) {
        std::vector<std::string> found;
        for (const std::string& line : lab::Lab::ReadLines(sim.log))
            if (line.find(needle) != std::string::npos)
                found.push_back(line);
        return found;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    lab::Lab lab;
    std::string m_pcIf;
    int m_files = 0;
};

TEST_F(OnvifDeviceLab, InfoWithTheRightLoginShowsEverythingAndNoPasswordCrossesTheWire) {
    const auto sim = Start();
    const auto run = Info("10.0.0.7", kPassword);
    EXPECT_EQ(run.status, 0) << run.output;
    // The gateway check includes the newline and two-space indent, so the address must sit on the
    // line after its heading, not just appear somewhere.
    for (const char* part : {"manufacturer: Tavlin Lab", "model: camsim ONVIF", "IPv4 manual 10.0.0.7/24",
                             "default gateway:\n  10.0.0.1", "manual: 10.0.0.1", "HTTP: enabled, port 80"})
        EXPECT_TRUE(Has(run.output, part)) << part << "\n" << run.output;

    // This is a second run in JSON mode with its own password file. The camera's log now holds
    // both runs' calls.
    const auto json = RunScan(lab, {"info", "10.0.0.7", "--json", "--username", "admin", "--password-file",
                                    PasswordFile(kPassword, "json-pw")});
    ASSERT_EQ(json.status, 0) << json.output;
    const auto object = nlohmann::json::parse(json.output);
    EXPECT_EQ(object["device_information"]["model"], "camsim ONVIF");
    EXPECT_EQ(object["network_interfaces"][0]["manual"][0]["address"], "10.0.0.7");
    EXPECT_EQ(object["network_protocols"][0]["ports"][0], 80);

    // At least 10 accepted token calls are counted over the text and JSON runs together, not per
    // run.
    EXPECT_GE(Lines(sim, "auth=token-accepted result=ok").size(), 10u);
    EXPECT_TRUE(Lines(sim, "plain-password=yes").empty()) << "the password went over the wire undigested";
    EXPECT_TRUE(Lines(sim, "NotAuthorized").empty());
}

TEST_F(OnvifDeviceLab, AWrongOrMissingLoginEndsWithStatusOneAndSaysWhy) {
    const auto sim = Start();
    const auto wrong = Info("10.0.0.7", "not-the-password");
    EXPECT_EQ(wrong.status, 1) << wrong.output;
    EXPECT_TRUE(Has(wrong.output, kLoginRefused)) << wrong.output;
    EXPECT_FALSE(Has(wrong.output, "manufacturer")) << wrong.output;

    // Neither --username nor --password-file is given, yet the same refusal message and status 1
    // are expected.
    const auto none = RunScan(lab, {"info", "10.0.0.7"});
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_TRUE(Has(none.output, kLoginRefused)) << none.output;
    // The wrong-password run above must reach camsim as a token whose digest fails, not as some
    // other kind of refusal.
    EXPECT_FALSE(Lines(sim, "auth=token-wrong-digest result=NotAuthorized").empty());
}

TEST_F(OnvifDeviceLab, ACameraWhoseClockIsAnHourOffTakesTheLogin) {
    // Created is taken from the camera's clock: on the PC's, an hour away, it would be refused.
    const auto sim = Start({"--onvif-clock-offset", "3600"});
    const auto run = Info("10.0.0.7", kPassword);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "model: camsim ONVIF")) << run.output;
    // Only the end of the clock line is matched ("s from this PC)"), so the check holds whatever
    // number of seconds the difference is printed as.
    EXPECT_TRUE(Has(run.output, "s from this PC)")) << run.output;
    // No request may be refused for a stale Created time, which shows the token was stamped on the
    // camera's shifted clock.
    EXPECT_TRUE(Lines(sim, "token-stale-created").empty());
}

TEST_F(OnvifDeviceLab, ADigestOnlyCameraIsAnsweredWithHttpDigest) {
    // With --onvif-digest-only camsim takes only HTTP Digest. The log must then show at least 5
    // successful digest calls and no password sent undigested.
    const auto sim = Start({"--onvif-digest-only"});
    const auto run = Info("10.0.0.7", kPassword);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "model: camsim ONVIF")) << run.output;
    EXPECT_GE(Lines(sim, "auth=digest result=ok").size(), 5u);
    EXPECT_TRUE(Lines(sim, "plain-password=yes").empty());

    const auto wrong = Info("10.0.0.7", "not-the-password");
    EXPECT_EQ(wrong.status, 1) << wrong.output;
    EXPECT_TRUE(Has(wrong.output, kLoginRefused)) << wrong.output;
}

TEST_F(OnvifDeviceLab, ARefusedCallIsNamedAndTheRestStillShown) {
    // Each --onvif-refuse names one call for camsim to refuse, so two flags refuse GetDNS and
    // GetNetworkDefaultGateway.
    Start({"--onvif-refuse", "GetDNS", "--onvif-refuse", "GetNetworkDefaultGateway"});
    const auto run = Info("10.0.0.7", kPassword);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "DNS: not supported")) << run.output;
    EXPECT_TRUE(Has(run.output, "default gateway: not supported")) << run.output;
    EXPECT_TRUE(Has(run.output, "model: camsim ONVIF")) << run.output;
    EXPECT_TRUE(Has(run.output, "HTTP: enabled, port 80")) << run.output;
}

TEST_F(OnvifDeviceLab, SetChangesAddressGatewayDnsAndPortAndReadsThemBack) {
    // --onvif-reboot-needed makes camsim require a reboot after the change, so the output must
    // show SystemReboot right after SetNetworkInterfaces.
    const auto sim = Start({"--onvif-reboot-needed"});
    const auto run = RunScan(lab, {"set",        "10.0.0.7",   "--protocol",      "onvif",
                                   "--username", "admin",      "--password-file", PasswordFile(kPassword),
                                   "--ip",       "10.0.0.70",  "--mask",          "255.255.255.0",
                                   "--gateway",  "10.0.0.254", "--dns",           "10.0.0.53",
                                   "--port",     "8080",       "--timeout",       "10"});
    EXPECT_EQ(run.status, 0) << run.output;
    // The newline in this string checks that the two steps are reported on consecutive lines, in
    // this order.
    EXPECT_TRUE(Has(run.output, "SetNetworkInterfaces: done\nSystemReboot: done")) << run.output;
    EXPECT_TRUE(Has(run.output, "confirmed: http://10.0.0.70:8080/onvif/device_service")) << run.output;
    // The password must not be echoed anywhere in set's output.
    EXPECT_FALSE(Has(run.output, kPassword));

    // The camera is read back at host:port, because the set moved its HTTP service to 8080.
    const auto info = Info("10.0.0.70:8080", kPassword);
    EXPECT_EQ(info.status, 0) << info.output;
    for (const char* part : {"IPv4 manual 10.0.0.70/24", "default gateway:\n  10.0.0.254",
                             "manual: 10.0.0.53", "HTTP: enabled, port 8080"})
        EXPECT_TRUE(Has(info.output, part)) << part << "\n" << info.output;
    EXPECT_EQ(lab.Addresses("cam", lab.PeerOf(m_pcIf)), std::vector<std::string>{"10.0.0.70/24"});
    EXPECT_TRUE(Lines(sim, "plain-password=yes").empty());
}

TEST_F(OnvifDeviceLab, ACameraThatNeedsNoRebootIsNotRebootedAndFoundAtItsNewAddress) {
    const auto sim = Start();
    // No --port is given, so the confirmation below expects the service still on port 80.
    const auto run =
        RunScan(lab, {"set", "10.0.0.7", "--protocol", "onvif", "--username", "admin", "--password-file",
                      PasswordFile(kPassword), "--ip", "10.0.0.71", "--timeout", "10"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "confirmed: http://10.0.0.71:80/onvif/device_service")) << run.output;
    // Without --onvif-reboot-needed, SystemReboot must never be called, and SetNetworkInterfaces
    // must run exactly once.
    EXPECT_TRUE(Lines(sim, "call=SystemReboot").empty());
    EXPECT_EQ(Lines(sim, "call=SetNetworkInterfaces auth=token-accepted result=ok").size(), 1u);
}

TEST_F(OnvifDeviceLab, SetWithAWrongLoginChangesNothingAndEndsWithStatusOne) {
    const auto sim = Start();
    const auto run =
        RunScan(lab, {"set", "10.0.0.7", "--protocol", "onvif", "--username", "admin", "--password-file",
                      PasswordFile("wrong"), "--ip", "10.0.0.70", "--dns", "10.0.0.53"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run.output, kLoginRefused)) << run.output;
    // With the wrong password, the number of successful calls must equal the number of clock
    // reads. Only GetSystemDateAndTime may succeed.
    EXPECT_TRUE(Lines(sim, "result=ok").size() == Lines(sim, "call=GetSystemDateAndTime").size())
        << "only the clock was read";

    // A camera named "SOMEP2P" with --protocol onvif, and no login, is refused with status 2.
    const auto bad = RunScan(lab, {"set", "SOMEP2P", "--protocol", "onvif", "--ip", "10.0.0.70"});
    EXPECT_EQ(bad.status, 2) << bad.output;
}

// The device service's camera also answers WS-Discovery, from the address the service is at.
constexpr char kEndpoint[] = "urn:uuid:5f1c0e2a-0000-4000-8000-000000000007";
// These camsim options make the camera also answer discovery. Its uuid matches kEndpoint, so the
// camera can be named either way.
const std::vector<std::string> kDiscovered{"--onvif-max-delay", "100", "--camera",
                                           "proto=onvif,ip=10.0.0.7,name=LabOnvif,"
                                           "uuid=5f1c0e2a-0000-4000-8000-000000000007"};

// set without --protocol: discovery finds the camera (by its address or its endpoint), the change goes
// to its device service, and discovery finds it again at the new address and HTTP port.
TEST_F(OnvifDeviceLab, SetOnACameraFoundByDiscoveryIsConfirmedWhereItAnswersNext) {
    const auto sim = Start(kDiscovered);
    // There is no --protocol, so the camera named by address is first found by a search of up to 1
    // s, as the "searching for" line below shows.
    const auto run = RunScan(lab, {"set", "10.0.0.7", "--wait", "1", "--username", "admin", "--password-file",
                                   PasswordFile(kPassword), "--ip", "10.0.0.72", "--port", "8081", "--dns",
                                   "10.0.0.53", "--timeout", "10"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, std::string("searching for ") + kEndpoint)) << run.output;
    // The camera is found again by discovery at both the new address and the new port 8081.
    EXPECT_TRUE(Has(run.output, "found at 10.0.0.72:8081")) << run.output;
    EXPECT_TRUE(
        Has(run.output, "confirmed: http://10.0.0.72:8081/onvif/device_service shows the new settings"))
        << run.output;
    EXPECT_EQ(lab.Addresses("cam", lab.PeerOf(m_pcIf)), std::vector<std::string>{"10.0.0.72/24"});
    EXPECT_TRUE(Lines(sim, "plain-password=yes").empty());
}

TEST_F(OnvifDeviceLab, SetOnAFoundCameraThatDoesNotMoveIsNotConfirmed) {
    std::vector<std::string> args = kDiscovered;
    // With --ignore-sets, camsim still answers SetNetworkInterfaces with ok, but nothing moves.
    // The 3 s timeout runs out and the status is 1.
    args.push_back("--ignore-sets");
    const auto sim = Start(args);
    const auto run = RunScan(lab, {"set", kEndpoint, "--wait", "1", "--username", "admin", "--password-file",
                                   PasswordFile(kPassword), "--ip", "10.0.0.74", "--timeout", "3"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "SetNetworkInterfaces: done")) << run.output;
    EXPECT_TRUE(Has(run.output, "not confirmed: no answer with the new settings within 3 s")) << run.output;
    EXPECT_EQ(Lines(sim, "call=SetNetworkInterfaces auth=token-accepted result=ok").size(), 1u);

    // A DH-only option or a login without its user name is refused before anything is sent.
    const auto user = RunScan(lab, {"set", kEndpoint, "--wait", "1", "--user", "bob", "--ip", "10.0.0.74"});
    EXPECT_EQ(user.status, 2) << user.output;
    EXPECT_EQ(Lines(sim, "call=SetNetworkInterfaces").size(), 1u);
}

TEST_F(OnvifDeviceLab, InfoFindsACameraNamedByItsEndpoint) {
    Start(kDiscovered);
    // The extra --wait lets Info search for the endpoint before it reads the camera.
    const auto run = Info(kEndpoint, kPassword, {"--wait", "1"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "camera: http://10.0.0.7:80/onvif/device_service")) << run.output;
    EXPECT_TRUE(Has(run.output, "model: camsim ONVIF")) << run.output;

    // An endpoint that no camera announces ends with status 2 and a message naming what was
    // searched for.
    const auto missing = Info("urn:uuid:00000000-0000-4000-8000-000000000000", kPassword, {"--wait", "1"});
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_TRUE(Has(missing.output, "no camera answered as")) << missing.output;
}

// onvif-util (Debian's onvif-tools) finds cameras by WS-Discovery only, sending to the multicast group
// along the default route; so the pc gets one towards the camera.
TEST_F(OnvifDeviceLab, OnvifUtilFromDebianReadsCamsimsDevice) {
    if (!std::filesystem::exists("/usr/bin/onvif-util"))
        GTEST_SKIP() << "onvif-tools is not installed (scripts/install-deps installs it)";
    // This camera has no uuid given, and only onvif-util talks to it.
    const auto sim = Start({"--camera", "proto=onvif,ip=10.0.0.7,name=LabOnvif"});
    // ASSERT stops the test here if the route cannot be added, since discovery could not reach the
    // camera without it.
    ASSERT_EQ(lab.Run("", {"ip", "route", "add", "default", "dev", m_pcIf}), 0);
    // timeout caps each onvif-util run at 20 s, so a client that never exits cannot hang the test.
    const auto all = scantest::RunProgram(lab, {"/usr/bin/timeout", "20", "/usr/bin/onvif-util", "-a"});
    EXPECT_EQ(all.status, 0) << all.output;
    EXPECT_TRUE(Has(all.output, "10.0.0.7")) << all.output;

    const std::string commands = lab.Dir() + "/commands";
    // onvif-util reads its commands from this file through the redirect below, and "quit" ends its
    // session.
    std::ofstream(commands) << "get network\nquit\n";
    // sh -c is used only for the stdin redirect. exec makes timeout replace the shell, so the
    // status seen is the run's own.
    const auto login =
        scantest::RunProgram(lab, {"/bin/sh", "-c",
                                   "exec /usr/bin/timeout 20 /usr/bin/onvif-util -u admin -p " +
                                       std::string(kPassword) + " 10.0.0.7 < " + commands});
    EXPECT_EQ(login.status, 0) << login.output;
    // It logs in with a UsernameToken and shows the serial number from GetDeviceInformation. (It then
    // asks the media service for profiles, which camsim does not serve.)
    EXPECT_TRUE(Has(login.output, "successfully connected to host")) << login.output;
    EXPECT_TRUE(Has(login.output, "serial: SIMONVIF0001")) << login.output;
    // Proof on camsim's side that onvif-util's token login was accepted for GetDeviceInformation.
    EXPECT_FALSE(Lines(sim, "call=GetDeviceInformation auth=token-accepted result=ok").empty())
        << login.output;
}

} // namespace
