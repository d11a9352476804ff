/*
 * Declares the slice of Outlook's automation interfaces the program uses, as abstract IDispatch
 * subclasses. The object classes implement the pure virtual raw and get_/put_ methods, and the
 * inline wrappers call them through check, which throws on failure, and take or takeText, which
 * adopt the one reference or BSTR handed back. The OUTLOOK_* macros generate these pairs and are
 * undefined after the last interface, so they reach no other file. Forward declarations and Ptr
 * aliases come first because the interfaces name each other, and the closing block gives each
 * interface its IID for com::iidOf.
 */
#pragma once
// The part of Outlook's automation object model the program calls, shaped
// like the wrappers a compiler generates from Outlook's type library: each
// interface has raw methods (`get_X`, `put_X`, `raw_X`) answering HRESULTs,
// and wrapper methods (`GetX`, `PutX`, `X`) that throw _com_error for a
// failed call and hand back smart pointers (`XPtr`), null for a null result.
// Every object also answers IDispatch: a property by name through
// GetIDsOfNames and Invoke with DISPATCH_PROPERTYGET.
//
// The objects behind these interfaces live in platform/mail/outlookom (see
// OutlookApplication.h); they belong to the thread that made them.
#include "platform/com/ComPtr.h"

// The folder numbers GetDefaultFolder takes; NameSpace accepts exactly these ten and answers
// E_INVALIDARG for any other value.
enum OlDefaultFolders : LONG {
    olFolderDeletedItems = 3,
    olFolderOutbox = 4,
    olFolderSentMail = 5,
    olFolderInbox = 6,
    olFolderCalendar = 9,
    olFolderContacts = 10,
    olFolderJournal = 11,
    olFolderNotes = 12,
    olFolderTasks = 13,
    olFolderDrafts = 16,
};

// What MAPIFolder's DefaultItemType answers.
enum OlItemType : LONG {
    olMailItem = 0,
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
    olJournalItem = 4,
    olNoteItem = 5,
};

// The Class values the objects report; NameSpace and Link answer theirs as a VT_INT through
// IDispatch.
enum OlObjectClass : LONG {
    olApplication = 0,
    olNamespace = 1,
    olFolder = 2,
    olAppointment = 26,
    olContact = 40,
    olDocument = 41,
    olJournal = 42,
    olMail = 43,
    olNote = 44,
    olPost = 45,
    olReport = 46,
    olRemote = 47,
    olTask = 48,
    olTaskRequest = 49,
    olMeetingRequest = 53,
    olDistributionList = 69,
    olLink = 76,
    olFolders = 15,
    olItems = 16,
};

// Declared before any definition so the Ptr aliases and one interface's methods can name another
// interface.
class _Application;
class _NameSpace;
class _Folders;
class MAPIFolder;
class _Items;
class _MailItem;
class _AppointmentItem;
class _ContactItem;
class _DistListItem;
class _DocumentItem;
class _JournalItem;
class _NoteItem;
class _PostItem;
class _RemoteItem;
class _ReportItem;
class _TaskItem;
class _TaskRequestItem;
class RecurrencePattern;
class Links;
class Link;

using _ApplicationPtr = _com_ptr_t<_Application>;
using _NameSpacePtr = _com_ptr_t<_NameSpace>;
using _FoldersPtr = _com_ptr_t<_Folders>;
using MAPIFolderPtr = _com_ptr_t<MAPIFolder>;
using _ItemsPtr = _com_ptr_t<_Items>;
using _MailItemPtr = _com_ptr_t<_MailItem>;
using _AppointmentItemPtr = _com_ptr_t<_AppointmentItem>;
using _ContactItemPtr = _com_ptr_t<_ContactItem>;
using _DistListItemPtr = _com_ptr_t<_DistListItem>;
using _DocumentItemPtr = _com_ptr_t<_DocumentItem>;
using _JournalItemPtr = _com_ptr_t<_JournalItem>;
using _NoteItemPtr = _com_ptr_t<_NoteItem>;
using _PostItemPtr = _com_ptr_t<_PostItem>;
using _RemoteItemPtr = _com_ptr_t<_RemoteItem>;
using _ReportItemPtr = _com_ptr_t<_ReportItem>;
using _TaskItemPtr = _com_ptr_t<_TaskItem>;
using _TaskRequestItemPtr = _com_ptr_t<_TaskRequestItem>;
using RecurrencePatternPtr = _com_ptr_t<RecurrencePattern>;
using LinksPtr = _com_ptr_t<Links>;
using LinkPtr = _com_ptr_t<Link>;

