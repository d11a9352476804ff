/*
 * Declares the Extended MAPI subset as plain structures, abstract interfaces over IUnknown, and
 * the flags and result codes that callers and platform::mapi both test. The structures carry
 * property values, rows and entry ids between caller and layer. A property tag's type part decides
 * which member of SPropValue's union is live. Pointers inside values the layer hands out lead into
 * MAPIAllocateBuffer chains. Several structures end in a one-element array that really holds as
 * many entries as their count says. The InterfaceId specializations tie each interface to its IID
 * for the COM helpers, and the function pointer types are the signatures the mapi32.dll symbols
 * are cast back to.
 */
#pragma once
// The Extended MAPI subset the mail backup calls, under MAPI's own names:
// the structures, the interfaces, flags and result codes. The objects behind
// the interfaces live in platform::mapi over the store model (platform/mail/pst);
// the C functions are reached through the module "mapi32.dll" (Mapi32.h).
#include <cstdint>

#include "platform/com/ComObject.h"
#include "platform/mail/pst/MapiTags.h"

using SCODE = HRESULT;
using LPBYTE = BYTE*;
using LPCIID = const IID*;

// Failure codes under MAPI's names: MAPILogonEx answers MAPI_E_NOT_INITIALIZED when MAPIInitialize
// has not yet succeeded, and MAPIInitialize answers MAPI_E_UNKNOWN_FLAGS for an unknown version.
inline constexpr HRESULT MAPI_E_LOGON_FAILED = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = static_cast<HRESULT>(0x80040106);
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
// A warning, not a failure: SUCCEEDED holds for it, so a caller that checks only FAILED must still
// look at each returned value for PT_ERROR.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;
// WaitForCompletion's answer when the queued notifications are not all delivered within the time
// it was given.
inline constexpr HRESULT MAPI_E_TIMEOUT = static_cast<HRESULT>(0x80040401);
inline constexpr HRESULT MAPI_E_VERSION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT MAPI_E_UNCONFIGURED = static_cast<HRESULT>(0x8004011C);

// The type part of a value that carries an SCODE in Value.err instead of data; errorValue builds
// such values and HrGetOneProp returns their SCODE.
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_UNSPECIFIED = 0x0000;

// Chooses UTF-16 text for names and properties; without it this layer reads a caller's narrow text
// as UTF-8 and reports stored Unicode tags with the PT_STRING8 type.
inline constexpr ULONG MAPI_UNICODE = 0x80000000;
inline constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
// Session::Logoff calls the Outlook host's shared logoff only when this bit is set.
inline constexpr ULONG MAPI_LOGOFF_SHARED = 0x00000001;
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
// Only with this bit does HrValidateIPMSubtree create the mailbox folders; without it the call
// succeeds and does nothing.
inline constexpr ULONG MAPI_FULL_IPM_TREE = 0x00000001;
// StoreLogoff clears every other bit of the caller's flags: flags of 0x5 come back as 0x4.
inline constexpr ULONG LOGOFF_PURGE = 0x00000004;
// The only folder type CreateFolder accepts.
inline constexpr ULONG FOLDER_GENERIC = 1;
// Lets CreateFolder return an existing folder of that name instead of failing with
// MAPI_E_COLLISION.
inline constexpr ULONG OPEN_IF_EXISTS = 0x00000001;
inline constexpr ULONG TBLSTAT_COMPLETE = 0;
inline constexpr ULONG SERVICE_UI_ALLOWED = 0x00000010;

inline constexpr ULONG fnevTableModified = 0x00000100;
// Values of TABLE_NOTIFICATION::ulTableEvent.
inline constexpr ULONG TABLE_CHANGED = 1;
inline constexpr ULONG TABLE_ERROR = 2;
inline constexpr ULONG TABLE_ROW_ADDED = 3;
inline constexpr ULONG TABLE_ROW_DELETED = 4;
inline constexpr ULONG TABLE_ROW_MODIFIED = 5;

inline constexpr ULONG PR_NULL = 0x00000001;
inline constexpr ULONG PR_INSTANCE_KEY = 0x0FF60102;

