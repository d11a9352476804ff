/*
 * Wraps MAPI folders and message stores so that mail can be read and copied between them.
 * getOneProp reads single properties through GetProps. A CMapiFolder opens subfolders by entry ID
 * and walks them with the hierarchy table it keeps in hierarchy_: FirstSubfolder starts that walk
 * again and NextSubfolder continues it, so a recursive CountItems on a folder restarts any walk of
 * that same folder. CMsgStore leads from a store to the root of its IPM subtree, and MapiMessanger
 * copies messages between two folders. Failures mostly appear as an empty folder, a zero or false,
 * each after its line in the Outlook error list.
 */
#include "MapiFolder.h"

#include "Mapi32Lib.h"
#include "MapiValues.h"
#include "OutlookErrors.h"
#include "shared/TextEncodings.h"

namespace {

// One property of a MAPI object: S_OK with the value, or the failure (a
// property the object lacks answers with its PT_ERROR value's error).
HRESULT getOneProp(IMAPIProp* object, ULONG tag, ULONG flags, SPropValuePtr& value) {
    // A one-element tag array: GetProps then answers with exactly one value.
    SPropTagArray tags{1, {tag}};
    ULONG count = 0;
    const HRESULT hr = object->GetProps(&tags, flags, &count, value.Address());
    if (FAILED(hr)) return hr;
    if (count != 1 || !value) return MAPI_E_CALL_FAILED;
    if (value->ulPropTag == tag) return S_OK;
    // A missing property is not a failed call: the value comes back typed PT_ERROR, with its error
    // in Value.err, and that error is returned.
    return PROP_TYPE(value->ulPropTag) == PT_ERROR ? value->Value.err : MAPI_E_CALL_FAILED;
}

bool isEntryId(const SPropValue* value) {
    // An entry ID must be binary, non-empty and have bytes behind it.
    return value && PROP_TYPE(value->ulPropTag) == PT_BINARY && value->Value.bin.cb != 0 && value->Value.bin.lpb;
}

}  // namespace

CMapiFolder& CMapiFolder::operator=(const CMapiFolder& other) {
    if (this != &other) {
        // The walk is not copied: the assigned folder starts with no hierarchy table.
        hierarchy_.Release();
        folder_ = other.folder_;
        name_ = other.name_;
    }
    return *this;
}

CString CMapiFolder::Name(ULONG flags) {
    // The name is read once and cached. An empty name is not cached, so it is read again on each
    // call.
    if (!name_.IsEmpty() || !folder_) return name_;
    const ULONG tag = (flags & MAPI_UNICODE) ? PR_DISPLAY_NAME_W : PR_DISPLAY_NAME_A;
    SPropValuePtr value;
    if (const HRESULT hr = getOneProp(folder_, tag, flags, value); FAILED(hr)) {
        addOutlookError(u"[ CMapiFolder::Name ] can't obtain PR_DISPLAY_NAME property of folder, error = 0x%x", hr);
        return {};
    }
    // The ANSI form is converted, so the cached name is the same text whichever flag was used.
    name_ = (flags & MAPI_UNICODE) ? CString(value->Value.lpszW) : fromAnsiString(value->Value.lpszA);
    return name_;
}

int CMapiFolder::GetItemsCount() {
    SPropValuePtr value;
    if (!folder_ || FAILED(getOneProp(folder_, PR_CONTENT_COUNT, 0, value))) {
        addOutlookError(u"[ CMapiFolder::GetItemsCount ] can't get PR_CONTENT_COUNT property for folder: %s",
                        Name(0).GetString());
        return 0;
    }
    // On failure the count is 0 after a line, the same as an empty folder.
    return value->Value.l;
}

uint64_t CMapiFolder::CountItems(ULONG flags, bool recursive) {
    // Starts at 1 for the folder itself. A folder with 5 items and one subfolder holding 3 counts
    // 1 + 5 + (1 + 3) = 10, and a folder whose count cannot be read still counts as 1.
    uint64_t count = 1;
    SPropValuePtr value;
    const HRESULT hr = folder_ ? getOneProp(folder_, PR_CONTENT_COUNT, flags, value) : MAPI_E_INVALID_PARAMETER;
    if (SUCCEEDED(hr))
        count += static_cast<ULONG>(value->Value.l);
    else
        addOutlookError(u"[ CMapiFolder::CountItems ] can't get property PR_CONTENT_COUNT, error = 0x%x", hr);
    if (!recursive) return count;
    // Walks this folder's own hierarchy table, so any walk of it under way starts over.
    for (CMapiFolder sub = FirstSubfolder(flags); !sub.IsEmpty(); sub = NextSubfolder(flags))
        count += sub.CountItems(flags, true);
    return count;
}

CMapiFolder CMapiFolder::CreateFolder(ULONG folderType, const CString& name, const CString& comment, ULONG flags) {
    if (!folder_) return {};
    IMAPIFolder* created = nullptr;
    HRESULT hr;
    if (flags & MAPI_UNICODE) {
        // CreateFolder takes non-const strings, hence the casts; with OPEN_IF_EXISTS in `flags` an
        // existing folder of that name is opened instead.
        hr = folder_->CreateFolder(folderType, const_cast<char16_t*>(name.GetString()),
                                   const_cast<char16_t*>(comment.GetString()), nullptr, flags, &created);
    } else {
        std::string ansiName = toAnsiString(name);
        std::string ansiComment = toAnsiString(comment);
        hr = folder_->CreateFolder(folderType, ansiName.data(), ansiComment.data(), nullptr, flags, &created);
    }
    if (FAILED(hr) || !created) {
        addOutlookError(u"can't create folder with name %s", name.GetString());
        return {};
    }
    return CMapiFolder(created);
}

