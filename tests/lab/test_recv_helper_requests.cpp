// The receive helper run directly with requests a local account could send it: every bad one is
// refused with a message (on standard error and, where the answer socket can carry it, a refusal
// frame) and exit status 2, before any packet socket is opened; a sound one is relayed.
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "recvhelper/RelayFrame.h"
#include "tools/lab/Lab.h"

// Used by posix_spawn in Ask so that the helper runs with the test's own environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// The answer socket is duplicated onto this descriptor in the child, and its number is the
// helper's only argument.
constexpr int kHelperFd = 3;
// How long Ask waits for the helper's first frame. If nothing arrives in that time, Outcome::frame
// stays empty.
constexpr int kAnswerWaitMs = 5000;

// Descriptors a test makes for one case; closed with it.
class Fds {
  public:
    // Each descriptor a case kept is closed with it, after the helper has run. A -1 from a failed
    // creation is kept and closed too.
    ~Fds() {
        for (const int fd : m_fds)
            close(fd);
    }
    // Returns fd unchanged so that a creating call can be wrapped inline, as the cases do.
    int Keep(int fd) {
        m_fds.push_back(fd);
        return fd;
    }
    const std::vector<int>& All() const { return m_fds; }

  private:
    std::vector<int> m_fds;
};

// SOCK_CLOEXEC keeps the socket out of the spawned helper. The helper gets a socket only through
// the request's SCM_RIGHTS.
int Udp() {
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// A UDP socket tied to ifname and bound to addr, port 0 (any); -1 on failure.
int BoundUdp(const std::string& ifname, const std::string& addr = "0.0.0.0") {
    const int fd = Udp();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, addr.c_str(), &local.sin_addr);
    // An empty ifname skips the tie to an interface, which the "bound to one address, no
    // interface" case relies on.
    if (!ifname.empty() && setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, ifname.c_str(),
                                      static_cast<socklen_t>(ifname.size())) != 0)
        return -1;
    // Port 0 lets the kernel choose a port, so the socket counts as bound to one.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return -1;
    return fd;
}

