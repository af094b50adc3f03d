// The platform services under the searchers, on a private network: the interface address table,
// the socket facts the receivers rely on, and the ARP flush.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/host/Shell.h"
#include "platform/net/InetAddr.h"
#include "platform/net/IpAddrTable.h"
#include "platform/net/UdpSocket.h"
#include "tests/support/AsNobody.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;

struct RowText {
    std::string addr;
    std::string ifname;
    std::string mask;
    std::string bcast;
    int type;
    bool operator==(const RowText&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RowText& r) {
    return os << r.addr << " " << r.ifname << " " << r.mask << " " << r.bcast << " type " << r.type;
}

std::vector<RowText> ReadTable() {
    net::IpAddrTable table;
    EXPECT_TRUE(net::GetIpAddrTable(table));
    EXPECT_EQ(table.dwNumEntries, table.table.size());
    std::vector<RowText> rows;
    for (const auto& row : table.table) {
        char name[IF_NAMESIZE] = {};
        if_indextoname(row.dwIndex, name);
        EXPECT_EQ(row.dwReasmSize, 65535u);
        rows.push_back({net::InetNtoa(row.dwAddr), name, net::InetNtoa(row.dwMask),
                        net::InetNtoa(row.dwBCastAddr), row.wType});
    }
    return rows;
}

// Rows in the kernel's order, one per address of an interface that is up, loopback included; a
// labelled address belongs to its device; addresses of a down interface are left out.
TEST(LabPlatform, InterfaceAddressTable) {
    lab::Lab lab;
    lab.AddHost("cam-a");
    const std::string pc = lab.Link("cam-a", "10.1.0.1/24", "10.1.0.2/24");
    lab.AddAddress("", pc, "10.1.0.9/24");
    lab.AddAddress("", pc, "192.168.5.1/24");
    ASSERT_EQ(lab.Run("", {"ip", "addr", "add", "10.60.0.1/16", "brd", "+", "dev", pc, "label", pc + ":x"}),
              0);
    // An interface that is down: one end of a veth pair kept in the pc.
    ASSERT_EQ(lab.Run("", {"ip", "link", "add", "tvl-down", "type", "veth", "peer", "name", "tvl-down-peer"}),
              0);
    ASSERT_EQ(lab.Run("", {"ip", "addr", "add", "10.50.0.1/24", "dev", "tvl-down"}), 0);

    // The kernel's order: interfaces by index, and on one interface its primary addresses (in the
    // order added) before its secondary ones.
    const std::vector<RowText> expected = {
        {"127.0.0.1", "lo", "255.0.0.0", "127.255.255.255", 1},
        {"10.1.0.1", pc, "255.255.255.0", "10.1.0.255", 1},
        {"192.168.5.1", pc, "255.255.255.0", "192.168.5.255", 1},
        {"10.60.0.1", pc, "255.255.0.0", "10.60.255.255", 1}, // labelled, yet on its device
        {"10.1.0.9", pc, "255.255.255.0", "10.1.0.255", 0},   // second address of its subnet
    };
    EXPECT_EQ(ReadTable(), expected);

    // Once up, the address of the former down interface is a row too.
    ASSERT_EQ(lab.Run("", {"ip", "link", "set", "tvl-down", "up"}), 0);
    const auto rows = ReadTable();
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows.back().addr, "10.50.0.1");
}

// Where a datagram sent on loopback reaches rx.
net::Endpoint LoopbackTo(const net::UdpSocket& rx) {
    return {net::InetAddr("127.0.0.1"), rx.LocalPort()};
}

struct Received {
    net::ReceiveResult result;
    std::size_t length;
    net::Arrival arrival;
};

Received ReceiveOne(net::UdpSocket& rx, std::span<std::uint8_t> buffer) {
    Received r{};
    r.result = rx.Receive(buffer, r.length, r.arrival);
    return r;
}

