// camsim in the lab, ONVIF WS-Discovery: a Probe built by the program's codec and sent by a plain test
// socket to the multicast group is answered by unicast with a ProbeMatches (fragmented at the link's
// 1500-byte MTU) that the codec reads; Hello and Bye reach the group.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <variant>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "onvif/WsDiscovery.h"
#include "test_camsim_fixture.h"

using namespace camsimtest;

namespace {

// The WS-Discovery multicast group. Probes are sent to it, and Hello and Bye are heard on it.
constexpr const char* kGroup = "239.255.255.250";

// A reply the codec refuses throws with the reject's name, so the test stops with the reason
// instead of failing in std::get.
onvif::DiscoveryMessage ReadMessage(const Bytes& bytes) {
    const auto parsed = onvif::ParseDiscovery(bytes);
    if (const auto* reject = std::get_if<onvif::DiscoveryReject>(&parsed))
        throw std::runtime_error(std::string("refused: ") + onvif::RejectName(*reject));
    return std::get<onvif::DiscoveryMessage>(parsed);
}

// A UDP socket on port 3702 joined to the group on one interface, as a listener for Hello and Bye.
class GroupListener {
  public:
    // The socket is opened in the initializer and checked in the body. If it is below zero, the
    // chain stops before any setsockopt or bind uses it.
    explicit GroupListener(const std::string& ifname) : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(onvif::kDiscoveryPort);
        // The interface index limits the group membership to the given interface, here the pc's
        // link to the camera host.
        ip_mreqn join{};
        inet_pton(AF_INET, kGroup, &join.imr_multiaddr);
        join.imr_ifindex = static_cast<int>(if_nametoindex(ifname.c_str()));
        // Binding to the zeroed address, not to the group, lets datagrams sent to the group reach
        // this socket once the membership is added. SO_REUSEADDR must come before bind to have any
        // effect on it.
        if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
            setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
            throw std::runtime_error(std::string("group listener: ") + std::strerror(errno));
    }
    ~GroupListener() { close(m_fd); }
    // Copying is deleted so that only one object ever closes the descriptor.
    GroupListener(const GroupListener&) = delete;
    GroupListener& operator=(const GroupListener&) = delete;

    std::optional<Bytes> Receive(std::chrono::milliseconds timeout) const {
        pollfd p{m_fd, POLLIN, 0};
        // poll returns 1 when the socket is readable, 0 on timeout and -1 on error. Both of the
        // last two give nullopt.
        if (poll(&p, 1, static_cast<int>(timeout.count())) != 1)
            return std::nullopt;
        // 65536 bytes hold any UDP datagram, even the 60 KB reassembled hostile reply. The buffer
        // is then cut to what recv returned.
        Bytes bytes(65536);
        const ssize_t n = recv(m_fd, bytes.data(), bytes.size(), 0);
        if (n < 0)
            return std::nullopt;
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
    }

  private:
    int m_fd = -1;
};

} // namespace

TEST_F(CamsimTest, OnvifProbeToTheGroupIsAnsweredByUnicastProbeMatches) {
    // One ONVIF camera and one that speaks only DH, which stays silent.
    Start({"--onvif-max-delay", "200", "--camera",
           "proto=onvif,ip=10.0.0.5,port=8080,name=Front door,hardware=IPC-X1,location=Hall", "--camera",
           "proto=dh,ip=10.0.0.6"});
    const std::string id = onvif::NewMessageId();
    const std::string probe = onvif::BuildProbe(id);
    const auto reply = Ask(Bytes(probe.begin(), probe.end()), onvif::kDiscoveryPort, kGroup);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->from, "10.0.0.5");
    EXPECT_EQ(reply->fromPort, onvif::kDiscoveryPort);
    EXPECT_EQ(reply->to, "10.0.0.1") << "unicast to the Probe's source";
    // 1472 is 1500 minus the 20-byte IP header and the 8-byte UDP header, so anything larger went
    // out in more than one fragment.
    EXPECT_GT(reply->bytes.size(), 1472U) << "more than one frame of a 1500-byte MTU carries";

    const onvif::DiscoveryMessage message = ReadMessage(reply->bytes);
    EXPECT_EQ(message.kind, onvif::DiscoveryMessage::Kind::ProbeMatches);
    // The ProbeMatches refers back to the Probe by that Probe's message id.
    EXPECT_EQ(message.relatesTo, id);
    ASSERT_EQ(message.matches.size(), 1U);
    EXPECT_EQ(message.matches[0].xaddrs,
              (std::vector<std::string>{"http://10.0.0.5:8080/onvif/device_service"}));
    const onvif::ScopeFacts facts = onvif::ReadScopes(message.matches[0].scopes);
    EXPECT_EQ(facts.name, "Front door");
    EXPECT_EQ(facts.hardware, "IPC-X1");
    EXPECT_EQ(facts.location, "Hall");
    EXPECT_FALSE(m_searcher.Receive(kSilence).has_value()) << "one camera speaks ONVIF: one answer";

    const auto lines = Logged("proto=ONVIF");
    ASSERT_EQ(lines.size(), 1U);
    // Only the part up to "hex=" is checked, and its length must equal the Probe's size in bytes.
    EXPECT_NE(lines[0].find(" to=" + std::string(kGroup) + ":3702 if=tvl-eth0 len=" +
                            std::to_string(probe.size()) + " proto=ONVIF cmd=- act=probe:1 hex="),
              std::string::npos)
        << lines[0];
}

