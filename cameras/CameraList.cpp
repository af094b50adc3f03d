#include "cameras/CameraList.h"

#include <chrono>
#include <vector>

#include "cameras/CameraRules.h"
#include "platform/host/ShownText.h"

namespace {
// Rows are added in steps of kSliceRows (each one insert into the list control) until kSliceBudget
// has passed; then the UI thread goes back to its loop (input, painting) before it adds more.
constexpr std::size_t kSliceRows = 256;
constexpr std::chrono::milliseconds kSliceBudget{30};
} // namespace

CameraList::CameraList(ui::ListView list, Hooks hooks)
    : m_list(list), m_hooks(std::move(hooks)),
      m_model(CameraModel::Hooks{[this] { ScheduleSlice(); }, m_hooks.readTable}) {}

void CameraList::Submit(const CameraInfo& info, int slot, CameraProtocol protocol,
                        std::shared_ptr<const OnvifFacts> onvif) {
    m_model.Submit(info, slot, protocol, std::move(onvif));
}

void CameraList::ScheduleSlice() {
    // At most one slice waits in the event loop, whoever asks for it.
    if (!m_sliceScheduled.exchange(true))
        m_hooks.postToUiThread([this] { AddSlice(); });
}

void CameraList::AddSlice() {
    m_sliceScheduled = false;
    const auto deadline = std::chrono::steady_clock::now() + kSliceBudget;
    const std::string mismatch = m_hooks.mismatchText();
    for (;;) {
        const CameraModel::Slice slice = m_model.TryAddWaiting(kSliceRows);
        const std::size_t added = slice.added;
        const std::size_t rows = m_model.RowCount();
        std::vector<ui::ListItem> items(added);
        for (std::size_t i = 0; i < added; ++i) {
            const int r = static_cast<int>(rows - added + i);
            CameraItem& item = *m_model.Item(r);
            // The camera's texts with their control and other non-printing characters made visible:
            // a name must not break or reorder the cell it is shown in.
            items[i].texts = {m_model.Row(static_cast<std::size_t>(r)).label,
                              host::ShownLocalText(NameColumnText(item.info)),
                              item.bSubnetMatch != 0 ? host::ShownLocalText(AddressColumnText(item.info))
                                                     : mismatch,
                              host::ShownLocalText(FieldText(item.info.szP2pId))};
            items[i].data = &item;
        }
        m_list.InsertItems(m_list.GetItemCount(), items);
        if (added == 0 && !slice.busy)
            return; // nothing waits: the next reply handed over wakes the UI thread again
        // A receiver holds the lock (the UI thread does not wait for it), or the time is used up:
        // back through the event loop, then on.
        if (slice.busy || std::chrono::steady_clock::now() >= deadline) {
            ScheduleSlice();
            return;
        }
    }
}

void CameraList::Clear() {
    m_model.Clear();
    m_list.DeleteAllItems();
}

CameraItem* CameraList::Item(int row) const {
    if (row < 0 || row >= m_list.GetItemCount())
        return nullptr;
    return static_cast<CameraItem*>(m_list.GetItemData(row));
}

int CameraList::FirstSelectedRow() const {
    return m_list.GetNextSelectedItem(-1);
}

int CameraList::RowCount() const {
    return m_list.GetItemCount();
}

std::size_t CameraList::WaitingCount() const {
    return m_model.WaitingCount();
}