// The object types an open reports: openNode gives MAPI_FOLDER or MAPI_MESSAGE, and a store
// answers PR_OBJECT_TYPE with MAPI_STORE.
inline constexpr ULONG MAPI_STORE = 1;
inline constexpr ULONG MAPI_FOLDER = 3;
inline constexpr ULONG MAPI_MESSAGE = 5;

using BOOKMARK = ULONG;
// Origins for SeekRow; HrQueryAllRows seeks to BOOKMARK_BEGINNING with an offset of 0 before it
// counts rows.
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;

// openNode and OpenMsgStore compare a caller's requested iid against these values.
inline constexpr IID IID_IMsgStore{0x00020306, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMAPIFolder{0x0002030C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMessage{0x00020307, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMAPIProp{0x00020303, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMAPITable{0x00020301, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMAPIAdviseSink{0x00020302, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMsgServiceAdmin{0x0002031D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMAPISession{0x00020300, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// MAPIInitialize reads only ulVersion and refuses any version other than its one known value.
struct MAPIINIT_0 {
    ULONG ulVersion;
    ULONG ulFlags;
};

// cb bytes at lpb. fromSPropValue accepts a null lpb only when cb is 0, and cb only up to 64 MiB.
struct SBinary {
    ULONG cb;
    LPBYTE lpb;
};
// cValues entries at lpbin. CopyMessages reads each entry as one message's entry id.
struct SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
};
using ENTRYLIST = SBinaryArray;
using LPENTRYLIST = ENTRYLIST*;
// cValues pointers at lppszW, each to a null-terminated UTF-16 string.
struct SWStringArray {
    ULONG cValues;
    char16_t** lppszW;
};

struct MAPIUID {
    BYTE ab[16];
};
using LPMAPIUID = MAPIUID*;

// Variable length: the size travels in a separate argument, and ab really runs on past one byte.
// The layer accepts only ids of exactly pst::EntryId::kSize bytes and copies them whole, flag
// bytes included.
struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
};
using LPENTRYID = ENTRYID*;

// PROP_TYPE of ulPropTag selects the live union member. For example, PT_UNICODE uses lpszW,
// PT_BINARY uses bin, and PT_ERROR uses err.
struct SPropValue {
    ULONG ulPropTag;
    // Pads the union to an 8-byte boundary so the double and 64-bit members stay aligned.
    ULONG dwAlignPad;
    union _PV {
        // A union with non-trivial members needs a constructor; this one starts with li as the
        // live member, value-initialized to zero.
        _PV() : li{} {}
        int16_t i;
        LONG l;
        unsigned short b;
        double dbl;
        double at;
        LARGE_INTEGER li;
        FILETIME ft;
        char* lpszA;
        char16_t* lpszW;
        SBinary bin;
        SBinaryArray MVbin;
        SWStringArray MVszW;
        SCODE err;
        LONG x;
    } Value;
};
using LPSPropValue = SPropValue*;

// cValues tags follow, although aulPropTag is declared with one. readTags refuses a count of 0 or
// one above 65536.
struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;

// lpProps is a buffer head of its own, which freeRows frees before the row set itself.
struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    LPSPropValue lpProps;
};
// cRows rows follow, although aRow is declared with one.
struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};
using LPSRowSet = SRowSet*;

// A table's change as an advise sink hears it: the row's properties in
// `row` (for added, deleted and modified rows), its instance key in
// `propIndex`.
struct TABLE_NOTIFICATION {
    // One of the TABLE_* event values.
    ULONG ulTableEvent;
    HRESULT hResult;
    SPropValue propIndex;
    SPropValue propPrior;
    SRow row;
    ULONG ulPad;
};

// Only table notifications are ever sent.
struct NOTIFICATION {
    // fnevTableModified for the table notifications described above.
    ULONG ulEventType;
    ULONG ulAlignPad;
    union Info {
        // Starts the union with tab as its live member, for the same reason as _PV.
        Info() : tab{} {}
        TABLE_NOTIFICATION tab;
    } info;
};
using LPNOTIFICATION = NOTIFICATION*;

// Accepted and ignored: the backup neither restricts nor sorts.
struct SRestriction;
struct SSortOrderSet;
// Appears only as HrValidateIPMSubtree's out-parameter, which it sets to null.
struct MAPIERROR;

// The property interface beneath every object in the tree.
class IMAPIProp : public IUnknown {
public:
    // Message writes the changes it has buffered from SetProps; Folder and MsgStore only return
    // S_OK.
    virtual HRESULT SaveChanges(ULONG flags) = 0;
    // A null tag array asks for every property, text as MAPI_UNICODE chooses.
    // A property the object lacks comes back as PT_ERROR with
    // MAPI_E_NOT_FOUND, and the call answers MAPI_W_ERRORS_RETURNED.
    virtual HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* props) = 0;
    // Message, Folder and MsgStore set problems to null and report no per-property problems. The
    // whole call fails on the first bad value.
    virtual HRESULT SetProps(ULONG count, LPSPropValue props, void** problems) = 0;
};

// Declared ahead because IMAPITable::Advise takes it.
class IMAPIAdviseSink;

class IMAPITable : public IUnknown {
public:
    // Only the session's stores table changes and can be advised;
    // fnevTableModified is the one event.
    virtual HRESULT Advise(ULONG eventMask, IMAPIAdviseSink* sink, ULONG* connection) = 0;
    // Returns after a callback of the connection in flight has ended; none
    // starts afterwards.
    virtual HRESULT Unadvise(ULONG connection) = 0;
    // HrQueryAllRows passes the caller's tag array here, with flags 0, before it reads any rows.
    virtual HRESULT SetColumns(LPSPropTagArray tags, ULONG flags) = 0;
    virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
    virtual HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) = 0;
    // Reads up to rowCount rows from the current position into a row set that freeRows releases.
    virtual HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) = 0;
    // Returns once the notifications queued for the table's sinks are
    // delivered, or with MAPI_E_TIMEOUT after `timeout` ms of the clock.
    virtual HRESULT WaitForCompletion(ULONG flags, ULONG timeout, ULONG* tableStatus) = 0;
};

// A property object that also lists children in tables and opens them by entry id.
class IMAPIContainer : public IMAPIProp {
public:
    // Folder builds one row per message of the folder, with the contents columns as defaults.
    virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;
    // Folder builds one row per direct subfolder, with the hierarchy columns as defaults.
    virtual HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) = 0;
    // Resolves the id through the store. Attachment ids are refused with MAPI_E_INVALID_ENTRYID.
    virtual HRESULT OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                              IUnknown** object) = 0;
};

