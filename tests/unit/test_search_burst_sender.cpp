// The burst sender: bursts leave on a thread of their own, step by step, and a new burst or a cancel
// ends the old one between two steps. Pauses are gated (no sleeping) and told apart by their length.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "search/BurstSender.h"
#include "tests/support/PauseGate.h"

namespace {

using namespace std::chrono_literals;

// count pause-only steps of ms each.
Burst Pauses(int count, int ms) {
    return Burst(static_cast<std::size_t>(count), BurstStep{nullptr, -1, {}, ms});
}

std::vector<int> Lengths(const PauseGate& gate) {
    std::vector<int> out;
    for (const PauseGate::Entry& e : gate.Entries())
        out.push_back(e.ms);
    return out;
}

// Waits (bounded) until count pauses have begun.
bool WaitForPauses(const PauseGate& gate, std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (gate.Count() < count && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    return gate.Count() >= count;
}

TEST(BurstSender, SendsOnItsOwnThreadAndStartReturnsAtOnce) {
    PauseGate gate(false);
    BurstSender sender;
    sender.Start(Pauses(3, 50));
    // The first pause holds the burst at the closed gate, and Start has returned all the same.
    ASSERT_TRUE(WaitForPauses(gate, 1));
    EXPECT_TRUE(sender.Sending());
    gate.Open();
    sender.Wait();
    EXPECT_FALSE(sender.Sending());
    EXPECT_EQ(Lengths(gate), (std::vector<int>{50, 50, 50}));
    for (const PauseGate::Entry& e : gate.Entries())
        EXPECT_NE(e.thread, std::this_thread::get_id()) << "a pause on the thread that asked for the burst";
    EXPECT_EQ(gate.Stuck(), 0u);
}

// A new burst, a cancel or the sender's end while a burst waits in a pause: not one more step of the
// old burst runs, and nothing waits for the pause to end.
TEST(BurstSender, ANewBurstACancelOrTheEndStopsTheOldBurstBetweenTwoSteps) {
    struct Case {
        const char* name;
        void (*act)(std::unique_ptr<BurstSender>& sender);
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"new burst", [](std::unique_ptr<BurstSender>& s) { s->Start(Pauses(2, 22)); }, {11, 22, 22}},
        {"cancel", [](std::unique_ptr<BurstSender>& s) { s->Cancel(); }, {11}},
        {"destruction", [](std::unique_ptr<BurstSender>& s) { s.reset(); }, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseGate gate(false);
        auto sender = std::make_unique<BurstSender>();
        sender->Start(Pauses(4, 11));
        ASSERT_TRUE(WaitForPauses(gate, 1));
        c.act(sender);
        gate.Open();
        if (sender) {
            sender->Wait();
            EXPECT_FALSE(sender->Sending());
        }
        EXPECT_EQ(Lengths(gate), c.expected);
        EXPECT_EQ(gate.Stuck(), 0u) << "a pause was not told to stop";
    }
}

TEST(BurstSender, RunSendsOnTheCallingThreadUntilStopped) {
    PauseGate gate;
    EXPECT_TRUE(BurstSender::Run(Pauses(2, 7)));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(BurstSender::Run(Pauses(2, 9), stop.get_token()));
    EXPECT_EQ(Lengths(gate), (std::vector<int>{7, 7}));
    for (const PauseGate::Entry& e : gate.Entries())
        EXPECT_EQ(e.thread, std::this_thread::get_id());
}

} // namespace
