/*
 * Implements set for ONVIF cameras through two entry points that share ChangeFrom (options into an
 * OnvifChange, with checks), Apply (sends the change through OnvifSetter and prints each step) and
 * ReadBack (polls Verify). RunOnvifSet starts from an address the user typed and reads the camera
 * back at the new URL the setter reports. RunOnvifSetFound starts from a discovery result,
 * confirms through discovery by endpoint reference, then reads back the rest within what is left
 * of the same timeout. Usage problems return kExitUsage before anything is sent; a failed call or
 * an unconfirmed change returns kExitNotConfirmed.
 */
#include "scan/OnvifSetCommand.h"

#include <bit>
#include <chrono>
#include <ostream>

#include <arpa/inet.h>

#include "onvif/OnvifSetter.h"
#include "platform/host/ShownText.h"
#include "scan/ArgumentCheck.h"
#include "scan/CameraChange.h"
#include "scan/ExitStatus.h"
#include "scan/OnvifLogin.h"

namespace scan {
namespace {

// Each round of read-back or discovery lasts one second.
constexpr std::chrono::milliseconds kVerifyRound{1000};

std::chrono::milliseconds Timeout(const SetOptions& options) {
    // The seconds are truncated to whole milliseconds: 2.5 gives 2500 ms.
    return std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
}

// The change the options ask of an ONVIF camera; false with a message when they do not go with one.
bool ChangeFrom(const SetOptions& options, onvif::OnvifChange& change, std::ostream& err) {
    if (options.user) {
        err << "tavlin-scan: --user: ONVIF cameras keep their users; the login is --username with "
               "--password-file\n";
        return false;
    }
    // Only "on" conflicts with --ip and --mask; "off" may come with a new static address.
    if (options.dhcp && *options.dhcp == "on" && (options.ip || options.mask)) {
        err << "tavlin-scan: --dhcp on: the camera takes its address from DHCP, so --ip and --mask do not go "
               "with it\n";
        return false;
    }
    if (!options.ip && !options.mask && !options.gateway && !options.dns && !options.port && !options.dhcp) {
        err << "tavlin-scan: set: nothing to change (give --ip, --mask, --gateway, --dns, --port or "
               "--dhcp)\n";
        return false;
    }
    change.address = options.ip;
    if (options.mask)
        change.prefixLength = std::popcount(ntohl(*ParseDottedAddress(*options.mask)));
    if (options.dhcp)
        change.dhcp = *options.dhcp == "on";
    change.gateway = options.gateway;
    change.dns = options.dns;
    change.httpPort = options.port;
    return true;
}

// Sends the change through the camera's device service and prints each call's outcome. False (with
// the message on err) when a call failed.
bool Apply(onvif::OnvifSetter& setter, const onvif::CameraAddress& camera, const onvif::OnvifChange& change,
           onvif::OnvifSetResult& result, std::ostream& out, std::ostream& err) {
    out << "sending to " << onvif::DeviceServiceAt(camera.address, camera.port).Text() << " (ONVIF)\n";
    out.flush();
    result = setter.Apply(change);
    for (const onvif::OnvifStep& step : result.steps)
        out << step.call << ": " << host::ShownText(onvif::Describe(step.error)) << "\n";
    if (!result.failed)
        return true;
    // The last step is taken as the failing call. A credentials failure gets the message shared
    // with info, and any other failure names the call.
    const onvif::CallError& last = result.steps.back().error;
    if (last.kind == onvif::CallFailure::Credentials)
        err << "tavlin-scan: set: " << kLoginRefused << "\n";
    else
        err << "tavlin-scan: set: " << result.steps.back().call
            << " failed: " << host::ShownText(onvif::Describe(last)) << "\n";
    return false;
}

// Reads the camera back at url until it shows the change or timeout passes; the exit status.
int ReadBack(onvif::OnvifSetter& setter, const onvif::DeviceUrl& url, const onvif::OnvifChange& change,
             std::chrono::milliseconds timeout, std::ostream& out) {
    out << "verifying at " << url.Text() << "\n";
    out.flush();
    const std::string difference = setter.Verify(url, change, timeout, kVerifyRound);
    // Verify returns an empty text once the camera shows the change, and otherwise describes what
    // still differs.
    if (!difference.empty()) {
        // The timeout is printed in seconds: 2500 ms prints as 2.5.
        out << "not confirmed within " << static_cast<double>(timeout.count()) / 1000
            << " s: " << host::ShownText(difference) << "\n";
        return kExitNotConfirmed;
    }
    out << "confirmed: " << url.Text() << " shows the new settings\n";
    return kExitOk;
}

} // namespace

int RunOnvifSet(const SetOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto camera = onvif::ParseCameraAddress(options.camera);
    if (!camera) {
        err << "tavlin-scan: set: with --protocol onvif, CAMERA is the camera's address (a.b.c.d or "
               "a.b.c.d:PORT), not \""
            << host::ShownText(options.camera) << "\"\n";
        return kExitUsage;
    }
    onvif::OnvifChange change;
    if (!ChangeFrom(options, change, err))
        return kExitUsage;
    std::optional<onvif::Credentials> login;
    if (!ReadOnvifLogin(options.username, options.passwordFile, in, login, err))
        return kExitUsage;

    onvif::OnvifSetter setter(*camera, login);
    onvif::OnvifSetResult result;
    if (!Apply(setter, *camera, change, result, out, err))
        return kExitNotConfirmed;
    // Without a new URL the camera's next address is unknown, so nothing is read back.
    if (!result.newUrl) {
        out << "not confirmed: the camera now takes its address from DHCP; find it with a search\n";
        return kExitNotConfirmed;
    }
    return ReadBack(setter, *result.newUrl, change, Timeout(options), out);
}

int RunOnvifSetFound(const SetOptions& options, const FoundCamera& camera,
                     const std::optional<onvif::Credentials>& login, Discovery& discovery, std::ostream& out,
                     std::ostream& err) {
    onvif::OnvifChange change;
    if (!ChangeFrom(options, change, err))
        return kExitUsage;
    // The address comes from the discovery answer, and its port is replaced below by the HTTP port
    // the camera advertised.
    const auto address = onvif::ParseCameraAddress(FieldText(camera.item.info.szIp));
    if (!address || !camera.onvif) {
        err << "tavlin-scan: set: the ONVIF camera answered from no usable address\n";
        return kExitNotConfirmed;
    }
    onvif::CameraAddress at = *address;
    at.port = HttpPort(camera.item.info);

    // The deadline is taken before the change is sent, so applying, searching and reading back all
    // share one timeout.
    const auto deadline = std::chrono::steady_clock::now() + Timeout(options);
    onvif::OnvifSetter setter(at, login);
    onvif::OnvifSetResult result;
    if (!Apply(setter, at, change, result, out, err))
        return kExitNotConfirmed;

    // Confirmed once discovery finds the camera (its endpoint reference) answering from the new
    // address with the new HTTP port in its XAddr; under DHCP from any address.
    ExpectedSettings expected;
    expected.endpoint = camera.onvif->endpoint;
    // Without --ip the camera is expected at the address it answered from; without --port, at its
    // current HTTP port.
    expected.ip = change.address.value_or(std::string(FieldText(camera.item.info.szIp)));
    expected.port = static_cast<std::uint16_t>(change.httpPort.value_or(at.port));
    // With DHCP on, the address is not compared, because the camera may come back anywhere.
    expected.checkAddresses = !change.dhcp.value_or(false);
    out << "searching for " << host::ShownText(expected.endpoint) << "\n";
    out.flush();
    const auto seen = SendAndVerify(discovery, camera.item, expected, Timeout(options), kVerifyRound);
    if (!seen) {
        out << "not confirmed: no answer with the new settings within " << options.timeoutSeconds << " s\n";
        return kExitNotConfirmed;
    }
    out << "found at " << host::ShownText(FieldText(seen->item.info.szIp)) << ":" << HttpPort(seen->item.info)
        << "\n";
    // What discovery cannot show (mask, gateway, DNS) is read back from the device service there.
    const auto found = onvif::ParseCameraAddress(FieldText(seen->item.info.szIp));
    if (!found)
        return kExitNotConfirmed;
    // The time left for the read-back is whatever remains of the deadline, and never less than
    // zero.
    const auto left = std::max(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
        std::chrono::milliseconds(0));
    return ReadBack(setter, onvif::DeviceServiceAt(found->address, HttpPort(seen->item.info)), change, left,
                    out);
}

} // namespace scan
