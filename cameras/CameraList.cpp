#include "cameras/CameraList.h"

#include <chrono>

#include "cameras/CameraRules.h"

namespace {
constexpr int kColumnName = 1;
constexpr int kColumnAddress = 2;
constexpr int kColumnP2pId = 3;

// Rows are added in steps of kSliceRows until kSliceBudget has passed; then the UI thread goes back
// to its loop (input, painting) before it adds more.
constexpr std::size_t kSliceRows = 256;
constexpr std::chrono::milliseconds kSliceBudget{30};
} // namespace

CameraList::CameraList(ui::ListView list, Hooks hooks)
    : m_list(list), m_hooks(std::move(hooks)),
      m_model(CameraModel::Hooks{[this] { ScheduleSlice(); }, m_hooks.readTable}) {}

void CameraList::Submit(const CameraInfo& info, int slot, int dhProtocol) {
    m_model.Submit(info, slot, dhProtocol);
}

void CameraList::ScheduleSlice() {
    // At most one slice waits in the event loop, whoever asks for it.
    if (!m_sliceScheduled.exchange(true))
        m_hooks.postToUiThread([this] { AddSlice(); });
}

void CameraList::AddSlice() {
    m_sliceScheduled = false;
    const auto deadline = std::chrono::steady_clock::now() + kSliceBudget;
    for (;;) {
        const std::size_t added = m_model.AddWaiting(kSliceRows);
        const std::size_t rows = m_model.RowCount();
        for (std::size_t r = rows - added; r < rows; ++r) {
            const CameraRow& row = m_model.Row(r);
            const int n = m_list.InsertItem(m_list.GetItemCount(), row.label);
            if (n < 0)
                continue;
            m_list.SetItemText(n, kColumnName, NameColumnText(row.item.info));
            m_list.SetItemText(n, kColumnAddress,
                               row.item.bSubnetMatch ? AddressColumnText(row.item.info)
                                                     : m_hooks.mismatchText());
            m_list.SetItemText(n, kColumnP2pId, std::string(FieldText(row.item.info.szP2pId)));
            m_list.SetItemData(n, m_model.Item(static_cast<int>(r)));
        }
        if (!m_model.HasWaiting())
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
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
