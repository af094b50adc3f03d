/*
 * Moves cameras that are outside the PC's subnets into the network of the slot that heard them.
 * RunMatch searches once and picks its targets: one named camera, or every outside camera, with
 * ONVIF ones refused. For each target it chooses a host number not taken in the slot's local
 * network and probes it. It then rewrites the camera's record and sends it, waiting for the camera
 * to answer from the new address. HandedOutAddresses carries the addresses given out across
 * targets, so two cameras in one run never get the same one.
 */
#include "scan/MatchCommand.h"

#include <chrono>
#include <ostream>

#include "config/HandedOutAddresses.h"
#include "config/IpMatch.h"
#include "platform/host/ShownText.h"
#include "scan/AddressProbe.h"
#include "scan/CameraChange.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"

namespace scan {
namespace {

constexpr std::chrono::milliseconds kVerifyRound{1000};

std::string Dotted(const LocalNetwork& network, int host) {
    const auto& a = network.address;
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(host);
}

// Truncates to whole milliseconds: 1.5 gives 1500 ms.
std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// An ONVIF camera's settings change over HTTP, and a camera outside the PC's subnets has no route
// from the PC: no broadcast can move it as DH and MO_I cameras are moved.
std::string OnvifMatchRefusal(const CameraItem& item) {
    const std::string ip = host::ShownText(FieldText(item.info.szIp));
    return "tavlin-scan: match: " + ip +
           " is an ONVIF camera outside the PC's subnets: its settings change only over a route to it "
           "(HTTP), which this PC does not have. Give this PC an address in the camera's network (or a "
           "route to it), then use its web page or " +
           host::ShellCommand({"tavlin-scan", "set", ip}) + "; nothing sent";
}

} // namespace

int RunMatch(const MatchOptions& options, std::ostream& out, std::ostream& err) {
    if (!CheckSearchOptions(options.search, err))
        return kExitUsage;
    // Exactly one of CAMERA and --all-outside must be given; both, or neither, is a usage error.
    if (options.allOutside == !options.camera.empty()) {
        err << "tavlin-scan: match: give either CAMERA or --all-outside\n";
        return kExitUsage;
    }
    Discovery discovery(DiscoveryFor(options.search));
    if (!StartDiscovery(discovery, options.search, err))
        return kExitNoInterface;
    discovery.Search(Millis(options.search.waitSeconds));
    std::vector<FoundCamera> targets;
    if (options.allOutside) {
        for (const FoundCamera& camera : discovery.Cameras()) {
            // Cameras already in a subnet are skipped silently; outside ONVIF cameras get the
            // refusal on err without changing the status, and the rest become targets.
            if (camera.item.bSubnetMatch != 0)
                continue;
            if (camera.item.eProtocol == CameraProtocol::Onvif)
                err << OnvifMatchRefusal(camera.item) << "\n";
            else
                targets.push_back(camera);
        }
        // With no targets, the result is still status 0.
        if (targets.empty())
            out << "no camera outside the PC's subnets\n";
    } else {
        const auto camera = OneCameraNamed(discovery.Cameras(), options.camera, err);
        if (!camera)
            return kExitUsage;
        // A named camera that is already in a subnet gets status 0 and nothing is sent.
        if (camera->item.bSubnetMatch != 0) {
            out << DescribeSettings(camera->item) << ": in the PC's subnet already, nothing sent\n";
            return kExitOk;
        }
        if (camera->item.eProtocol == CameraProtocol::Onvif) {
            err << OnvifMatchRefusal(camera->item) << "\n";
            return kExitUsage;
        }
        targets.push_back(*camera);
    }

    const AddressProbe probe(Millis(options.probeSeconds));
    HandedOutAddresses handedOut;
    int status = kExitOk;
    for (const FoundCamera& target : targets) {
        const CameraItem& item = target.item;
        const SearcherEngine* searcher = discovery.Searcher(item.eProtocol);
        // With no searcher for the camera's protocol, the local network comes from
        // LocalNetworkOf(nullptr, 0).
        const LocalNetwork local =
            searcher ? LocalNetworkOfSlot(searcher->m_addrTable.get(), searcher->m_rowIndex, item.nSlot)
                     : LocalNetworkOf(nullptr, 0);
        // The choice the window makes from the last search's rows, plus what this run handed out and
        // what the probe found held.
        discovery.Cameras();
        TakenHostNumbers taken = TakenHostNumbersOf(discovery.Model(), local);
        // Adds the addresses this run already handed out, so a second target never gets the first
        // one's address.
        handedOut.MarkTaken(taken);
        int host = -1;
        // ChooseHostNumber returns a candidate, or a negative number when none is left. A
        // candidate where a device answers is marked taken and the loop tries again; the first
        // silent one ends the loop. If .42 answers and .43 does not, host becomes 43.
        while ((host = ChooseHostNumber(taken, local)) >= 0) {
            const std::string address = Dotted(local, host);
            const AddressProbe::Result checked = probe.Check(address, target.interfaceName);
            const std::string how = std::string(" (") + AddressProbe::MethodName(checked.method) + " on " +
                                    target.interfaceName + ")";
            if (!checked.answers) {
                out << "checked " << address << ": no device answers" << how << "\n";
                break;
            }
            out << "skipped " << address << ": a device answers there" << how << "\n";
            taken.set(static_cast<std::size_t>(host));
        }
        // No free address sets status 1, and the loop still goes on to the other targets.
        if (host < 0) {
            out << DescribeSettings(item) << ": no free address in the network of " << target.interfaceName
                << "\n";
            status = kExitNotConfirmed;
            continue;
        }
        CameraItem changed = item;
        RewriteForIpMatch(changed.info, local, host);
        // Remembered before sending, so later targets avoid this address even when it is never
        // confirmed.
        handedOut.Remember(FieldText(changed.info.szIp));
        out << "matching " << DescribeSettings(item) << " -> "
            << host::ShownText(FieldText(changed.info.szIp)) << " (slot " << item.nSlot << " on "
            << target.interfaceName << ")\n";
        // Flushed so the line appears before the wait, which can last up to timeoutSeconds.
        out.flush();
        // seen holds the camera as found after the change, or is empty when it did not answer as
        // expected in time.
        const auto seen = SendAndVerify(discovery, changed, ExpectedAfter(changed, true),
                                        Millis(options.timeoutSeconds), kVerifyRound);
        if (seen) {
            out << "confirmed: " << DescribeSettings(seen->item) << "\n";
        } else {
            out << "not confirmed: " << host::ShownText(FieldText(item.info.szP2pId))
                << " did not answer from " << host::ShownText(FieldText(changed.info.szIp)) << " within "
                << options.timeoutSeconds << " s\n";
            status = kExitNotConfirmed;
        }
        out.flush();
    }
    // Status 0 only when every target was confirmed or there were none; otherwise 1.
    return status;
}

} // namespace scan
