#pragma once
// Message stores and folders of the Extended MAPI copy. A folder may be
// empty (no MAPI folder behind it): that is how an operation reports that
// it failed, after its line in the Outlook error list.
#include <cstdint>

#include "MapiTable.h"
#include "platform/text/CString.h"

class CMapiFolder {
public:
    CMapiFolder() = default;
    // Takes over one reference to the folder.
    explicit CMapiFolder(IMAPIFolder* folder) { folder_.Attach(folder); }
    // A copy shares the folder and its name; a walk of subfolders stays with
    // the folder it was started on.
    CMapiFolder(const CMapiFolder& other) : folder_(other.folder_), name_(other.name_) {}
    CMapiFolder& operator=(const CMapiFolder& other);
    CMapiFolder(CMapiFolder&&) noexcept = default;
    CMapiFolder& operator=(CMapiFolder&&) noexcept = default;

    bool IsEmpty() const { return !folder_; }
    IMAPIFolder* Get() const { return folder_; }

    // The display name, read once; `flags` MAPI_UNICODE or 0.
    CString Name(ULONG flags);
    int GetItemsCount();
    // The folder itself and its items, with the subfolders' when recursive.
    uint64_t CountItems(ULONG flags, bool recursive);
    CMapiFolder CreateFolder(ULONG folderType, const CString& name, const CString& comment, ULONG flags);
    // The subfolder a PR_ENTRYID value names.
    CMapiFolder OpenSubfolder(const SPropValue* entryId);
    // The walk of the subfolders in the hierarchy table's order, one walk at
    // a time per folder; an empty folder ends it. A subfolder that cannot be
    // opened is left out with its line, and the walk goes on.
    CMapiFolder FirstSubfolder(ULONG flags);
    CMapiFolder NextSubfolder(ULONG flags);

private:
    // The next row's subfolder that opens, or an empty folder at the end.
    CMapiFolder nextOpenedSubfolder();

    CComPtr<IMAPIFolder> folder_;
    MapiTable hierarchy_;
    CString name_;
};

class CMsgStore {
public:
    CMsgStore() = default;
    // Takes over one reference to the store.
    explicit CMsgStore(IMsgStore* store) { store_.Attach(store); }

    bool IsEmpty() const { return !store_; }
    IMsgStore* Get() const { return store_; }

    // Makes the store's missing standard folders again.
    void ValidateIPMSubtree();
    // The top of the store's folder tree (its IPM subtree).
    CMapiFolder GetRootFolder();

private:
    CComPtr<IMsgStore> store_;
};

class MapiMessanger {
public:
    // Copies the listed messages; false after a line in the error list.
    static bool CopyMessages(LPENTRYLIST messages, const CMapiFolder& source, const CMapiFolder& target);
};
