/*
 * Reads an item's label through GetItem; as that answers only success, the length comes from the
 * terminator, and a label reaching size - 1 retries with a buffer four times larger.
 */
#include "CTreeCtrl.h"

#include <vector>

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    TVITEMW query;
    query.mask = TVIF_TEXT | TVIF_HANDLE;
    query.hItem = item;
    // Grows until the text fits with room to spare.
    for (int size = 256;; size *= 4) {
        std::vector<char16_t> buffer(static_cast<size_t>(size));
        query.pszText = buffer.data();
        query.cchTextMax = size;
        if (!GetItem(&query)) return CString();
        const std::u16string text(buffer.data());
        if (static_cast<int>(text.size()) < size - 1) return CString(text);
    }
}
