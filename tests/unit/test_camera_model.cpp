// The camera model on its own: no window, no sockets. Replies are handed over as receivers do and
// the rows taken as the window or the command line takes them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "cameras/CameraModel.h"

namespace {

// Builds a reply record from texts only. The default version with the DH protocol is labelled "H"
// in the first test, so a caller passes another version only to get another label.
CameraInfo Camera(const std::string& ip, const char* mask = "255.255.255.0",
                  const char* version = "67.1.61.0") {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, ip);
    SetFieldText(info.szMask, mask);
    SetFieldText(info.szSysVersion, version);
    return info;
}

std::string Numbered(int i) {
    char ip[16];
    std::snprintf(ip, sizeof ip, "10.%d.%d.%d", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    return ip;
}

// A host with one interface, 10.0.0.1/24, whose table reads are counted. Its hooks point at it: it
// must outlive the model.
struct FakeHost {
    // Incremented on each table read, so tests can count reads per batch.
    int reads = 0;
    // Returned by the table hook. Setting it to false makes the read report failure, although the
    // table is still filled.
    bool readable = true;
    CameraModel::Hooks Hooks(std::function<void()> wake = {}) {
        return {std::move(wake), [this](net::IpAddrTable& table) {
                    ++reads;
                    net::IpAddrRow row{};
                    row.dwAddr = inet_addr("10.0.0.1");
                    row.dwMask = inet_addr("255.255.255.0");
                    table.table = {row};
                    table.dwNumEntries = 1;
                    return readable;
                }};
    }
};

// Reads the address text of a listed row the way a column would.
std::string IpOf(const CameraModel& model, std::size_t row) {
    return std::string(FieldText(model.Row(row).item.info.szIp));
}

} // namespace

TEST(CameraModel, FirstReplyWinsInArrivalOrder) {
    FakeHost host;
    CameraModel model(host.Hooks());
    using H = CameraModel::Handed;
    EXPECT_EQ(model.Submit(Camera("10.0.0.5"), 2, CameraProtocol::Dh), H::Queued);
    // Same address, different mask and version: refused while the first reply still waits, so the
    // row keeps the first reply's /24 mask.
    EXPECT_EQ(model.Submit(Camera("10.0.0.5", "255.0.0.0", "1.0.0.0"), 3, CameraProtocol::Moi), H::Duplicate)
        << "waiting already";
    EXPECT_EQ(model.Submit(Camera("10.0.9.9", "255.255.255.0", "67.1.60.0"), 0, CameraProtocol::Dh),
              H::Queued);
    EXPECT_EQ(model.Submit(Camera("10.0.0.7"), 1, CameraProtocol::Moi), H::Queued);
    EXPECT_EQ(model.WaitingCount(), 3u);
    EXPECT_EQ(model.RowCount(), 0u) << "rows appear only when the owner takes them";

    // With no limit, one call takes all three waiting replies, in the order they were submitted.
    EXPECT_EQ(model.AddWaiting(), 3u);
    ASSERT_EQ(model.RowCount(), 3u);
    EXPECT_EQ(IpOf(model, 0), "10.0.0.5");
    EXPECT_EQ(IpOf(model, 1), "10.0.9.9");
    EXPECT_EQ(IpOf(model, 2), "10.0.0.7");
    const CameraRow& first = model.Row(0);
    EXPECT_EQ(first.item.nSlot, 2);
    EXPECT_EQ(first.item.eProtocol, CameraProtocol::Dh);
    EXPECT_EQ(first.item.bSubnetMatch, 1);
    EXPECT_EQ(FieldText(first.item.info.szMask), "255.255.255.0") << "the first reply's record";
    EXPECT_STREQ(first.label, "H");
    EXPECT_STREQ(model.Row(1).label, "J");
    EXPECT_EQ(model.Row(1).item.bSubnetMatch, 0) << "10.0.9.x is no network of the host";
    // MO_I gets "AJ" even with the version that gives DH "H".
    EXPECT_STREQ(model.Row(2).label, "AJ");

    EXPECT_EQ(model.Submit(Camera("10.0.0.5"), 4, CameraProtocol::Dh), H::Duplicate) << "listed already";
    EXPECT_EQ(model.Submit(Camera("10.0.0.005"), 4, CameraProtocol::Dh), H::Queued)
        << "texts are compared, not addresses";
    EXPECT_EQ(model.AddWaiting(), 1u);

    const CameraModel::Counts counts = model.Counters();
    EXPECT_EQ(counts.dh[2].accepted, 1u);
    EXPECT_EQ(counts.moi[3].duplicates, 1u);
    EXPECT_EQ(counts.dh[4].duplicates, 1u);
    EXPECT_EQ(counts.dh[4].accepted, 1u);
    EXPECT_EQ(counts.Total().accepted, 4u);
    EXPECT_EQ(counts.Total().duplicates, 2u);
    // Only the counters are reset; the rows stay.
    model.ResetCounters();
    EXPECT_EQ(model.Counters().Total().accepted, 0u);
}

