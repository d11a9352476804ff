#pragma once
// Dragging a stored item out of the restore page or the storage browser onto
// a folder of the file manager. Each drag gets a private folder of its own
// below "tmpdrop" in the temporary folder; when the drop target first asks
// for the data, the window that started the drag is sent
// WM_RESTORE_TO_DROP_TARGET and restores the item there, and the drop gets
// the restored copy, which the file manager then copies or moves itself.
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/DragSource.h"

namespace dialogs {

class StoredItemDrag final : public platform::gui::DragFiles {
public:
    // `owner` gets WM_RESTORE_TO_DROP_TARGET with `data` as wParam.
    StoredItemDrag(HWND owner, WPARAM data) : owner_(owner), data_(data) {}

    // Makes the drag's folder: the path the item is to be restored to, or
    // empty (nothing made) when `name` is not one file name. Throws what
    // making the temporary folder throws.
    CString Stage(const CString& name);
    // Restores once; the restored copy, or nothing when the restore was
    // declined or failed (its folder is then gone).
    std::vector<CString> produce() override;
    // The drag loop is over with `effect`. A drag dropped nowhere leaves
    // nothing; a dropped one keeps its folder, since X11 targets ask for the
    // data only after the loop has ended.
    void Ended(DWORD effect);

    const CString& DropName() const { return dropName_; }

private:
    void RemoveFolder();

    HWND owner_;
    WPARAM data_;
    CString folder_;
    CString dropName_;
    bool asked_ = false;
};

// The name a dragged item gets at the drop: the display name of its stored
// path's last component.
CString DropNameOf(const CString& itemPath);

// Runs the drag of `itemPath` from `source`, restored through `owner`;
// `dropName` holds the staged path while the drag runs (and for a late
// request of the drop target afterwards). False when no drag started.
bool DragStoredItem(HWND owner, WPARAM data, HWND source, const CString& itemPath, CString& dropName);

}  // namespace dialogs