namespace platform::outlookom {

// Any failing HRESULT becomes a thrown _com_error through _com_issue_error; success codes such as
// S_FALSE pass, and the wrapper returns normally.
inline void check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

// The false argument adopts the pointer without AddRef, since a raw method's out object already
// carries the one reference the caller owns; a null pointer gives an empty smart pointer.
template <class I>
_com_ptr_t<I> take(I* p) {
    return _com_ptr_t<I>(p, false);
}

// Attach takes over the BSTR without copying, so the returned _bstr_t frees it; a null BSTR yields
// an empty _bstr_t.
inline _bstr_t takeText(BSTR text) {
    _bstr_t owned;
    owned.Attach(text);
    return owned;
}

}  // namespace platform::outlookom

// A read-only property of a plain type, a text property and their setters.
#define OUTLOOK_GET(Type, Name)                         \
    virtual HRESULT get_##Name(Type* value) = 0;        \
    Type Get##Name() {                                  \
        Type value{};                                   \
        platform::outlookom::check(get_##Name(&value)); \
        return value;                                   \
    }
// The setter passes the value straight through and throws on failure; unlike the getters, it has
// nothing to adopt.
#define OUTLOOK_PUT(Type, Name)                        \
    virtual HRESULT put_##Name(Type value) = 0;        \
    void Put##Name(Type value) {                       \
        platform::outlookom::check(put_##Name(value)); \
    }
// The BSTR starts null and, once the call succeeds, is adopted by takeText, so the caller never
// frees it by hand.
#define OUTLOOK_GET_TEXT(Name)                          \
    virtual HRESULT get_##Name(BSTR* value) = 0;        \
    _bstr_t Get##Name() {                               \
        BSTR value = nullptr;                           \
        platform::outlookom::check(get_##Name(&value)); \
        return platform::outlookom::takeText(value);    \
    }
// The _bstr_t keeps the text and lends its BSTR for the call, so the argument stays owned by the
// caller.
#define OUTLOOK_PUT_TEXT(Name)                                   \
    virtual HRESULT put_##Name(BSTR value) = 0;                  \
    void Put##Name(const _bstr_t& value) {                       \
        platform::outlookom::check(put_##Name(value.GetBSTR())); \
    }
// A succeeding call that leaves the pointer null gives an empty smart pointer rather than an
// error, which is how Link's Item reports a missing target.
#define OUTLOOK_GET_OBJECT(Type, Name)                  \
    virtual HRESULT get_##Name(Type** value) = 0;       \
    _com_ptr_t<Type> Get##Name() {                      \
        Type* value = nullptr;                          \
        platform::outlookom::check(get_##Name(&value)); \
        return platform::outlookom::take(value);        \
    }

// The root object: GetNamespace passes its type text to the raw method and adopts the namespace it
// hands back.
class _Application : public IDispatch {
public:
    virtual HRESULT raw_GetNamespace(BSTR type, _NameSpace** ns) = 0;
    _NameSpacePtr GetNamespace(const _bstr_t& type) {
        _NameSpace* ns = nullptr;
        platform::outlookom::check(raw_GetNamespace(type.GetBSTR(), &ns));
        return platform::outlookom::take(ns);
    }
};