TEST(CameraModel, ManyRepliesTakenInOddSlicesKeepArrivalOrderAndCounts) {
    // More replies than one hand-over holds, each followed by a duplicate, taken in slices that end
    // anywhere, with more arriving while a batch is in hand.
    FakeHost host;
    CameraModel model(host.Hooks());
    constexpr std::size_t kFirst = 1000, kMore = 300, kSlice = 37;
    // i/2 never exceeds i, so the second submission always repeats an address already handed over.
    // That gives 1000 duplicates, whether the address is listed or still waiting.
    for (std::size_t i = 0; i < kFirst; ++i) {
        model.Submit(Camera(Numbered(static_cast<int>(i))), 0, CameraProtocol::Dh);
        model.Submit(Camera(Numbered(static_cast<int>(i / 2))), 0, CameraProtocol::Dh);
    }
    // Takes 37 of the 1000 waiting replies. The rest of that batch stays in hand.
    std::size_t taken = model.AddWaiting(kSlice);
    EXPECT_EQ(taken, kSlice);
    for (std::size_t i = kFirst; i < kFirst + kMore; ++i)
        model.Submit(Camera(Numbered(static_cast<int>(i))), 0, CameraProtocol::Dh);
    // WaitingCount covers both the batch in hand and newly queued replies: 1000 + 300 - 37 = 1263.
    EXPECT_EQ(model.WaitingCount(), kFirst + kMore - kSlice);
    // The loop ends when a call adds nothing.
    while (std::size_t n = model.AddWaiting(kSlice)) {
        taken += n;
        ASSERT_EQ(model.WaitingCount(), kFirst + kMore - taken);
    }
    ASSERT_EQ(model.RowCount(), kFirst + kMore);
    std::size_t outOfPlace = 0;
    for (std::size_t row = 0; row < model.RowCount(); ++row)
        outOfPlace += IpOf(model, row) != Numbered(static_cast<int>(row)) ? 1 : 0;
    EXPECT_EQ(outOfPlace, 0u);
    EXPECT_EQ(model.Counters().Total().duplicates, kFirst);
}

TEST(CameraModel, TheOwnerCanTakeRowsWithoutWaitingForTheLock) {
    FakeHost host;
    CameraModel model(host.Hooks());
    for (int i = 0; i < 3; ++i)
        model.Submit(Camera(Numbered(i)), 0, CameraProtocol::Dh);
    // Adds 2 of the 3 waiting replies. The third stays in the batch in hand, which the next call
    // uses without the lock.
    const CameraModel::Slice first = model.TryAddWaiting(2);
    EXPECT_EQ(first.added, 2u);
    EXPECT_FALSE(first.busy);
    {
        // A receiver holds the lock, as while it queues a reply. It lets go by itself after a while,
        // so that an owner that does wait for it fails the test instead of hanging it.
        std::promise<void> held, release;
        std::thread receiver([&] {
            // The returned lock is held until the lambda returns.
            const auto lock = model.HoldHandOverLock();
            held.set_value();
            // Bounded wait: if the owner blocked on the lock, the thread would still let go after
            // 3 seconds.
            release.get_future().wait_for(std::chrono::seconds(3));
        });
        // Makes sure the lock is held before the owner tries.
        held.get_future().wait();
        const CameraModel::Slice inHand = model.TryAddWaiting(5);
        EXPECT_EQ(inHand.added, 1u) << "the batch in hand needs no lock";
        EXPECT_FALSE(inHand.busy);
        // The batch in hand is empty, so a new batch needs the lock, which the receiver holds.
        const CameraModel::Slice busy = model.TryAddWaiting(5);
        EXPECT_EQ(busy.added, 0u);
        EXPECT_TRUE(busy.busy) << "a new batch needs the lock: busy, not waiting";
        // Released before the join; otherwise the join would last the full 3 seconds.
        release.set_value();
        receiver.join();
    }
    model.Submit(Camera(Numbered(3)), 0, CameraProtocol::Dh);
    const CameraModel::Slice later = model.TryAddWaiting(5);
    EXPECT_EQ(later.added, 1u);
    EXPECT_FALSE(later.busy);
    // busy is false here, which tells an empty queue apart from a held lock.
    const CameraModel::Slice none = model.TryAddWaiting(5);
    EXPECT_EQ(none.added, 0u);
    EXPECT_FALSE(none.busy) << "nothing waits";
    ASSERT_EQ(model.RowCount(), 4u);
    EXPECT_EQ(IpOf(model, 3), Numbered(3));
}

