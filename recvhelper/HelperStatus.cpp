#include "recvhelper/HelperStatus.h"

#include <sys/capability.h>
#include <unistd.h>

#include "recvhelper/PacketSockets.h"

namespace recvhelper {
namespace {

// True when the file's capabilities hold CAP_NET_RAW both permitted and effective ("+ep"): only
// then does running it raise the capability.
bool FileGrantsNetRaw(const std::string& path) {
    cap_t caps = cap_get_file(path.c_str());
    if (caps == nullptr)
        return false; // no capabilities on the file, or none readable
    cap_flag_value_t permitted = CAP_CLEAR;
    cap_flag_value_t effective = CAP_CLEAR;
    const bool ok = cap_get_flag(caps, CAP_NET_RAW, CAP_PERMITTED, &permitted) == 0 &&
                    cap_get_flag(caps, CAP_NET_RAW, CAP_EFFECTIVE, &effective) == 0;
    cap_free(caps);
    return ok && permitted == CAP_SET && effective == CAP_SET;
}

} // namespace

HelperStatus CheckHelper(const std::string& path) {
    HelperStatus status;
    status.path = path;
    status.found = !path.empty() && access(path.c_str(), X_OK) == 0;
    status.capable = status.found && FileGrantsNetRaw(path);
    status.processHoldsNetRaw = HoldsNetRaw();
    return status;
}

} // namespace recvhelper