class _NameSpace : public IDispatch {
public:
    OUTLOOK_GET_OBJECT(_Folders, Folders)
    virtual HRESULT raw_GetDefaultFolder(OlDefaultFolders kind, MAPIFolder** folder) = 0;
    // The store id may be left out (an empty variant).
    virtual HRESULT raw_GetFolderFromID(BSTR entryId, VARIANT storeId, MAPIFolder** folder) = 0;
    // Hands back a plain IDispatch because the item's interface depends on its message class;
    // callers query for _MailItem and the rest.
    virtual HRESULT raw_GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch** item) = 0;
    // Takes a path in a text variant; NameSpace accepts only an absolute one and succeeds without
    // change when the path is already in the profile.
    virtual HRESULT raw_AddStore(VARIANT store) = 0;
    // Takes the store's top folder, and the pointer is only borrowed for the call.
    virtual HRESULT raw_RemoveStore(MAPIFolder* folder) = 0;

    MAPIFolderPtr GetDefaultFolder(OlDefaultFolders kind) {
        MAPIFolder* folder = nullptr;
        platform::outlookom::check(raw_GetDefaultFolder(kind, &folder));
        return platform::outlookom::take(folder);
    }
    // The default _variant_t() is VT_EMPTY, which lets the lookup search every store of the
    // profile.
    MAPIFolderPtr GetFolderFromID(const _bstr_t& entryId, const _variant_t& storeId = _variant_t()) {
        MAPIFolder* folder = nullptr;
        platform::outlookom::check(raw_GetFolderFromID(entryId.GetBSTR(), storeId, &folder));
        return platform::outlookom::take(folder);
    }
    IDispatchPtr GetItemFromID(const _bstr_t& entryId, const _variant_t& storeId = _variant_t()) {
        IDispatch* item = nullptr;
        platform::outlookom::check(raw_GetItemFromID(entryId.GetBSTR(), storeId, &item));
        return platform::outlookom::take(item);
    }
    void AddStore(const _variant_t& store) { platform::outlookom::check(raw_AddStore(store)); }
    void RemoveStore(MAPIFolder* folder) { platform::outlookom::check(raw_RemoveStore(folder)); }
};

// The folders of a profile or of one parent folder.
class _Folders : public IDispatch {
public:
    OUTLOOK_GET(LONG, Count)
    virtual HRESULT raw_GetFirst(MAPIFolder** folder) = 0;
    // Takes no position, so the collection object itself must remember how far GetFirst and
    // earlier GetNext calls went.
    virtual HRESULT raw_GetNext(MAPIFolder** folder) = 0;
    // The folder kind may be left out (an empty variant).
    virtual HRESULT raw_Add(BSTR name, VARIANT type, MAPIFolder** folder) = 0;

    MAPIFolderPtr GetFirst() {
        MAPIFolder* folder = nullptr;
        platform::outlookom::check(raw_GetFirst(&folder));
        return platform::outlookom::take(folder);
    }
    MAPIFolderPtr GetNext() {
        MAPIFolder* folder = nullptr;
        platform::outlookom::check(raw_GetNext(&folder));
        return platform::outlookom::take(folder);
    }
    // The default type variant is VT_EMPTY, the left-out case that the raw method's comment
    // allows.
    MAPIFolderPtr Add(const _bstr_t& name, const _variant_t& type = _variant_t()) {
        MAPIFolder* folder = nullptr;
        platform::outlookom::check(raw_Add(name.GetBSTR(), type, &folder));
        return platform::outlookom::take(folder);
    }
};

// Read-only here: a folder gives its ids and name as text, and its subfolders and items as new
// collection objects.
class MAPIFolder : public IDispatch {
public:
    OUTLOOK_GET_OBJECT(IDispatch, Parent)
    OUTLOOK_GET_TEXT(EntryID)
    OUTLOOK_GET_TEXT(StoreID)
    OUTLOOK_GET_TEXT(Name)
    OUTLOOK_GET_OBJECT(_Folders, Folders)
    OUTLOOK_GET_OBJECT(_Items, Items)
    OUTLOOK_GET(OlItemType, DefaultItemType)
};

class _Items : public IDispatch {
public:
    OUTLOOK_GET(LONG, Count)
    // By 1-based position.
    virtual HRESULT raw_Item(VARIANT index, IDispatch** item) = 0;
    // As with _Folders, GetFirst and GetNext take no position, so the cursor lives in the
    // collection object.
    virtual HRESULT raw_GetFirst(IDispatch** item) = 0;
    virtual HRESULT raw_GetNext(IDispatch** item) = 0;
    // A new collection of the items that match the filter (ItemFilter.h).
    virtual HRESULT raw_Restrict(BSTR filter, _Items** items) = 0;
    // The first match in the collection's order; FindNext the next one.
    virtual HRESULT raw_Find(BSTR filter, IDispatch** item) = 0;
    virtual HRESULT raw_FindNext(IDispatch** item) = 0;