class IMAPIFolder : public IMAPIContainer {
public:
    // name is UTF-16 with MAPI_UNICODE and UTF-8 otherwise; an empty name is refused. The new
    // folder gets the class IPF.Note.
    virtual HRESULT CreateFolder(ULONG folderType, void* name, void* comment, LPCIID iid, ULONG flags,
                                 IMAPIFolder** folder) = 0;
    // destination must be a folder of this layer and flags must be 0. Every id is checked before
    // any message is copied.
    virtual HRESULT CopyMessages(LPENTRYLIST messages, LPCIID iid, void* destination, uintptr_t uiParam,
                                 void* progress, ULONG flags) = 0;
};

// Adds nothing to IMAPIProp. Its SetProps changes wait in the object until SaveChanges.
class IMessage : public IMAPIProp {};

// A store opens entries the same way a folder does; only its property set differs.
class IMsgStore : public IMAPIProp {
public:
    virtual HRESULT OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG* objectType,
                              IUnknown** object) = 0;
    // Keeps only the LOGOFF_PURGE bit of the in-out flags and always succeeds.
    virtual HRESULT StoreLogoff(ULONG* flags) = 0;
};

using LPNOTIFCALLBACK = LONG (*)(void* context, ULONG count, NOTIFICATION* notifications);

// Receives table notifications. HrAllocAdviseSink wraps a plain callback in one.
class IMAPIAdviseSink : public IUnknown {
public:
    // The count and the array come from the table; the sink keeps neither past the call.
    virtual ULONG OnNotify(ULONG count, NOTIFICATION* notifications) = 0;
};

