#include "application/mainwindow/DragOut.h"

#include <stdlib.h>

#include <string>

#include "application/program/PrivateMessages.h"
#include "platform/com/Com.h"
#include "platform/files/FileApi.h"
#include "platform/files/Folders.h"
#include "platform/shell/CopyHookMailslot.h"
#include "shared/Directory.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/TempFiles.h"

namespace dialogs {
namespace {

// One name that stays inside the folder it is joined to.
bool isSingleName(const CString& name) {
    return !name.IsEmpty() && name != u"." && name != u".." && name.Find(u'/') < 0 && name.Find(u'\0') < 0;
}

// The process's copy-hook mailslot, made on the first drag and kept until
// the process ends; null when it cannot be made.
platform::CopyHookMailslot* processMailslot() {
    static const std::unique_ptr<platform::CopyHookMailslot> mailslot = platform::CopyHookMailslot::create();
    return mailslot.get();
}

}  // namespace

CString DropNameOf(const CString& itemPath) {
    return ItemPath(extractFileName(itemPath)).getDisplayName();
}

CString StoredItemDrag::Stage(const CString& name) {
    if (!isSingleName(name)) return CString();
    const CString dropFolder = getTempFolder() + u"tmpdrop";
    if (!platform::folders::ensurePrivateFolder(dropFolder)) return CString();
    std::string pattern = (dropFolder + u"/dragXXXXXX").toUtf8();
    if (!mkdtemp(pattern.data())) return CString();
    folder_ = CString::fromUtf8(pattern);
    dropName_ = folder_ + u"/" + name;
    return dropName_;
}

std::vector<CString> StoredItemDrag::produce() {
    asked_ = true;
    if (folder_.IsEmpty()) return {};
    const auto answer = static_cast<HRESULT>(::SendMessageW(owner_, WM_RESTORE_TO_DROP_TARGET, data_, 0));
    // A window that is gone answers 0, and the owner's answer says only
    // that a restore ran: what counts is the copy it left.
    if (answer < 0 || GetFileAttributesW(dropName_) == INVALID_FILE_ATTRIBUTES) {
        RemoveFolder();
        return {};
    }
    return {dropName_};
}

void StoredItemDrag::Ended(DWORD effect) {
    if (!asked_ && effect == DROPEFFECT_NONE) RemoveFolder();
}

void StoredItemDrag::RemoveFolder() {
    if (folder_.IsEmpty()) return;
    try {
        Util::Directory::RemoveTree(folder_, false);
    } catch (...) {
        // Left for the exit, which removes "tmpdrop".
    }
    folder_.Empty();
}

bool DragStoredItem(HWND owner, WPARAM data, HWND source, const CString& itemPath, CString& dropName) {
    // A message of an earlier drag never names this drop's destination.
    if (platform::CopyHookMailslot* mailslot = processMailslot()) mailslot->Drain();
    auto drag = std::make_shared<StoredItemDrag>(owner, data);
    dropName = drag->Stage(DropNameOf(itemPath));
    if (dropName.IsEmpty()) return false;
    drag->Ended(platform::gui::DoDragDrop(source, drag));
    return true;
}

}  // namespace dialogs
