#pragma once

#include <string>

namespace recvhelper {

// Whether the receive helper can relay for this process (and probe for it), and whether it needs to.
struct HelperStatus {
    std::string path;
    bool found = false;              // an executable file is there
    bool capable = false;            // its file capabilities grant CAP_NET_RAW, permitted and effective
    bool processHoldsNetRaw = false; // this process holds CAP_NET_RAW (root): it needs no helper
};

// Looks at the helper at path (its file capabilities through libcap) and at the calling process.
HelperStatus CheckHelper(const std::string& path);

} // namespace recvhelper