    // Restrict hands back a separate collection, while Find and FindNext share a search state kept
    // in this one, since FindNext takes no filter.
    _ItemsPtr Restrict(const _bstr_t& filter) {
        _Items* items = nullptr;
        platform::outlookom::check(raw_Restrict(filter.GetBSTR(), &items));
        return platform::outlookom::take(items);
    }
    IDispatchPtr Find(const _bstr_t& filter) {
        IDispatch* item = nullptr;
        platform::outlookom::check(raw_Find(filter.GetBSTR(), &item));
        return platform::outlookom::take(item);
    }
    IDispatchPtr FindNext() {
        IDispatch* item = nullptr;
        platform::outlookom::check(raw_FindNext(&item));
        return platform::outlookom::take(item);
    }
    IDispatchPtr Item(const _variant_t& index) {
        IDispatch* item = nullptr;
        platform::outlookom::check(raw_Item(index, &item));
        return platform::outlookom::take(item);
    }
    IDispatchPtr GetFirst() {
        IDispatch* item = nullptr;
        platform::outlookom::check(raw_GetFirst(&item));
        return platform::outlookom::take(item);
    }
    IDispatchPtr GetNext() {
        IDispatch* item = nullptr;
        platform::outlookom::check(raw_GetNext(&item));
        return platform::outlookom::take(item);
    }
};

// What every item interface has (in the type library each repeats them).
class OutlookItem : public IDispatch {
public:
    // Class tells which item interface to query for; an item object answers only the one of its
    // class, and OutlookItem itself has no IID.
    OUTLOOK_GET(OlObjectClass, Class)
    OUTLOOK_GET_TEXT(EntryID)
    OUTLOOK_GET_TEXT(Subject)
    OUTLOOK_PUT_TEXT(Subject)
    OUTLOOK_GET(DATE, CreationTime)
    OUTLOOK_GET(DATE, LastModificationTime)
    virtual HRESULT raw_Copy(IDispatch** copy) = 0;
    // Hands back a new object for the item in the destination folder, and the destination pointer
    // is only borrowed.
    virtual HRESULT raw_Move(MAPIFolder* destination, IDispatch** moved) = 0;
    virtual HRESULT raw_Save() = 0;
    virtual HRESULT raw_Delete() = 0;

    IDispatchPtr Copy() {
        IDispatch* copy = nullptr;
        platform::outlookom::check(raw_Copy(&copy));
        return platform::outlookom::take(copy);
    }
    IDispatchPtr Move(MAPIFolder* destination) {
        IDispatch* moved = nullptr;
        platform::outlookom::check(raw_Move(destination, &moved));
        return platform::outlookom::take(moved);
    }
    void Save() { platform::outlookom::check(raw_Save()); }
    void Delete() { platform::outlookom::check(raw_Delete()); }
};

// Mail and post items add sent and received dates; FlagStatus is the only writable member of the
// mail item's own.
class _MailItem : public OutlookItem {
public:
    OUTLOOK_GET(DATE, SentOn)
    OUTLOOK_GET(DATE, ReceivedTime)
    OUTLOOK_GET(LONG, FlagStatus)
    OUTLOOK_PUT(LONG, FlagStatus)
};

class _PostItem : public OutlookItem {
public:
    OUTLOOK_GET(DATE, SentOn)
    OUTLOOK_GET(DATE, ReceivedTime)
};

class RecurrencePattern : public IDispatch {
public:
    // 5 is yearly.
    OUTLOOK_GET(LONG, RecurrenceType)
};

// The items a contact or an appointment is linked with.
class Link : public IDispatch {
public:
    // Null when the linked item is gone.
    OUTLOOK_GET_OBJECT(IDispatch, Item)
};

// Count and Item both read the entry ids fixed when the Links object was made, so items linked
// later are not seen through an existing Links.
class Links : public IDispatch {
public:
    OUTLOOK_GET(LONG, Count)
    // By 1-based position.
    virtual HRESULT raw_Item(VARIANT index, Link** link) = 0;
    // Each call hands back a new Link, so two calls for one position give two objects.
    LinkPtr Item(const _variant_t& index) {
        Link* link = nullptr;
        platform::outlookom::check(raw_Item(index, &link));
        return platform::outlookom::take(link);
    }
};

// An appointment's recurrence pattern and links come back as separate objects; its Start, End and
// AllDayEvent are writable.
class _AppointmentItem : public OutlookItem {
public:
    virtual HRESULT raw_GetRecurrencePattern(RecurrencePattern** pattern) = 0;
    RecurrencePatternPtr GetRecurrencePattern() {
        RecurrencePattern* pattern = nullptr;
        platform::outlookom::check(raw_GetRecurrencePattern(&pattern));
        return platform::outlookom::take(pattern);
    }
    OUTLOOK_GET_OBJECT(Links, Links)
    OUTLOOK_GET(DATE, Start)
    OUTLOOK_PUT(DATE, Start)
    OUTLOOK_GET(DATE, End)
    OUTLOOK_PUT(DATE, End)
    OUTLOOK_GET(VARIANT_BOOL, AllDayEvent)
    OUTLOOK_PUT(VARIANT_BOOL, AllDayEvent)
};

