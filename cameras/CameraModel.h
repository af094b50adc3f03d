#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "cameras/CameraItem.h"
#include "cameras/OnvifFacts.h"
#include "platform/net/IpAddrTable.h"

// One listed camera: its item and the model label decided when it was listed.
struct CameraRow {
    CameraItem item;
    const char* label; // "AJ", "H", "J" or "ONVIF"
    // What discovery told of an ONVIF camera beyond the record; nullptr for the other protocols.
    std::shared_ptr<const OnvifFacts> onvif;
};

// The cameras found by the searches, without any window: one row per address text, in arrival order.
// Both the window's list and tavlin-scan are views of it.
//
// Threads: Submit runs on any thread (the searchers' receivers). Everything else runs on one owner
// thread (the window's UI thread, or the command line's main thread). Receivers never wait for the
// owner: the lock guards only the hand-over (waiting replies and the addresses already known) and is
// held for a lookup, an insert or a swap, never while rows are built.
//
// Rules: the first reply for an address text wins and later ones are dropped (text compared
// exactly); rows keep the order in which replies were handed over; at most kMaxRows addresses are
// known at a time, and a reply for a new address beyond that is dropped and counted.
class CameraModel {
  public:
    // More than a /16 network holds: a flood of made-up addresses cannot grow the list without bound.
    static constexpr std::size_t kMaxRows = 65536;
    static constexpr int kSlots = 5;

    enum class Handed { Queued, Duplicate, OverCap };

    // What became of the replies handed over, per protocol and slot.
    struct SlotCounts {
        std::uint64_t accepted = 0;   // handed on to become a row
        std::uint64_t duplicates = 0; // address known already
        std::uint64_t overCap = 0;    // new address while kMaxRows were known
    };
    struct Counts {
        std::array<SlotCounts, kSlots> dh;
        std::array<SlotCounts, kSlots> moi;
        std::array<SlotCounts, kSlots> onvif;
        SlotCounts otherSlots; // a slot outside 0..4
        SlotCounts Total() const;
        const std::array<SlotCounts, kSlots>& Of(CameraProtocol protocol) const;
        std::array<SlotCounts, kSlots>& Of(CameraProtocol protocol);
    };

    struct Hooks {
        // Called on the submitting thread, outside the lock, when the first reply starts to wait:
        // one wake-up per batch, the owner takes everything that waits when it runs.
        std::function<void()> wake;
        // Reads the host's interface table for the subnet test; false when it cannot be read. Read
        // once per batch of waiting replies.
        std::function<bool(net::IpAddrTable&)> readTable;
    };

    CameraModel();
    explicit CameraModel(Hooks hooks);
    ~CameraModel();
    CameraModel(const CameraModel&) = delete;
    CameraModel& operator=(const CameraModel&) = delete;

    // Any thread: hands a reply over, unless its address is known (listed or waiting) or the list is full.
    // onvif: what discovery told beyond the record (ONVIF only).
    Handed Submit(const CameraInfo& info, int slot, CameraProtocol protocol,
                  std::shared_ptr<const OnvifFacts> onvif = nullptr);

    // Owner: turns at most maxRows waiting replies into rows, in arrival order, and returns how many
    // rows it added (they are the last ones). Takes the replies waiting now when its current batch
    // is used up.
    std::size_t AddWaiting(std::size_t maxRows = SIZE_MAX);
    // Owner: as AddWaiting, but never waits for the lock. When a receiver holds it just then (on a
    // loaded machine a receiver can be preempted while it holds it), nothing new is taken and busy
    // is set: the owner serves its other work and comes back. added == 0 without busy: nothing waits.
    struct Slice {
        std::size_t added = 0;
        bool busy = false;
    };
    Slice TryAddWaiting(std::size_t maxRows);
    // Owner: replies handed over that are not rows yet.
    bool HasWaiting() const;
    std::size_t WaitingCount() const;
    // Owner: calls fn for each reply handed over that is not a row yet, in arrival order, with the
    // subnet test its row will get. Receivers wait meanwhile: fn must be short.
    void ForEachWaiting(const std::function<void(const CameraInfo& info, int subnetMatch)>& fn) const;

    // Owner: forgets every row and every waiting reply; the addresses may be listed again. Counts stay.
    void Clear();

    // Owner. Items stay at their address until Clear.
    std::size_t RowCount() const { return m_rows.size(); }
    const CameraRow& Row(std::size_t row) const { return m_rows[row]; }
    CameraItem* Item(int row);
    const CameraItem* Item(int row) const;

    // Any thread.
    Counts Counters() const;
    void ResetCounters();
    // Any thread: holds the hand-over lock as a receiver does while it queues a reply (for tests).
    std::unique_lock<std::mutex> HoldHandOverLock() const;

  private:
    struct Waiting {
        CameraInfo info;
        int slot;
        CameraProtocol protocol;
        std::shared_ptr<const OnvifFacts> onvif;
    };
    // Waiting replies are kept in blocks of fixed size, never moved once queued: queueing one under
    // the lock costs the same at the first reply and at the 65,536th (a growing vector copied every
    // waiting reply under the lock as it grew, and the UI thread waited for it).
    static constexpr std::size_t kBlockSize = 128;
    struct Block {
        std::array<Waiting, kBlockSize> items;
        std::size_t size;
    };
    using Blocks = std::vector<std::unique_ptr<Block>>;
    static std::size_t CountOf(const Blocks& blocks);
    Slice Take(std::size_t maxRows, bool waitForLock);
    SlotCounts& CountsOf(int slot, CameraProtocol protocol);

    Hooks m_hooks;
    mutable std::mutex m_lock;
    // Guarded by m_lock.
    Blocks m_waiting;
    std::unordered_set<std::string> m_known; // listed, waiting or in the batch being added
    Counts m_counts;
    // Owner only.
    Blocks m_batch;
    std::size_t m_batchNext = 0; // index over the batch's blocks in order
    std::size_t m_batchSize = 0;
    std::unique_ptr<net::IpAddrTable> m_batchTable; // nullptr: the table could not be read
    std::deque<CameraRow> m_rows;                   // a deque keeps items in place as rows are added
};