// BoundUdp(ifname) connected to a host of the lab's segment; -1 on failure.
int ConnectedUdp(const std::string& ifname) {
    const int fd = BoundUdp(ifname);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(9);
    inet_pton(AF_INET, "192.168.1.30", &peer.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return -1;
    return fd;
}

// Sends bytes with fds beside them, any number of them.
bool SendRaw(int fd, const std::string& bytes, const std::vector<int>& fds) {
    // iovec takes a non-const pointer. sendmsg only reads through it.
    iovec data{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // With no fds the control buffer is left unattached, so the request goes out as a bare message
    // with no ancillary data.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    if (!fds.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    // Success means the whole request left as one message. SOCK_SEQPACKET keeps it one record for
    // the helper.
    return sendmsg(fd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// status stays -1 when the helper did not exit normally, for example when a signal ended it.
struct Outcome {
    int status = -1;
    std::vector<std::uint8_t> frame; // the first frame it sent
    std::string stderrText;
};

class HelperRequestLab : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string lan = m_lab.AddSegment("lan");
        m_if = m_lab.Attach(lan, "", "192.168.1.20/24");
        m_ifindex = if_nametoindex(m_if.c_str());
        // A veth pair stays down until it is set up.
        ASSERT_EQ(
            m_lab.Run("", {"ip", "link", "add", "tvl-down", "type", "veth", "peer", "name", "tvl-down-p"}),
            0);
        // tvl-down is created but never set up. Its index therefore names an existing interface
        // that is down.
        m_downIndex = if_nametoindex("tvl-down");
    }

    // Runs the helper on answerFd (a Unix socket pair is made when answerFd is -1), sends request and
    // fds, reads its first frame and closes our end; its exit status and standard error.
    Outcome Ask(const std::string& request, const std::vector<int>& fds, int answerFd = -1) {
        // When the caller supplies answerFd, pair stays -1. Nothing is then sent or read, and only
        // the exit status and standard error are collected.
        int pair[2] = {-1, -1};
        if (answerFd < 0) {
            EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
            answerFd = pair[1];
        }
        // m_runs gives every run its own standard-error file, so cases in one test do not
        // overwrite each other's text.
        const std::string errFile = m_lab.Dir() + "/helper-" + std::to_string(m_runs++) + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 leaves the copy without close-on-exec, so only descriptor 3 of the pair reaches the
        // helper.
        posix_spawn_file_actions_adddup2(&actions, answerFd, kHelperFd);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args{TAVLIN_RECV_HELPER_PATH, std::to_string(kHelperFd)};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        Outcome outcome;
        if (pair[0] >= 0) {
            // Our copy of the helper's end must go. Otherwise its exit would not hang up pair[0],
            // and poll would wait the full kAnswerWaitMs.
            close(pair[1]);
            EXPECT_TRUE(SendRaw(pair[0], request, fds));
            pollfd p{pair[0], POLLIN, 0};
            if (poll(&p, 1, kAnswerWaitMs) == 1) {
                // A SOCK_SEQPACKET recv returns one record, so only the first frame is read. A
                // hang-up (n of 0) or an error leaves the frame empty.
                outcome.frame.resize(recvhelper::kMaxFrameSize);
                const ssize_t n = recv(pair[0], outcome.frame.data(), outcome.frame.size(), MSG_DONTWAIT);
                outcome.frame.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            }
            // A sound relay ends only when the caller closes its end. This close must come before
            // waitpid, or waitpid would block.
            close(pair[0]);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err(errFile);
        std::stringstream text;
        text << err.rdbuf();
        outcome.stderrText = text.str();
        return outcome;
    }

    lab::Lab m_lab;
    std::string m_if;
    unsigned m_ifindex = 0;
    unsigned m_downIndex = 0;
    int m_runs = 0;
};

TEST_F(HelperRequestLab, ASoundRelayRequestIsAnsweredAndEndsWhenTheCallerCloses) {
    Fds fds;
    const Outcome o = Ask("relay " + std::to_string(m_ifindex) + "\n", {fds.Keep(BoundUdp(m_if))});
    // One entry per socket passed; a ready frame for one socket is expected to read as {true}.
    EXPECT_EQ(recvhelper::ReadReadyFrame(o.frame, 1), std::vector<bool>{true});
    EXPECT_EQ(o.status, 0) << o.stderrText;
}

// Every bad request: refused with a reason naming what is wrong, nothing relayed.
TEST_F(HelperRequestLab, BadRequestsAreRefusedWithAReasonAndStatus2) {
    // request and fds are functions, so each case creates its descriptors inside its own Fds, and
    // they close after its run.
    struct Case {
        const char* name;
        std::function<std::string()> request;
        std::function<std::vector<int>(Fds&)> fds;
        const char* reason;
    };
    const std::string ifindex = std::to_string(m_ifindex);
    const auto one = [this](Fds& f) { return std::vector<int>{f.Keep(BoundUdp(m_if))}; };
    const auto none = [](Fds&) { return std::vector<int>{}; };
    const auto relay = [ifindex] { return "relay " + ifindex + "\n"; };
    const Case cases[] = {
        {"unknown interface", [] { return std::string("relay 9999\n"); }, one, "no interface has index 9999"},
        {"interface down", [this] { return "relay " + std::to_string(m_downIndex) + "\n"; }, one, "is down"},
        {"a pipe, not a socket", relay,
         [](Fds& f) {
             // The write end is kept only so that it gets closed. The read end is what the helper
             // receives.
             int p[2];
             EXPECT_EQ(pipe(p), 0);
             f.Keep(p[1]);
             return std::vector<int>{f.Keep(p[0])};
         },
         "not an IPv4 UDP socket"},
        {"a TCP socket", relay,
         [](Fds& f) { return std::vector<int>{f.Keep(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))}; },
         "not an IPv4 UDP socket"},
        {"an unbound UDP socket", relay, [](Fds& f) { return std::vector<int>{f.Keep(Udp())}; },
         "not bound to a port"},
        {"tied to another interface", relay, [](Fds& f) { return std::vector<int>{f.Keep(BoundUdp("lo"))}; },
         "tied to lo"},
        {"bound to one address, no interface", relay,
         [](Fds& f) { return std::vector<int>{f.Keep(BoundUdp("", "192.168.1.20"))}; },
         "bound to one address"},
        {"a connected UDP socket", relay,
         [this](Fds& f) { return std::vector<int>{f.Keep(ConnectedUdp(m_if))}; }, "is connected"},
        {"fewer sockets than named", [ifindex] { return "relay " + ifindex + " " + ifindex + "\n"; }, one,
         "names 2 sockets, 1 came"},
        {"more descriptors than allowed", [ifindex] { return "relay " + ifindex + "\n"; },
         [this](Fds& f) {
             // Nine descriptors while the request names one socket. The descriptor limit is
             // expected to be reported rather than the count mismatch.
             std::vector<int> many;
             many.reserve(9);
             for (int i = 0; i < 9; ++i)
                 many.push_back(f.Keep(BoundUdp(m_if)));
             return many;
         },
         "too many descriptors"},
        {"more sockets than allowed",
         [ifindex] {
             // Nine socket indices and no descriptors. The socket limit is expected to be reported
             // before the mismatch between 9 named and 0 received.
             std::string r = "relay";
             for (int i = 0; i < 9; ++i)
                 r += " " + ifindex;
             return r + "\n";
         },
         none, "too many sockets"},
        {"malformed", [] { return std::string("relay -1\n"); }, one, "unexpected character"},
        {"oversized", [] { return std::string(2000, '1') + "\n"; }, none, "too long"},
        {"unknown word", [] { return std::string("open 1 8600\n"); }, none, "unknown request"},
        {"probe outside the networks", [ifindex] { return "probe " + ifindex + " 100 10.9.9.9\n"; }, none,
         "not a host address inside the networks"},
        {"probe of the broadcast address", [ifindex] { return "probe " + ifindex + " 100 192.168.1.255\n"; },
         none, "not a host address inside the networks"},
        {"probe of too many addresses",
         [ifindex] {
             std::string r = "probe " + ifindex + " 100";
             for (int i = 1; i <= 65; ++i)
                 r += " 192.168.1." + std::to_string(i);
             return r + "\n";
         },
         none, "too many addresses"},
        {"probe with a descriptor", [ifindex] { return "probe " + ifindex + " 100 192.168.1.30\n"; }, one,
         "takes no descriptors"},
        {"probe of a down interface",
         [this] { return "probe " + std::to_string(m_downIndex) + " 100 10.0.0.1\n"; }, none, "is down"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since every case runs inside this one test.
        SCOPED_TRACE(c.name);
        Fds fds;
        const std::vector<int> passed = c.fds(fds);
        const Outcome o = Ask(c.request(), passed);
        EXPECT_EQ(o.status, 2);
        const auto reason = recvhelper::ReadRefusedFrame(o.frame);
        // ASSERT ends the whole test at the first case that gives no refusal frame, because reason
        // is dereferenced below.
        ASSERT_TRUE(reason.has_value()) << o.stderrText;
        EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
        // The same reason must appear both in the refusal frame and on standard error.
        EXPECT_NE(o.stderrText.find(c.reason), std::string::npos) << o.stderrText;
    }
}

// An answer socket that is not a Unix socket of the right type: a message, status 2, nothing sent.
TEST_F(HelperRequestLab, AnAnswerSocketThatIsNoUnixSocketIsRefused) {
    Fds fds;
    // A connected UDP socket stands where the Unix answer socket should be. Ask makes no pair
    // here, so the empty request is never sent.
    const int udp = fds.Keep(ConnectedUdp(m_if));
    ASSERT_GE(udp, 0);
    const Outcome o = Ask("", {}, udp);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.stderrText.find("not a Unix socket"), std::string::npos) << o.stderrText;
}

} // namespace