// Contacts share Links with appointments and add writable dates, a writable name and a writable
// first e-mail address.
class _ContactItem : public OutlookItem {
public:
    OUTLOOK_GET_OBJECT(Links, Links)
    OUTLOOK_GET(DATE, Birthday)
    OUTLOOK_PUT(DATE, Birthday)
    OUTLOOK_GET(DATE, Anniversary)
    OUTLOOK_PUT(DATE, Anniversary)
    OUTLOOK_GET_TEXT(FullName)
    OUTLOOK_PUT_TEXT(FullName)
    OUTLOOK_GET_TEXT(Email1Address)
    OUTLOOK_PUT_TEXT(Email1Address)
};

// Task items are read-only here: dates and the CardData text only.
class _TaskItem : public OutlookItem {
public:
    OUTLOOK_GET(DATE, StartDate)
    OUTLOOK_GET(DATE, DueDate)
    OUTLOOK_GET(DATE, DateCompleted)
    OUTLOOK_GET_TEXT(CardData)
};

// These item kinds carry only the members common to every item.
class _DistListItem : public OutlookItem {};
class _DocumentItem : public OutlookItem {};
class _JournalItem : public OutlookItem {};
class _NoteItem : public OutlookItem {};
class _RemoteItem : public OutlookItem {};
class _ReportItem : public OutlookItem {};
class _TaskRequestItem : public OutlookItem {};

#undef OUTLOOK_GET
#undef OUTLOOK_PUT
#undef OUTLOOK_GET_TEXT
#undef OUTLOOK_PUT_TEXT
#undef OUTLOOK_GET_OBJECT

// The class id that CoCreateInstance is given to make Outlook.Application.
inline constexpr CLSID CLSID_OutlookApplication{
    0x0006F03A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Outlook's interface ids: {000630xx-0000-0000-C000-000000000046}.
#define OUTLOOK_INTERFACE_ID(Interface, number)                                                               \
    template <>                                                                                               \
    struct platform::com::InterfaceId<Interface> {                                                            \
        static constexpr IID value{number, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}; \
    };
// Each line specializes com::InterfaceId for one interface; OmObject compares a requested IID
// against these through com::iidOf, and the macro is undefined after the list.
OUTLOOK_INTERFACE_ID(_Application, 0x00063001)
OUTLOOK_INTERFACE_ID(_NameSpace, 0x00063002)
OUTLOOK_INTERFACE_ID(MAPIFolder, 0x00063006)
OUTLOOK_INTERFACE_ID(_Folders, 0x00063040)
OUTLOOK_INTERFACE_ID(_Items, 0x00063041)
OUTLOOK_INTERFACE_ID(_DocumentItem, 0x00063020)
OUTLOOK_INTERFACE_ID(_ContactItem, 0x00063021)
OUTLOOK_INTERFACE_ID(_JournalItem, 0x00063022)
OUTLOOK_INTERFACE_ID(_RemoteItem, 0x00063023)
OUTLOOK_INTERFACE_ID(_PostItem, 0x00063024)
OUTLOOK_INTERFACE_ID(_NoteItem, 0x00063025)
OUTLOOK_INTERFACE_ID(_ReportItem, 0x00063026)
OUTLOOK_INTERFACE_ID(_AppointmentItem, 0x00063033)
OUTLOOK_INTERFACE_ID(_MailItem, 0x00063034)
OUTLOOK_INTERFACE_ID(_TaskItem, 0x00063035)
OUTLOOK_INTERFACE_ID(_TaskRequestItem, 0x00063036)
OUTLOOK_INTERFACE_ID(_DistListItem, 0x00063081)
OUTLOOK_INTERFACE_ID(RecurrencePattern, 0x00063044)
OUTLOOK_INTERFACE_ID(Link, 0x00063089)
OUTLOOK_INTERFACE_ID(Links, 0x0006308A)
#undef OUTLOOK_INTERFACE_ID