// What the receivers rely on: a datagram longer than the buffer is truncated, a 0-byte datagram is
// a datagram with packet info, and ShutdownRead wakes a blocked receive, which says so.
TEST(LabPlatform, SocketReceiveFacts) {
    lab::Lab lab;
    net::UdpSocket rx;
    ASSERT_TRUE(rx.Open());
    ASSERT_TRUE(rx.EnablePacketInfo());
    ASSERT_EQ(rx.Bind({net::InetAddr("127.0.0.1"), 0}), net::BindResult::Bound);
    net::UdpSocket tx;
    ASSERT_TRUE(tx.Open());
    const net::Endpoint to = LoopbackTo(rx);

    std::vector<std::uint8_t> big(1401, 0x41);
    std::uint8_t buffer[1400];
    ASSERT_EQ(tx.SendTo(big, to), 1401);
    EXPECT_EQ(ReceiveOne(rx, buffer).result, net::ReceiveResult::Truncated);
    ASSERT_EQ(tx.SendTo(std::span(big).first(1400), to), 1400);
    Received r = ReceiveOne(rx, buffer);
    EXPECT_EQ(r.result, net::ReceiveResult::Datagram);
    EXPECT_EQ(r.length, 1400u);
    EXPECT_TRUE(r.arrival.hasPacketInfo);
    EXPECT_EQ(r.arrival.destination, net::InetAddr("127.0.0.1"));
    EXPECT_EQ(r.arrival.ifindex, if_nametoindex("lo"));
    EXPECT_EQ(r.arrival.from.address, net::InetAddr("127.0.0.1"));
    EXPECT_EQ(r.arrival.from.port, tx.LocalPort());
    ASSERT_EQ(tx.SendTo({}, to), 0);
    r = ReceiveOne(rx, buffer);
    EXPECT_EQ(r.result, net::ReceiveResult::Datagram);
    EXPECT_EQ(r.length, 0u);
    EXPECT_TRUE(r.arrival.hasPacketInfo);

    Received woke{};
    std::thread blocked([&] { woke = ReceiveOne(rx, buffer); });
    std::this_thread::sleep_for(100ms); // let it block
    rx.ShutdownRead();
    blocked.join();
    EXPECT_EQ(woke.result, net::ReceiveResult::Woken);
}

// A batch takes every datagram already queued, in arrival order, each with its own arrival; a
// datagram longer than a buffer is marked, an empty one is a datagram, each buffer reads as zero past
// its datagram also after a longer one, and ShutdownRead wakes a blocked batch.
TEST(LabPlatform, SocketReceivesInBatches) {
    lab::Lab lab;
    net::UdpSocket rx;
    ASSERT_TRUE(rx.Open());
    ASSERT_TRUE(rx.EnablePacketInfo());
    ASSERT_EQ(rx.Bind({net::InetAddr("127.0.0.1"), 0}), net::BindResult::Bound);
    net::UdpSocket tx;
    ASSERT_TRUE(tx.Open());
    const net::Endpoint to = LoopbackTo(rx);
    net::DatagramBatch batch(4, 16);

    const std::vector<std::uint8_t> lengths = {16, 17, 0, 5, 9};
    for (std::uint8_t len : lengths)
        ASSERT_EQ(tx.SendTo(std::vector<std::uint8_t>(len, len), to), len);
    ASSERT_EQ(rx.Receive(batch), net::ReceiveResult::Datagram);
    ASSERT_EQ(batch.Size(), 4u);
    const std::vector<std::size_t> kept = {16, 16, 0, 5};
    const std::vector<bool> truncated = {false, true, false, false};
    for (std::size_t i = 0; i < batch.Size(); ++i) {
        EXPECT_EQ(batch[i].bytes.size(), kept[i]) << i;
        EXPECT_EQ(batch[i].truncated, truncated[i]) << i;
        EXPECT_TRUE(batch[i].arrival.hasPacketInfo) << i;
        EXPECT_EQ(batch[i].arrival.from.port, tx.LocalPort()) << i;
        for (std::uint8_t b : batch[i].bytes)
            EXPECT_EQ(b, lengths[i]) << i;
    }
    // The fifth lands in the first buffer, which held 16 bytes before.
    ASSERT_EQ(rx.Receive(batch), net::ReceiveResult::Datagram);
    ASSERT_EQ(batch.Size(), 1u);
    ASSERT_EQ(batch[0].bytes.size(), 9u);
    const std::uint8_t* whole = batch[0].bytes.data();
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(whole[i], i < 9 ? 9 : 0) << i;

    net::ReceiveResult woke = net::ReceiveResult::Datagram;
    std::thread blocked([&] { woke = rx.Receive(batch); });
    std::this_thread::sleep_for(100ms); // let it block
    rx.ShutdownRead();
    blocked.join();
    EXPECT_EQ(woke, net::ReceiveResult::Woken);
    EXPECT_EQ(batch.Size(), 0u);
}

int RmemMax() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    int bytes = 0;
    in >> bytes;
    return bytes;
}

