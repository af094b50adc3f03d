/*
 * Checks a network-setting request and sends it to one camera that discovery finds, then waits
 * until the camera answers with the new settings. RunSet checks every address and text argument
 * before anything goes on the network. It then hands ONVIF searches and found ONVIF cameras to the
 * ONVIF path. For DH and MO_I cameras it copies the found camera's record, puts the given values
 * in their place, and passes the edited item to SendAndVerify. The exit status tells a usage
 * error, no interface, an unconfirmed change or success apart.
 */
#include "scan/SetCommand.h"

#include <chrono>
#include <ostream>

#include "config/ApplySettings.h"
#include "platform/host/ShownText.h"
#include "platform/net/InetAddr.h"
#include "scan/ArgumentCheck.h"
#include "scan/CameraChange.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/OnvifLogin.h"
#include "scan/OnvifSetCommand.h"

namespace scan {
namespace {

// The MO_I set-network request carries user and password in 13 bytes each.
constexpr std::size_t kMoiTextWidth = 13;
// The one-second step handed to SendAndVerify, beside the overall timeout that comes from
// options.timeoutSeconds.
constexpr std::chrono::milliseconds kVerifyRound{1000};

// An absent option passes. A given one must parse as a dotted IPv4 address, and with mask set it
// must also be a netmask. The text is echoed through ShownText, and false means a message was
// already written to err.
bool CheckAddress(const char* option, const std::optional<std::string>& text, bool mask, std::ostream& err) {
    if (!text)
        return true;
    const auto address = ParseDottedAddress(*text);
    if (!address) {
        err << "tavlin-scan: " << option << ": \"" << host::ShownText(*text)
            << "\" is not an IPv4 address (a.b.c.d)\n";
        return false;
    }
    if (mask && !IsNetmask(*address)) {
        err << "tavlin-scan: " << option << ": \"" << host::ShownText(*text) << "\" is not a netmask\n";
        return false;
    }
    return true;
}

// size() counts bytes, not characters: with width 13, a 13-byte text passes and a 14-byte one
// fails.
bool CheckText(const char* option, const std::string& text, std::size_t width, std::ostream& err) {
    if (text.size() <= width)
        return true;
    err << "tavlin-scan: " << option << ": longer than the " << width << " bytes the camera takes\n";
    return false;
}

} // namespace

int RunSet(const SetOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    // Every address is checked before the ONVIF branch below, so both paths only ever get
    // well-formed addresses.
    if (!CheckSearchOptions(options.search, err) || !CheckAddress("--ip", options.ip, false, err) ||
        !CheckAddress("--mask", options.mask, true, err) ||
        !CheckAddress("--gateway", options.gateway, false, err) ||
        !CheckAddress("--dns", options.dns, false, err))
        return kExitUsage;
    // An ONVIF search goes wholly to RunOnvifSet, before the nothing-to-change check and the
    // password reading that follow.
    if (options.search.protocol == "onvif")
        return RunOnvifSet(options, in, out, err);
    // A --dhcp value alone counts as a change.
    if (!options.ip && !options.mask && !options.gateway && !options.dns && !options.port && !options.user &&
        !options.passwordFile && !options.dhcp) {
        err << "tavlin-scan: set: nothing to change (give --ip, --mask, --gateway, --dns, --port, --user, "
               "--password-file or --dhcp)\n";
        return kExitUsage;
    }
    // With --username, --password-file is an ONVIF camera's login; else the new password.
    std::optional<onvif::Credentials> login;
    // ReadOnvifLogin fills login from the username and the password file; a failure has already
    // been reported.
    if (options.username && !ReadOnvifLogin(options.username, options.passwordFile, in, login, err))
        return kExitUsage;
    std::optional<std::string> password;
    // Without --username the password file holds the camera's new password, read here before any
    // search.
    if (options.passwordFile && !options.username) {
        std::string text;
        if (!ReadPassword(*options.passwordFile, in, text, err))
            return kExitUsage;
        password = std::move(text);
    }
    // Both the user and the password are held to the size of the user field less one byte.
    const std::size_t fieldWidth = sizeof(CameraInfo::szUser) - 1;
    if ((options.user && !CheckText("--user", *options.user, fieldWidth, err)) ||
        (password && !CheckText("--password-file", *password, fieldWidth, err)))
        return kExitUsage;

    Discovery discovery(DiscoveryFor(options.search));
    if (!StartDiscovery(discovery, options.search, err))
        return kExitNoInterface;
    // waitSeconds becomes milliseconds: 2.5 s gives 2500 ms.
    discovery.Search(std::chrono::milliseconds(static_cast<long long>(options.search.waitSeconds * 1000)));
    // OneCameraNamed writes its own error when no camera or more than one matches.
    const std::optional<FoundCamera> camera = OneCameraNamed(discovery.Cameras(), options.camera, err);
    if (!camera)
        return kExitUsage;
    // A camera that answers as ONVIF takes no new password, so a password file without --username
    // is refused only now, once the protocol is known.
    if (camera->item.eProtocol == CameraProtocol::Onvif) {
        if (password) {
            err << "tavlin-scan: --password-file needs --username (the login of an ONVIF camera)\n";
            return kExitUsage;
        }
        return RunOnvifSetFound(options, *camera, login, discovery, out, err);
    }
    if (options.username) {
        err << "tavlin-scan: --username: the login of ONVIF cameras; " << host::ShownText(options.camera)
            << " is not one\n";
        return kExitUsage;
    }
    // MO_I cameras take no DHCP flag and hold 13 bytes of user and password, a limit checked on
    // top of the field width checked above.
    const bool moi = camera->item.eProtocol == CameraProtocol::Moi;
    if (moi && options.dhcp) {
        err << "tavlin-scan: --dhcp: MO_I cameras take no DHCP setting\n";
        return kExitUsage;
    }
    if (moi && ((options.user && !CheckText("--user", *options.user, kMoiTextWidth, err)) ||
                (password && !CheckText("--password-file", *password, kMoiTextWidth, err))))
        return kExitUsage;

    // The record the network-setting dialog would hand over: the camera's values, with the given
    // ones in their place; the dialog's rewrite then copies its eight fields.
    const CameraInfo& current = camera->item.info;
    // Starts from the camera's current values, so any option not given is sent unchanged.
    CameraInfo record = current;
    if (options.ip)
        SetFieldText(record.szIp, *options.ip);
    if (options.mask)
        SetFieldText(record.szMask, *options.mask);
    if (options.gateway)
        SetFieldText(record.szGateway, *options.gateway);
    if (options.dns)
        SetFieldText(record.szDns, *options.dns);
    if (options.port)
        SetHttpPort(record, static_cast<std::uint16_t>(*options.port));
    if (options.user)
        SetFieldText(record.szUser, *options.user);
    if (password)
        SetFieldText(record.szPassword, *password);
    if (options.dhcp)
        record.bDhcp = *options.dhcp == "on" ? 1 : 0;
    // The sent item keeps the found camera's slot and other item fields; only its info is edited.
    CameraItem changed = camera->item;
    ApplyEditedFields(changed.info, record);

    out << "sending to " << DescribeSettings(camera->item) << " (" << (moi ? "MO_I" : "DH") << ", slot "
        << camera->item.nSlot << " on " << camera->interfaceName << ")\n";
    // Flushed so the line shows before the wait, which can last the whole timeout.
    out.flush();
    const auto timeout = std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
    // SendAndVerify is told whether DHCP was set so ExpectedAfter can build the settings it waits
    // to see; seen is empty when no matching answer came in time.
    const auto seen = SendAndVerify(discovery, changed, ExpectedAfter(changed, options.dhcp.has_value()),
                                    timeout, kVerifyRound);
    if (!seen) {
        out << "not confirmed: no answer with the new settings within " << options.timeoutSeconds << " s\n";
        return kExitNotConfirmed;
    }
    out << "confirmed: " << DescribeSettings(seen->item) << "\n";
    return kExitOk;
}

} // namespace scan