// A profile's message services. Names are ANSI unless MAPI_UNICODE is given.
class IMsgServiceAdmin : public IUnknown {
public:
    virtual HRESULT GetMsgServiceTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT CreateMsgService(const void* serviceName, const void* displayName, uintptr_t uiParam,
                                     ULONG flags) = 0;
    virtual HRESULT DeleteMsgService(LPMAPIUID uid) = 0;
    virtual HRESULT ConfigureMsgService(LPMAPIUID uid, uintptr_t uiParam, ULONG flags, ULONG count,
                                        LPSPropValue props) = 0;
};

class IMAPISession : public IUnknown {
public:
    // The rows come from the session's profile each time the table's feed runs, not from a
    // snapshot taken here.
    virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
    // Takes a store's entry id, meaning one whose node part is 0, and opens the store file of the
    // matching service anew.
    virtual HRESULT OpenMsgStore(uintptr_t uiParam, ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags,
                                 IMsgStore** store) = 0;
    // uiParam and the reserved argument are not read; only the MAPI_LOGOFF_SHARED bit of flags
    // matters.
    virtual HRESULT Logoff(uintptr_t uiParam, ULONG flags, ULONG reserved) = 0;
    // Returns an admin object over the session's profile.
    virtual HRESULT AdminServices(ULONG flags, IMsgServiceAdmin** admin) = 0;
};

// Ties each interface type to its IID through platform::com::InterfaceId, so the COM helpers can
// find the IID from the type.
template <>
struct platform::com::InterfaceId<IMAPIProp> {
    static constexpr IID value = IID_IMAPIProp;
};
template <>
struct platform::com::InterfaceId<IMAPITable> {
    static constexpr IID value = IID_IMAPITable;
};
template <>
struct platform::com::InterfaceId<IMAPIFolder> {
    static constexpr IID value = IID_IMAPIFolder;
};
template <>
struct platform::com::InterfaceId<IMessage> {
    static constexpr IID value = IID_IMessage;
};
template <>
struct platform::com::InterfaceId<IMsgStore> {
    static constexpr IID value = IID_IMsgStore;
};
template <>
struct platform::com::InterfaceId<IMAPIAdviseSink> {
    static constexpr IID value = IID_IMAPIAdviseSink;
};
template <>
struct platform::com::InterfaceId<IMsgServiceAdmin> {
    static constexpr IID value = IID_IMsgServiceAdmin;
};
template <>
struct platform::com::InterfaceId<IMAPISession> {
    static constexpr IID value = IID_IMAPISession;
};

// The module's C functions, with MAPI's parameter lists.
using LPMAPIINITIALIZE = HRESULT (*)(void* init);
using LPMAPILOGONEX = HRESULT (*)(uintptr_t uiParam, void* profile, void* password, ULONG flags,
                                  IMAPISession** session);
using LPMAPIALLOCATEBUFFER = SCODE (*)(ULONG size, void** buffer);
using LPMAPIALLOCATEMORE = SCODE (*)(ULONG size, void* parent, void** buffer);
using LPMAPIFREEBUFFER = ULONG (*)(void* buffer);
using LPFREEPROWS = void (*)(LPSRowSet rows);
using LPHRGETONEPROP = HRESULT (*)(IMAPIProp* prop, ULONG tag, LPSPropValue* value);
using LPHRSETONEPROP = HRESULT (*)(IMAPIProp* prop, LPSPropValue value);
using LPHRALLOCADVISESINK = HRESULT (*)(LPNOTIFCALLBACK callback, void* context, IMAPIAdviseSink** sink);
using LPHRVALIDATEIPMSUBTREE = HRESULT (*)(IMsgStore* store, ULONG flags, ULONG* count, LPSPropValue* props,
                                           MAPIERROR** error);
using LPHRQUERYALLROWS = HRESULT (*)(IMAPITable* table, LPSPropTagArray tags, SRestriction* restriction,
                                     SSortOrderSet* sort, LONG maxRows, LPSRowSet* rows);