// A receive buffer sized in datagrams holds that many full DH replies (324 bytes) that nobody has
// read yet, although Linux charges each datagram far more than its payload. A normal user gets at
// most net.core.rmem_max (the kernel doubles it); within that, what was asked for.
TEST(LabPlatform, ReceiveBufferHoldsItsSizeInDatagrams) {
    lab::Lab lab;
    const int userLimit = RmemMax() * 2 / 2048;
    for (int asked : {25, 400, 4096}) {
        net::UdpSocket rx;
        ASSERT_TRUE(rx.Open());
        ASSERT_TRUE(rx.SetReceiveBufferDatagrams(asked));
        const int datagrams = rx.ReceiveBufferDatagrams();
        EXPECT_GE(datagrams, std::min(asked, userLimit)) << asked;
        ASSERT_EQ(rx.Bind({net::InetAddr("127.0.0.1"), 0}), net::BindResult::Bound);
        net::UdpSocket tx;
        ASSERT_TRUE(tx.Open());
        const net::Endpoint to = LoopbackTo(rx);
        std::vector<std::uint8_t> reply(324, 0x44);
        for (int i = 0; i < datagrams; ++i) {
            reply[4] = static_cast<std::uint8_t>(i);
            ASSERT_EQ(tx.SendTo(reply, to), 324);
        }
        std::uint8_t buffer[1400];
        for (int i = 0; i < datagrams; ++i) {
            ASSERT_EQ(::recv(rx.Fd(), buffer, sizeof buffer, MSG_DONTWAIT), 324)
                << "reply " << i << " was lost";
            EXPECT_EQ(buffer[4], static_cast<std::uint8_t>(i));
        }
    }
}

// Two sockets may share one port only when both ask for it.
TEST(LabPlatform, BindSaysInUse) {
    lab::Lab lab;
    net::UdpSocket a;
    net::UdpSocket b;
    ASSERT_TRUE(a.Open() && b.Open());
    ASSERT_EQ(a.Bind({0, 0}), net::BindResult::Bound);
    EXPECT_EQ(b.Bind({0, a.LocalPort()}), net::BindResult::InUse);
    net::UdpSocket c;
    net::UdpSocket d;
    ASSERT_TRUE(c.Open() && d.Open() && c.EnableAddressReuse() && d.EnableAddressReuse());
    ASSERT_EQ(c.Bind({0, 0}), net::BindResult::Bound);
    EXPECT_EQ(d.Bind({0, c.LocalPort()}), net::BindResult::Bound);
    // An address that is not the host's cannot be bound at all.
    EXPECT_EQ(b.Bind({net::InetAddr("192.0.2.1"), 0}), net::BindResult::Failed);
}

bool NeighbourTableEmpty(lab::Lab& lab, const std::string& ifname) {
    return lab.Run("", {"sh", "-c", "[ -z \"$(ip -4 neigh show dev " + ifname + ")\" ]"}) == 0;
}

// "arp -d" empties the IPv4 neighbour table of the current namespace; an unprivileged user's flush
// changes nothing and prints nothing.
TEST(LabPlatform, ArpFlush) {
    if (!testenv::NobodyMapped())
        GTEST_SKIP() << testenv::kNobodyUnavailable;
    lab::Lab lab;
    lab.AddHost("cam-a");
    const std::string pc = lab.Link("cam-a", "10.1.0.1/24", "10.1.0.2/24");
    const auto addNeighbours = [&] {
        ASSERT_EQ(lab.Run("", {"ip", "neigh", "replace", "10.1.0.2", "lladdr", "02:00:00:00:00:02", "dev", pc,
                               "nud", "reachable"}),
                  0);
        ASSERT_EQ(lab.Run("", {"ip", "neigh", "replace", "10.1.0.3", "lladdr", "02:00:00:00:00:03", "dev", pc,
                               "nud", "stale"}),
                  0);
        ASSERT_FALSE(NeighbourTableEmpty(lab, pc));
    };

    addNeighbours();
    const std::string out = lab.Dir() + "/arp.out";
    const int pid = lab.Spawn(
        "",
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TAVLIN_SEARCHER_USER_HELPER, "arp"},
        out);
    ASSERT_EQ(lab.WaitExit(pid, 10s), std::optional<int>(0));
    const auto lines = lab::Lab::ReadLines(out);
    ASSERT_EQ(lines.size(), 1u); // nothing but the helper's own line: no message from the command
    EXPECT_NE(lines[0], "status=0");
    EXPECT_FALSE(NeighbourTableEmpty(lab, pc));

    EXPECT_EQ(host::RunCommand("arp -d"), 0);
    EXPECT_TRUE(NeighbourTableEmpty(lab, pc));
}

} // namespace
