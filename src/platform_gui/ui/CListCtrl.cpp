/*
 * Reads cell text into a buffer grown fourfold per retry, and finds the list's header, reusing
 * header_ when no CHeaderCtrl has subclassed it.
 */
#include "CListCtrl.h"

#include <vector>

CString CListCtrl::GetItemText(int row, int column) const {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    // Grows until the text fits with room to spare.
    for (int size = 256;; size *= 4) {
        std::vector<char16_t> buffer(static_cast<size_t>(size));
        item.pszText = buffer.data();
        item.cchTextMax = size;
        const auto length = static_cast<int>(send(LVM_GETITEMTEXTW, row, &item));
        // A cut copy returns size - 1 characters, so only a shorter length proves the text all
        // fit: 300 characters give 255 at size 256, then 300 at 1024.
        if (length < size - 1) return CString(std::u16string(buffer.data(), static_cast<size_t>(length)));
    }
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
    const auto header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!header) return nullptr;
    if (auto* subclassed = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(header))) return subclassed;
    if (header_.m_hWnd != header) {
        header_.Detach();
        header_.Attach(header);
    }
    return &header_;
}
