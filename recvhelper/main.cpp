// tavlin-recv-helper: the one small program that may hold CAP_NET_RAW. It opens, for Tavlin, one
// filtered packet socket per requested interface and slot port (or an ARP socket on an interface, for
// address-conflict probes), drops every capability, hands the descriptors over the Unix socket it was
// given and exits. It reads no network data itself.
//
//   tavlin-recv-helper FD IFINDEX:PORT|IFINDEX:arp...
//
// FD: an inherited Unix socket (SOCK_SEQPACKET) to answer on. Exit status 0 when the answer was sent
// (sockets that could not be opened are announced as such), 2 on a bad command line, 1 otherwise.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recvhelper/DescriptorPassing.h"
#include "recvhelper/PacketSocket.h"

namespace {

constexpr int kBadCommandLine = 2;

template <class T> bool ParseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// IFINDEX:PORT, or IFINDEX:arp (port 0).
bool ParseRequest(std::string_view text, unsigned& ifindex, std::uint16_t& port) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !ParseNumber(text.substr(0, colon), ifindex) || ifindex == 0)
        return false;
    const std::string_view what = text.substr(colon + 1);
    if (what == "arp") {
        port = 0;
        return true;
    }
    return ParseNumber(what, port) && port > 0;
}

// Every capability gone, and none to be gained by executing anything.
bool DropPrivileges() {
    cap_t none = cap_init();
    if (none == nullptr)
        return false;
    const bool dropped = cap_set_proc(none) == 0;
    cap_free(none);
    return dropped && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

} // namespace

int main(int argc, char** argv) {
    int answerFd = -1;
    const auto count = static_cast<std::size_t>(argc > 2 ? argc - 2 : 0);
    if (argc < 3 || count > recvhelper::kMaxSockets || !ParseNumber(std::string_view(argv[1]), answerFd)) {
        std::fputs("usage: tavlin-recv-helper FD IFINDEX:PORT|IFINDEX:arp...\n", stderr);
        return kBadCommandLine;
    }
    struct stat st {};
    if (fstat(answerFd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fputs("tavlin-recv-helper: FD is not a socket\n", stderr);
        return kBadCommandLine;
    }
    std::vector<int> opened;
    for (int i = 2; i < argc; ++i) {
        unsigned ifindex = 0;
        std::uint16_t port = 0;
        if (!ParseRequest(argv[i], ifindex, port)) {
            std::fprintf(stderr, "tavlin-recv-helper: not IFINDEX:PORT or IFINDEX:arp: %s\n", argv[i]);
            return kBadCommandLine;
        }
        opened.push_back(port == 0 ? recvhelper::OpenArpSocket(ifindex)
                                   : recvhelper::OpenPacketSocket(ifindex, port));
    }
    if (!DropPrivileges()) {
        std::fputs("tavlin-recv-helper: cannot drop capabilities\n", stderr);
        return 1;
    }
    return recvhelper::SendDescriptors(answerFd, opened) ? 0 : 1;
}