TEST(CameraModel, InterfaceTableReadOncePerBatch) {
    FakeHost host;
    CameraModel model(host.Hooks());
    // All 100 are queued before the first take, so they form one batch.
    for (int i = 0; i < 100; ++i)
        model.Submit(Camera(Numbered(i)), 0, CameraProtocol::Dh);
    std::size_t added = 0;
    // 100 in slices of 7 takes 15 calls (14 * 7 + 2), all from that one batch.
    while (std::size_t n = model.AddWaiting(7)) // in slices, as the window adds them
        added += n;
    EXPECT_EQ(added, 100u);
    EXPECT_EQ(host.reads, 1);
    EXPECT_FALSE(model.HasWaiting());

    model.Submit(Camera("10.99.0.1"), 0, CameraProtocol::Dh);
    model.AddWaiting();
    EXPECT_EQ(host.reads, 2) << "a new batch reads the table anew";
    EXPECT_EQ(model.AddWaiting(), 0u);
    EXPECT_EQ(host.reads, 2) << "nothing waiting: no read";

    host.readable = false;
    model.Submit(Camera("10.9.9.9"), 0, CameraProtocol::Dh);
    model.AddWaiting();
    EXPECT_EQ(model.Row(model.RowCount() - 1).item.bSubnetMatch, 1) << "unreadable table: in subnet";
}

TEST(CameraModel, NewAddressesBeyondTheCapAreDroppedAndCounted) {
    FakeHost host;
    CameraModel model(host.Hooks());
    using H = CameraModel::Handed;
    // The cap counts listed rows and waiting replies together.
    constexpr int kCap = static_cast<int>(CameraModel::kMaxRows);
    for (int i = 0; i < kCap / 2; ++i)
        ASSERT_EQ(model.Submit(Camera(Numbered(i)), 1, CameraProtocol::Dh), H::Queued);
    model.AddWaiting(); // half listed, half still waiting: both count against the cap
    for (int i = kCap / 2; i < kCap; ++i)
        ASSERT_EQ(model.Submit(Camera(Numbered(i)), 1, CameraProtocol::Dh), H::Queued);
    // A new address once the cap is reached is refused and counted as overCap in its slot.
    EXPECT_EQ(model.Submit(Camera(Numbered(kCap)), 1, CameraProtocol::Dh), H::OverCap);
    // Odd address text is refused under MO_I slot 3 just the same.
    EXPECT_EQ(model.Submit(Camera("192.168.7.9\t@x.i"), 3, CameraProtocol::Moi), H::OverCap);
    // The duplicate check applies even at the cap, so the counts below show 1 duplicate in dh[1].
    EXPECT_EQ(model.Submit(Camera(Numbered(0)), 1, CameraProtocol::Dh), H::Duplicate)
        << "a known address is a duplicate";
    // Drains all waiting replies until a call adds none.
    while (model.AddWaiting() != 0) {
    }
    EXPECT_EQ(model.RowCount(), CameraModel::kMaxRows);
    EXPECT_EQ(model.Submit(Camera(Numbered(kCap + 1)), 1, CameraProtocol::Dh), H::OverCap);
    const CameraModel::Counts counts = model.Counters();
    EXPECT_EQ(counts.dh[1].overCap, 2u);
    EXPECT_EQ(counts.moi[3].overCap, 1u);
    EXPECT_EQ(counts.dh[1].duplicates, 1u);

    model.Clear();
    EXPECT_EQ(model.Submit(Camera(Numbered(kCap)), 1, CameraProtocol::Dh), H::Queued)
        << "a clear makes room again";
}