// With --onvif-hostile=huge the reply is over 60000 bytes. It still arrives as one datagram, and
// the codec turns it down as "too_large".
TEST_F(CamsimTest, OnvifHostileReplyArrivesWholeAndIsRefused) {
    // 60 KB: some 40 fragments, reassembled by the kernel for this socket.
    Start({"--onvif-max-delay", "0", "--onvif-hostile=huge", "--camera", "proto=onvif,ip=10.0.0.5"});
    const std::string probe = onvif::BuildProbe(onvif::NewMessageId());
    const auto reply = Ask(Bytes(probe.begin(), probe.end()), onvif::kDiscoveryPort, kGroup);
    ASSERT_TRUE(reply.has_value());
    EXPECT_GT(reply->bytes.size(), 60000U);
    const auto parsed = onvif::ParseDiscovery(reply->bytes);
    ASSERT_TRUE(std::holds_alternative<onvif::DiscoveryReject>(parsed));
    EXPECT_STREQ(onvif::RejectName(std::get<onvif::DiscoveryReject>(parsed)), "too_large");
}

TEST_F(CamsimTest, OnvifHelloAtStartAndByeOnSigterm) {
    // The listener joins the group before camsim starts, so the Hello sent at start is not missed.
    const GroupListener listener(m_pcIf);
    Start({"--camera", "proto=onvif,ip=10.0.0.5,uuid=5ca3e000-0000-4000-8000-0000000000aa", "--camera",
           "proto=dh,ip=10.0.0.6"});
    const auto hello = listener.Receive(kWait);
    ASSERT_TRUE(hello.has_value());
    const onvif::DiscoveryMessage helloMessage = ReadMessage(*hello);
    EXPECT_EQ(helloMessage.kind, onvif::DiscoveryMessage::Kind::Hello);
    EXPECT_EQ(helloMessage.matches.at(0).endpoint, "urn:uuid:5ca3e000-0000-4000-8000-0000000000aa");
    // With no port given, the address is built with port 80.
    EXPECT_EQ(helloMessage.matches.at(0).xaddrs,
              (std::vector<std::string>{"http://10.0.0.5:80/onvif/device_service"}));

    // Stopping camsim must give status 0 and make it send a Bye for the same endpoint.
    EXPECT_EQ(m_lab.Stop(m_sim.pid), 0);
    const auto bye = listener.Receive(kWait);
    ASSERT_TRUE(bye.has_value());
    const onvif::DiscoveryMessage byeMessage = ReadMessage(*bye);
    EXPECT_EQ(byeMessage.kind, onvif::DiscoveryMessage::Kind::Bye);
    EXPECT_EQ(byeMessage.matches.at(0).endpoint, "urn:uuid:5ca3e000-0000-4000-8000-0000000000aa");
    // Listening once more for kSilence shows that the DH camera sent neither a Hello nor a Bye.
    EXPECT_FALSE(listener.Receive(kSilence).has_value()) << "one ONVIF camera: one Hello, one Bye";
}
