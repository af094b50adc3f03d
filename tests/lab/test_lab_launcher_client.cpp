// A program that lab tests start under the receive helper's launcher:
//   test_lab_launcher_client ASKS
// Asks the launcher for ASKS helpers at once (each the end of a fresh socket pair, no request sent
// after it), then prints "served S refused R": how many ends a helper holds open a moment later, and
// how many the launcher closed unserved. Then closes them all, lets the helpers end, and asks again
// the same way, printing a second line. Exit status 2 when no launcher's socket is there.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "recvhelper/HelperLauncher.h"

namespace {

// A helper waits seconds for its request; a closed end shows at once.
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kHelpersEnd = std::chrono::milliseconds(1500);

void AskRound(int launcher, int asks) {
    std::vector<int> ends;
    for (int i = 0; i < asks; ++i) {
        int pair[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            break;
        recvhelper::AskLauncher(launcher, pair[1]);
        close(pair[1]);
        ends.push_back(pair[0]);
    }
    std::this_thread::sleep_for(kSettle);
    int refused = 0;
    for (const int end : ends) {
        pollfd p{end, POLLIN, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0)
            ++refused;
    }
    std::printf("served %d refused %d\n", static_cast<int>(ends.size()) - refused, refused);
    std::fflush(stdout);
    for (const int end : ends)
        close(end);
    std::this_thread::sleep_for(kHelpersEnd);
}

} // namespace

int main(int argc, char** argv) {
    const int launcher = recvhelper::LauncherSocket();
    if (argc != 2 || launcher < 0)
        return 2;
    const int asks = std::stoi(argv[1]);
    AskRound(launcher, asks);
    AskRound(launcher, asks);
    return 0;
}