CMapiFolder CMapiFolder::OpenSubfolder(const SPropValue* entryId) {
    if (!folder_) {
        addOutlookError(u"[ CMapiFolder::OpenSubfolder ] can't get IMAPIContainer interface from this folder object");
        return {};
    }
    // A missing or empty entry ID gives an empty folder with no line.
    if (!isEntryId(entryId)) return {};
    ULONG type = 0;
    IUnknown* object = nullptr;
    const SBinary& id = entryId->Value.bin;
    const HRESULT hr = folder_->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IID_IMAPIFolder,
                                          MAPI_BEST_ACCESS, &type, &object);
    if (FAILED(hr) || !object) {
        addOutlookError(u"[ CMapiFolder::OpenSubfolder ] can't open object as subfolder, error = 0x%x", hr);
        return {};
    }
    return CMapiFolder(static_cast<IMAPIFolder*>(object));
}

CMapiFolder CMapiFolder::FirstSubfolder(ULONG flags) {
    if (!folder_) {
        addOutlookError(u"can't get IMAPIContainer interface from this folder object");
        return {};
    }
    // The old table is released first, so the new walk starts from the top.
    hierarchy_.Release();
    IMAPITable* table = nullptr;
    const HRESULT hr = folder_->GetHierarchyTable(flags, &table);
    if (FAILED(hr) || !table) {
        addOutlookError(u"can't get new hierarchy table, error = 0x%x", hr);
        return {};
    }
    hierarchy_ = MapiTable(table);
    // A failed seek ends the walk at once without a line.
    if (FAILED(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return {};
    return nextOpenedSubfolder();
}

CMapiFolder CMapiFolder::NextSubfolder(ULONG flags) {
    // Without a walk under way, the first subfolder is returned.
    if (hierarchy_.IsEmpty()) return FirstSubfolder(flags);
    return nextOpenedSubfolder();
}

CMapiFolder CMapiFolder::nextOpenedSubfolder() {
    // A subfolder that does not open must not end the walk: its siblings
    // would be left out of the backup without a trace.
    while (hierarchy_.QueryNextRow()) {
        // FindProp may return null for a row without an ID; OpenSubfolder then returns empty and
        // the loop moves on.
        CMapiFolder sub = OpenSubfolder(hierarchy_.FindProp(PR_ENTRYID));
        if (!sub.IsEmpty()) return sub;
    }
    return {};
}

void CMsgStore::ValidateIPMSubtree() {
    if (!store_) return;
    MAPIERROR* error = nullptr;
    // Count and value outputs are not asked for; a failure is only logged, and the store is used
    // as it is.
    const HRESULT hr = IMapi32Lib().HrValidateIPMSubtree(store_, MAPI_FULL_IPM_TREE, nullptr, nullptr, &error);
    if (FAILED(hr)) addOutlookError(u"[ CMsgStore::ValidateIPMSubtree ] can't validate IPM Subtree, error = 0x%x", hr);
}

CMapiFolder CMsgStore::GetRootFolder() {
    SPropValuePtr value;
    HRESULT hr =
        store_ ? IMapi32Lib().HrGetOneProp(store_, PR_IPM_SUBTREE_ENTRYID, value.Address()) : MAPI_E_INVALID_PARAMETER;
    if (FAILED(hr) || !isEntryId(value.Get())) {
        addOutlookError(
            u"[ CMsgStore::GetRootFolder ] can't get property RP_IPM_SUBTREE_ENTRYID of MsgStore object, error = 0x%x",
            hr);
        return {};
    }
    const SBinary& id = value->Value.bin;
    ULONG type = 0;
    IUnknown* object = nullptr;
    // Opened with MAPI_MODIFY, so that folders can be created under it.
    hr = store_->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IID_IMAPIFolder, MAPI_MODIFY, &type, &object);
    if (FAILED(hr) || !object) {
        addOutlookError(u"[ CMsgStore::GetRootFolder ] can't open root container for store, error code = 0x%x", hr);
        // An id that names nothing (the folder was deleted): the id itself
        // tells which one.
        if (hr == MAPI_E_NOT_FOUND || hr == MAPI_E_INVALID_ENTRYID)
            addOutlookError(u"[ CMsgStore::GetRootFolder ] entry ID was: %s",
                            MapiEntryID(id.cb, id.lpb).ToHex().GetString());
        return {};
    }
    return CMapiFolder(static_cast<IMAPIFolder*>(object));
}

bool MapiMessanger::CopyMessages(LPENTRYLIST messages, const CMapiFolder& source, const CMapiFolder& target) {
    const HRESULT hr = source.IsEmpty() || target.IsEmpty()
                           ? MAPI_E_INVALID_PARAMETER
                           : source.Get()->CopyMessages(messages, nullptr, target.Get(), 0, nullptr, 0);
    if (FAILED(hr)) addOutlookError(u"[ MapiMessanger::CopyMessages ] CopyMessages return error, code = 0x%x", hr);
    return SUCCEEDED(hr);
}
