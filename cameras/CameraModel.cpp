/*
 * Collects camera replies from any thread and turns them into rows on one owner thread. Submit
 * takes the lock, drops addresses already known, counts each reply per protocol and slot, and
 * appends it to fixed blocks in m_waiting. The first waiting reply calls the wake hook. Take swaps
 * all of m_waiting into the owner's batch in one step, reads the interface table once, and builds
 * rows from the batch outside the lock, maxRows at a time. Addresses stay in m_known until Clear,
 * so a listed address stays a duplicate.
 */
#include "cameras/CameraModel.h"

#include <cstring>
#include <utility>

#include "cameras/CameraRules.h"

// Starts from otherSlots and adds all fifteen per-protocol slot counts (three arrays of five).
CameraModel::SlotCounts CameraModel::Counts::Total() const {
    SlotCounts total = otherSlots;
    for (const auto* slots : {&dh, &moi, &onvif})
        for (const SlotCounts& s : *slots) {
            total.accepted += s.accepted;
            total.duplicates += s.duplicates;
            total.overCap += s.overCap;
        }
    return total;
}

namespace {

// One template serves both Of overloads: auto& becomes a const array for a const Counts. Moi, and
// any value not named here, falls through to moi.
template <typename Counts> auto& SlotsOf(Counts& counts, CameraProtocol protocol) {
    switch (protocol) {
    case CameraProtocol::Dh:
        return counts.dh;
    case CameraProtocol::Onvif:
        return counts.onvif;
    case CameraProtocol::Moi:
        break;
    }
    return counts.moi;
}

} // namespace

const std::array<CameraModel::SlotCounts, CameraModel::kSlots>&
CameraModel::Counts::Of(CameraProtocol protocol) const {
    return SlotsOf(*this, protocol);
}

std::array<CameraModel::SlotCounts, CameraModel::kSlots>& CameraModel::Counts::Of(CameraProtocol protocol) {
    return SlotsOf(*this, protocol);
}

CameraModel::CameraModel() : CameraModel(Hooks{}) {}

CameraModel::CameraModel(Hooks hooks) : m_hooks(std::move(hooks)) {
    // With no readTable given, the host's own table is read through net::GetIpAddrTable.
    if (!m_hooks.readTable)
        m_hooks.readTable = [](net::IpAddrTable& table) { return net::GetIpAddrTable(table); };
    // Buckets for every address the list may know: the set never rehashes under the lock.
    m_known.reserve(kMaxRows);
}

CameraModel::~CameraModel() = default;

// A slot such as -1 or 5 is counted in otherSlots and never indexes the arrays.
CameraModel::SlotCounts& CameraModel::CountsOf(int slot, CameraProtocol protocol) {
    if (slot < 0 || slot >= kSlots)
        return m_counts.otherSlots;
    return m_counts.Of(protocol)[static_cast<std::size_t>(slot)];
}

CameraModel::Handed CameraModel::Submit(const CameraInfo& info, int slot, CameraProtocol protocol,
                                        std::shared_ptr<const OnvifFacts> onvif) {
    // The address text is copied before the lock is taken, so the lock covers only the lookup and
    // insert.
    std::string ip(FieldText(info.szIp));
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        SlotCounts& counts = CountsOf(slot, protocol);
        // The duplicate test comes first, so a known address arriving while the list is full
        // counts as a duplicate, not overCap.
        if (m_known.count(ip) != 0) {
            ++counts.duplicates;
            return Handed::Duplicate;
        }
        // m_known holds listed, waiting and batch addresses alike. Once 65,536 are known, any new
        // address is dropped.
        if (m_known.size() >= kMaxRows) {
            ++counts.overCap;
            return Handed::OverCap;
        }
        ++counts.accepted;
        // The owner takes everything waiting in one swap, so only the reply that finds m_waiting
        // empty wakes it. Later replies just append.
        wake = m_waiting.empty();
        // A new block is opened when none exists or the last is full; the 129th waiting reply
        // opens the second. make_unique_for_overwrite leaves size unset, hence the explicit 0.
        if (wake || m_waiting.back()->size == kBlockSize) {
            m_waiting.push_back(std::make_unique_for_overwrite<Block>());
            m_waiting.back()->size = 0;
        }
        Block& block = *m_waiting.back();
        block.items[block.size++] = {info, slot, protocol, std::move(onvif)};
        m_known.insert(std::move(ip));
    }
    if (wake && m_hooks.wake)
        m_hooks.wake();
    return Handed::Queued;
}

