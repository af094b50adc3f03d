#include "scan/OnvifSetCommand.h"

#include <bit>
#include <chrono>
#include <ostream>

#include <arpa/inet.h>

#include "onvif/OnvifSetter.h"
#include "platform/host/ShownText.h"
#include "scan/ArgumentCheck.h"
#include "scan/ExitStatus.h"
#include "scan/OnvifLogin.h"

namespace scan {
namespace {

constexpr std::chrono::milliseconds kVerifyRound{1000};

} // namespace

int RunOnvifSet(const SetOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto camera = onvif::ParseCameraAddress(options.camera);
    if (!camera) {
        err << "tavlin-scan: set: with --protocol onvif, CAMERA is the camera's address (a.b.c.d or "
               "a.b.c.d:PORT), not \""
            << host::ShownText(options.camera) << "\"\n";
        return kExitUsage;
    }
    if (options.user) {
        err << "tavlin-scan: --user: ONVIF cameras keep their users; the login is --username with "
               "--password-file\n";
        return kExitUsage;
    }
    if (options.dhcp && *options.dhcp == "on" && (options.ip || options.mask)) {
        err << "tavlin-scan: --dhcp on: the camera takes its address from DHCP, so --ip and --mask do not go "
               "with it\n";
        return kExitUsage;
    }
    if (!options.ip && !options.mask && !options.gateway && !options.dns && !options.port && !options.dhcp) {
        err << "tavlin-scan: set: nothing to change (give --ip, --mask, --gateway, --dns, --port or "
               "--dhcp)\n";
        return kExitUsage;
    }
    std::optional<onvif::Credentials> login;
    if (!ReadOnvifLogin(options.username, options.passwordFile, in, login, err))
        return kExitUsage;

    onvif::OnvifChange change;
    change.address = options.ip;
    if (options.mask)
        change.prefixLength = std::popcount(ntohl(*ParseDottedAddress(*options.mask)));
    if (options.dhcp)
        change.dhcp = *options.dhcp == "on";
    change.gateway = options.gateway;
    change.dns = options.dns;
    change.httpPort = options.port;

    onvif::OnvifSetter setter(*camera, login);
    out << "sending to " << onvif::DeviceServiceAt(camera->address, camera->port).Text() << " (ONVIF)\n";
    out.flush();
    const onvif::OnvifSetResult result = setter.Apply(change);
    for (const onvif::OnvifStep& step : result.steps)
        out << step.call << ": " << host::ShownText(onvif::Describe(step.error)) << "\n";
    if (result.failed) {
        const onvif::CallError& last = result.steps.back().error;
        if (last.kind == onvif::CallFailure::Credentials)
            err << "tavlin-scan: set: " << kLoginRefused << "\n";
        else
            err << "tavlin-scan: set: " << result.steps.back().call
                << " failed: " << host::ShownText(onvif::Describe(last)) << "\n";
        return kExitNotConfirmed;
    }
    if (!result.newUrl) {
        out << "not confirmed: the camera now takes its address from DHCP; find it with a search\n";
        return kExitNotConfirmed;
    }
    out << "verifying at " << result.newUrl->Text() << "\n";
    out.flush();
    const auto timeout = std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
    const std::string difference = setter.Verify(*result.newUrl, change, timeout, kVerifyRound);
    if (!difference.empty()) {
        out << "not confirmed within " << options.timeoutSeconds << " s: " << host::ShownText(difference)
            << "\n";
        return kExitNotConfirmed;
    }
    out << "confirmed: " << result.newUrl->Text() << " shows the new settings\n";
    return kExitOk;
}

} // namespace scan
