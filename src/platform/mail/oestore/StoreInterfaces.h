#pragma once
// The mail client's store interfaces over the emulated store: exactly the
// calls the program makes, with the client's names, records and results.
// Objects belong to the thread that made them (RPC_E_WRONG_THREAD elsewhere).
// A busy store answers STG_E_LOCKVIOLATION, a damaged one
// STG_E_DOCFILECORRUPT; ids, handles and records that name nothing answer
// E_INVALIDARG. Enumerations are snapshots taken by their first call.
#include <cstddef>
#include <cstdint>

#include "platform/com/ComStream.h"
#include "platform/com/PropVariant.h"
#include "platform/messages/WindowHook.h"

using STOREFOLDERID = DWORD;
using MESSAGEID = DWORD;
struct HENUMSTORE__;
using HENUMSTORE = HENUMSTORE__*;
struct HBATCHLOCK__;
using HBATCHLOCK = HBATCHLOCK__*;

inline constexpr CLSID CLSID_StoreNamespace{0xE70C92A9, 0x4BFD, 0x11D1, {0x8A, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xF3}};
inline constexpr IID IID_IStoreNamespace{0xE70C92AA, 0x4BFD, 0x11D1, {0x8A, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xF3}};
inline constexpr IID IID_IStoreFolder{0xE70C92AC, 0x4BFD, 0x11D1, {0x8A, 0x95, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xF3}};
inline constexpr IID IID_IMimeMessage{0xFD853CD5, 0x7F86, 0x11D0, {0x82, 0x52, 0x00, 0xC0, 0x4F, 0xD8, 0x5A, 0xB4}};

inline constexpr STOREFOLDERID FOLDERID_ROOT = 0;
inline constexpr MESSAGEID MESSAGEID_FIRST = 0xFFFFFFFF;
inline constexpr DWORD MSG_UNREAD = 0x2;
// GetFirstMessage's "fast properties" flag.
inline constexpr DWORD MSGPROPS_FAST = 0x1;
inline constexpr HRESULT MIME_E_NOT_FOUND = static_cast<HRESULT>(0x800CCE05);

inline constexpr size_t CCHMAX_FOLDER_NAME = 256;
// The documented size of MESSAGEPROPS: the client's 32-bit record, which
// callers put in cbSize whatever our sizeof says.
inline constexpr DWORD MESSAGEPROPS_SIZE = 68;

struct FOLDERPROPS {
    DWORD cbSize = 0;
    STOREFOLDERID dwFolderId = 0;
    INT cSubFolders = 0;
    DWORD sfType = 0;  // 0: not a special folder
    DWORD cUnread = 0;
    DWORD cMessage = 0;
    char szName[CCHMAX_FOLDER_NAME] = {};  // UTF-8, null-terminated
};
static_assert(sizeof(FOLDERPROPS) == 280);

struct MESSAGEPROPS {
    DWORD cbSize = 0;
    DWORD dwReserved = 0;
    MESSAGEID dwMessageId = 0;
    DWORD dwLanguage = 0;
    DWORD dwState = 0;
    DWORD cbMessage = 0;
    DWORD priority = 0;
    FILETIME ftReceived{};
    FILETIME ftSent{};
    char* pszSubject = nullptr;  // owned until FreeMessageProps
    char* pszDisplayTo = nullptr;
    char* pszDisplayFrom = nullptr;
    char* pszNormalSubject = nullptr;
    DWORD dwFlags = 0;
    IStream* pStmOffsetTable = nullptr;
};

class IMimeMessage : public IUnknown {
public:
    // A header field as an 8-bit string (the caller sets vt to VT_LPSTR);
    // MIME_E_NOT_FOUND when the message has no such field.
    virtual HRESULT GetProp(const char* name, DWORD flags, PROPVARIANT* value) = 0;
};

class IStoreFolder : public IUnknown {
public:
    // cbSize must be 280.
    virtual HRESULT GetFolderProperties(DWORD reserved, FOLDERPROPS* props) = 0;
    // As IID_IStream (the bytes) or IID_IMimeMessage.
    virtual HRESULT OpenMessage(MESSAGEID id, REFIID iid, void** object) = 0;
    // A write stream and the id reserved for it; nothing is stored until
    // CommitStream, and a stream released before it leaves nothing.
    virtual HRESULT CreateStream(HBATCHLOCK batch, DWORD reserved, IStream** stream, MESSAGEID* id) = 0;
    virtual HRESULT CommitStream(HBATCHLOCK batch, DWORD flags, DWORD messageFlags, IStream* stream, MESSAGEID id,
                                 IMimeMessage* message) = 0;
    // Posts the folder's notifications (kNotifyNewMessages ... in
    // TableChanges.h) to a message-only window, wParam = the folder's id, for
    // changes made by any process from now on; E_INVALIDARG for anything but
    // a live message-only window or a folder that is gone.
    virtual HRESULT RegisterNotification(DWORD reserved, HWND window) = 0;
    // Nothing more is posted to the window for this folder once it returns.
    virtual HRESULT UnregisterNotification(DWORD reserved, HWND window) = 0;
    // cbSize must be MESSAGEPROPS_SIZE; `first` is MESSAGEID_FIRST or the id
    // to start at. S_FALSE and a null handle for an empty folder.
    virtual HRESULT GetFirstMessage(DWORD flags, DWORD messageFlags, MESSAGEID first, MESSAGEPROPS* props,
                                    HENUMSTORE* enumeration) = 0;
    // S_FALSE after the last message.
    virtual HRESULT GetNextMessage(HENUMSTORE enumeration, DWORD flags, MESSAGEPROPS* props) = 0;
    virtual HRESULT GetMessageClose(HENUMSTORE enumeration) = 0;
    virtual HRESULT FreeMessageProps(MESSAGEPROPS* props) = 0;
};

class IStoreNamespace : public IUnknown {
public:
    // Opens the store of the identity "Default User ID" names now.
    virtual HRESULT Initialize(HWND owner, DWORD reserved) = 0;
    virtual HRESULT OpenFolder(STOREFOLDERID id, DWORD reserved, IStoreFolder** folder) = 0;
    virtual HRESULT CreateFolder(STOREFOLDERID parent, const char* name, DWORD reserved, STOREFOLDERID* id) = 0;
    // cbSize must be 280. S_FALSE and a null handle without subfolders.
    virtual HRESULT GetFirstSubFolder(STOREFOLDERID id, FOLDERPROPS* props, HENUMSTORE* enumeration) = 0;
    virtual HRESULT GetNextSubFolder(HENUMSTORE enumeration, FOLDERPROPS* props) = 0;
    virtual HRESULT GetSubFolderClose(HENUMSTORE enumeration) = 0;
};

template <>
struct platform::com::InterfaceId<IMimeMessage> {
    static constexpr IID value = IID_IMimeMessage;
};
template <>
struct platform::com::InterfaceId<IStoreFolder> {
    static constexpr IID value = IID_IStoreFolder;
};
template <>
struct platform::com::InterfaceId<IStoreNamespace> {
    static constexpr IID value = IID_IStoreNamespace;
};

namespace platform::oestore {

// Makes the store namespace objects. The class table holds it from the
// start; HKCR "CLSID\{E70C92A9-...}" decides whether it is installed.
com::ClassFactory storeNamespaceFactory();

}  // namespace platform::oestore