// For example, three blocks with 5 in the last give 2 * 128 + 5 = 261.
std::size_t CameraModel::CountOf(const Blocks& blocks) {
    // Every block but the last is full.
    return blocks.empty() ? 0 : (blocks.size() - 1) * kBlockSize + blocks.back()->size;
}

std::size_t CameraModel::AddWaiting(std::size_t maxRows) {
    return Take(maxRows, true).added;
}

CameraModel::Slice CameraModel::TryAddWaiting(std::size_t maxRows) {
    return Take(maxRows, false);
}

CameraModel::Slice CameraModel::Take(std::size_t maxRows, bool waitForLock) {
    if (m_batchNext >= m_batchSize) {
        // The used batch is freed here without the lock. The swap below then hands m_waiting an
        // empty vector.
        m_batch.clear(); // freed here, outside the lock
        m_batchNext = 0;
        m_batchSize = 0;
        {
            std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
            if (waitForLock)
                lock.lock();
            else if (!lock.try_lock())
                return {0, true};
            m_batch.swap(m_waiting);
        }
        m_batchSize = CountOf(m_batch);
        if (m_batchSize == 0)
            return {};
        // One read of the interface table serves the whole batch.
        auto table = std::make_unique<net::IpAddrTable>();
        // If the table cannot be read, the batch tests against nullptr.
        m_batchTable = m_hooks.readTable(*table) ? std::move(table) : nullptr;
    }
    std::size_t added = 0;
    while (added < maxRows && m_batchNext < m_batchSize) {
        // m_batchNext 200 reads block 1, item 72.
        const Waiting& w = m_batch[m_batchNext / kBlockSize]->items[m_batchNext % kBlockSize];
        ++m_batchNext;
        CameraRow& row = m_rows.emplace_back();
        // Zeroing first leaves every byte not assigned below, such as padding, at zero.
        std::memset(&row.item, 0, sizeof row.item);
        row.item.info = w.info;
        row.item.nSlot = w.slot;
        row.item.bSubnetMatch = SubnetMatch(w.info, w.protocol, m_batchTable.get());
        row.item.eProtocol = w.protocol;
        row.label = ModelLabel(w.info, w.protocol);
        row.onvif = w.onvif;
        ++added;
    }
    // Fewer than maxRows are added when the batch ends. Replies queued meanwhile wait for the next
    // swap.
    return {added, false};
}

bool CameraModel::HasWaiting() const {
    return WaitingCount() != 0;
}

std::size_t CameraModel::WaitingCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counts queued replies plus the untaken rest of the batch. For example, 261 queued plus a
    // batch of 300 with 256 taken gives 305.
    return CountOf(m_waiting) + (m_batchSize - m_batchNext);
}

void CameraModel::ForEachWaiting(const std::function<void(const CameraInfo&, int)>& fn) const {
    // Batch replies use the table their batch read, exactly as their rows will.
    for (std::size_t i = m_batchNext; i < m_batchSize; ++i) {
        const Waiting& w = m_batch[i / kBlockSize]->items[i % kBlockSize];
        fn(w.info, SubnetMatch(w.info, w.protocol, m_batchTable.get()));
    }
    // Those still queued are tested against the table as it is now, as their batch will be.
    net::IpAddrTable table;
    // The table is read before the lock is taken, so receivers do not wait on the read.
    const net::IpAddrTable* now = m_hooks.readTable(table) ? &table : nullptr;
    const std::lock_guard<std::mutex> guard(m_lock);
    for (const std::unique_ptr<Block>& block : m_waiting)
        for (std::size_t i = 0; i < block->size; ++i)
            fn(block->items[i].info, SubnetMatch(block->items[i].info, block->items[i].protocol, now));
}

void CameraModel::Clear() {
    Blocks dropped; // freed after the lock is released
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dropped.swap(m_waiting);
        // Clearing m_known lets the same addresses be submitted and listed again.
        m_known.clear();
    }
    m_batch.clear();
    m_batchNext = 0;
    m_batchSize = 0;
    m_batchTable.reset();
    m_rows.clear();
}

CameraItem* CameraModel::Item(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)].item;
}

const CameraItem* CameraModel::Item(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)].item;
}

// The copy is taken under the lock, so all counts come from one moment.
CameraModel::Counts CameraModel::Counters() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counts;
}

// While the lock is held, Submit blocks and TryAddWaiting returns busy.
std::unique_lock<std::mutex> CameraModel::HoldHandOverLock() const {
    return std::unique_lock<std::mutex>(m_lock);
}

void CameraModel::ResetCounters() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_counts = Counts{};
}