TEST(CameraModel, ClearForgetsRowsWaitingRepliesAndTheBatchInHand) {
    int wakes = 0;
    FakeHost host;
    // Counts calls of the wake callback passed to the hooks.
    CameraModel model(host.Hooks([&] { ++wakes; }));
    for (int i = 0; i < 10; ++i)
        model.Submit(Camera(Numbered(i)), 0, CameraProtocol::Dh);
    // Ten submissions before any take cause one wake. The submission after a take causes the
    // second.
    EXPECT_EQ(wakes, 1) << "one wake-up for the batch";
    EXPECT_EQ(model.AddWaiting(3), 3u);
    model.Submit(Camera("10.8.0.1"), 0, CameraProtocol::Dh);
    EXPECT_EQ(wakes, 2);
    // 10 - 3 = 7 remain in the batch in hand, plus the new reply.
    EXPECT_EQ(model.WaitingCount(), 8u) << "7 of the batch in hand and 1 waiting";
    model.Clear();
    EXPECT_EQ(model.RowCount(), 0u);
    EXPECT_EQ(model.WaitingCount(), 0u);
    EXPECT_EQ(model.AddWaiting(), 0u) << "nothing handed over before the clear comes back";
    EXPECT_EQ(model.Submit(Camera(Numbered(0)), 0, CameraProtocol::Dh), CameraModel::Handed::Queued);
    EXPECT_EQ(model.AddWaiting(), 1u);
}

TEST(CameraModel, ItemsStayInPlaceAsRowsAreAdded) {
    FakeHost host;
    CameraModel model(host.Hooks());
    model.Submit(Camera("10.0.0.5"), 0, CameraProtocol::Dh);
    model.AddWaiting();
    // Pointer to the first item, compared again after 4999 more rows are added.
    const CameraItem* first = model.Item(0);
    for (int i = 1; i < 5000; ++i)
        model.Submit(Camera(Numbered(i)), 0, CameraProtocol::Dh);
    model.AddWaiting();
    EXPECT_EQ(model.Item(0), first);
    // Indexes outside 0..RowCount-1 give nullptr; RowCount is 5000 here.
    EXPECT_EQ(model.Item(-1), nullptr);
    EXPECT_EQ(model.Item(5000), nullptr);
}

TEST(CameraModel, ReceiversOnManyThreadsGiveOneRowPerAddressInTheirOrder) {
    FakeHost host;
    CameraModel model(host.Hooks());
    // 4 threads * 3 repeats * 3000 addresses = 36000 submissions for 3000 distinct addresses.
    constexpr int kThreads = 4, kRepeats = 3, kAddresses = 3000;
    // Each receiver decrements this when done, so the owner loop below knows when to stop.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> receivers;
    receivers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        receivers.emplace_back([&, t] {
            // Every thread brings every address several times, in rising order.
            for (int r = 0; r < kRepeats; ++r)
                for (int i = 0; i < kAddresses; ++i)
                    model.Submit(Camera(Numbered(i)), t, CameraProtocol::Dh);
            --running;
        });
    // The owner takes rows in slices while the receivers run.
    while (running > 0 || model.HasWaiting())
        model.AddWaiting(64);
    // Joined only after the owner loop has seen no running thread and nothing waiting.
    for (auto& r : receivers)
        r.join();
    // Takes anything still queued after the joins.
    model.AddWaiting();

    // Exactly one row per distinct address.
    ASSERT_EQ(model.RowCount(), static_cast<std::size_t>(kAddresses));
    std::set<std::string> seen;
    for (std::size_t row = 0; row < model.RowCount(); ++row)
        seen.insert(IpOf(model, row));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kAddresses)) << "no address twice";
    // Each thread submits in rising order, so rows of one slot appear in rising order.
    for (int t = 0; t < kThreads; ++t) {
        std::string last;
        int lastIndex = -1;
        for (std::size_t row = 0; row < model.RowCount(); ++row) {
            if (model.Row(row).item.nSlot != t)
                continue;
            const std::string ip = IpOf(model, row);
            const int index =
                (std::stoi(ip.substr(ip.find('.', 3) + 1)) << 8) + std::stoi(ip.substr(ip.rfind('.') + 1));
            EXPECT_GT(index, lastIndex) << "slot " << t << " after " << last;
            lastIndex = index;
            last = ip;
        }
    }
    // Each of the 36000 submissions is counted as either accepted or duplicate.
    const CameraModel::SlotCounts total = model.Counters().Total();
    EXPECT_EQ(total.accepted, static_cast<std::uint64_t>(kAddresses));
    EXPECT_EQ(total.accepted + total.duplicates,
              static_cast<std::uint64_t>(kThreads * kRepeats * kAddresses));
}
