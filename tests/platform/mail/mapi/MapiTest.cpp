/*
 * Tests the MAPI facade that the platform layer provides as mapi32.dll, run against a simulated
 * mail profile and its store files. Mapi32 reaches the library only through LoadLibraryW and
 * GetProcAddress. MapiFacade logs on and walks stores and folders through the stores and hierarchy
 * tables. MapiServices adds service administration and an advise sink whose notifications Heard
 * records. Faults are armed by name on sim with Rule once, times, always or after, and ManualClock
 * makes delays and timed waits exact, so results and timings are checked to the tick.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/com/Modules.h"
#include "platform/mail/mapi/Mapi.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/process/Event.h"
#include "platform/text/Utf.h"
#include "platform/time/Clock.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

// Every logon in this file, including the second session and the child process, passes these same
// flags.
constexpr ULONG kLogonFlags = 0x0010806A;

// The library as the backup reaches it: through LoadLibraryW and
// GetProcAddress only.
struct Mapi32 {
    // Null until load succeeds; the function pointers below stay null for a module that fails to
    // load or an export that cannot be found.
    HMODULE module = nullptr;
    LPMAPIINITIALIZE initialize = nullptr;
    LPMAPILOGONEX logon = nullptr;
    LPMAPIFREEBUFFER freeBuffer = nullptr;
    LPFREEPROWS freeRows = nullptr;
    LPHRGETONEPROP getOneProp = nullptr;
    LPHRSETONEPROP setOneProp = nullptr;
    LPHRVALIDATEIPMSUBTREE validate = nullptr;
    LPHRQUERYALLROWS queryAllRows = nullptr;

    Mapi32() = default;
    // Not copyable: the destructor frees the module, and a copy would free it twice.
    Mapi32(const Mapi32&) = delete;
    Mapi32& operator=(const Mapi32&) = delete;
    // Stdcall exports are looked up by their decorated names, where @N is the byte count of the
    // arguments, e.g. HrGetOneProp@12 for three 4-byte arguments; the plain name does not resolve.
    void load(LPCWSTR name) {
        module = LoadLibraryW(name);
        if (!module) return;
        get(initialize, "MAPIInitialize");
        get(logon, "MAPILogonEx");
        get(freeBuffer, "MAPIFreeBuffer");
        get(freeRows, "FreeProws@4");
        get(getOneProp, "HrGetOneProp@12");
        get(setOneProp, "HrSetOneProp@8");
        get(validate, "HrValidateIPMSubtree@20");
        get(queryAllRows, "HrQueryAllRows@24");
    }
    ~Mapi32() {
        if (module) FreeLibrary(module);
    }
    // Casts the looked-up address to the member's own function type; a missing export leaves the
    // member null.
    template <class F>
    void get(F& f, const char* name) {
        f = reinterpret_cast<F>(GetProcAddress(module, name));
    }
};

// Laid out like SPropTagArray, a count followed by the tags, so get() can pass it where an
// SPropTagArray* is expected without a heap allocation.
template <size_t N>
struct Tags {
    // Defaults to N but can be set to any value, which lets a test claim more tags than the array
    // holds.
    ULONG cValues = N;
    ULONG aulPropTag[N];
    SPropTagArray* get() { return reinterpret_cast<SPropTagArray*>(this); }
};

// Deduces N from the argument count and casts each tag to ULONG; e.g. tags(PR_ENTRYID,
// PR_DISPLAY_NAME_W) gives a Tags<2> with cValues 2.
template <class... T>
Tags<sizeof...(T)> tags(T... t) {
    return {sizeof...(T), {static_cast<ULONG>(t)...}};
}

// Linear scan for an exact tag match; a property returned as PT_ERROR carries a different tag and
// so is not found, giving nullptr.
const SPropValue* find(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

// Copies the cb bytes out, so the result stays valid after the row set or buffer that held them is
// freed.
Binary bytes(const SBinary& bin) {
    return Binary(bin.lpb, bin.lpb + bin.cb);
}

// Tests reach the facade through mapi, session and store; the helpers below open stores and
// folders and check every call they make.
class MapiFacade : public testsupport::OutlookSimTest {
protected:
    // Initializing twice must succeed both times.
    void SetUp() override {
        mapi.load(u"mapi32.dll");
        ASSERT_TRUE(mapi.module);
        // MAPI_MULTITHREAD_NOTIFICATIONS delivers notifications on a thread of their own, which
        // MapiServices checks.
        MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
        ASSERT_EQ(mapi.initialize(&init), S_OK);
        ASSERT_EQ(mapi.initialize(&init), S_OK);
    }
    // Lets go of the store before the session logs off, and of both before the base class's
    // TearDown runs.
    void TearDown() override {
        store.Release();
        if (session) session->Logoff(0, 0, 0);
        session.Release();
        testsupport::OutlookSimTest::TearDown();
    }

    // A failed ASSERT here returns from this helper only, not from the calling test.
    void logOn() {
        ASSERT_EQ(mapi.logon(0, nullptr, nullptr, kLogonFlags, &session), S_OK);
    }

    // Every store's row in the stores table.
    LPSRowSet storesTable(SPropTagArray* columns) {
        CComPtr<IMAPITable> table;
        EXPECT_EQ(session->GetMsgStoresTable(0, &table), S_OK);
        LPSRowSet rows = nullptr;
        EXPECT_EQ(mapi.queryAllRows(table, columns, nullptr, nullptr, 0, &rows), S_OK);
        return rows;
    }

    // Picks the store by its row in the stores table, the default store being row 0; an index past
    // the last row returns an empty pointer. Each store entry id is expected to be 24 bytes.
    CComPtr<IMsgStore> openStore(size_t index) {
        auto columns = tags(PR_ENTRYID);
        LPSRowSet rows = storesTable(columns.get());
        CComPtr<IMsgStore> opened;
        if (rows && index < rows->cRows) {
            const SBinary& id = rows->aRow[index].lpProps[0].Value.bin;
            EXPECT_EQ(id.cb, 24u);
            EXPECT_EQ(session->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IID_IMsgStore, 0x91,
                                            &opened),
                      S_OK);
        }
        // The entry id points into rows, so rows are freed only after OpenMsgStore has used it.
        mapi.freeRows(rows);
        return opened;
    }

    // OpenEntry hands back a reference the caller owns; Attach takes it over without another
    // AddRef, so the CComPtr's release is the only one.
    CComPtr<IMAPIFolder> openFolder(IMsgStore* in, const Binary& id) {
        ULONG type = 0;
        IUnknown* object = nullptr;
        EXPECT_EQ(in->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(id.data())),
                                &IID_IMAPIFolder, MAPI_BEST_ACCESS, &type, &object),
                  S_OK);
        CComPtr<IMAPIFolder> folder;
        folder.Attach(static_cast<IMAPIFolder*>(object));
        return folder;
    }

    CComPtr<IMAPIFolder> topFolder(IMsgStore* in) {
        LPSPropValue value = nullptr;
        // Entry id of the IPM subtree's root folder; if no value comes back, an empty pointer is
        // returned.
        EXPECT_EQ(mapi.getOneProp(in, PR_IPM_SUBTREE_ENTRYID, &value), S_OK);
        if (!value) return {};
        // Copied before freeBuffer, since the id lives in the freed buffer.
        const Binary id = bytes(value->Value.bin);
        mapi.freeBuffer(value);
        return openFolder(in, id);
    }

    // The subfolder of that name, through the hierarchy table.
    CComPtr<IMAPIFolder> child(IMsgStore* in, IMAPIFolder* parent, const std::u16string& name) {
        CComPtr<IMAPITable> table;
        EXPECT_EQ(parent->GetHierarchyTable(0, &table), S_OK);
        auto columns = tags(PR_ENTRYID, PR_DISPLAY_NAME_W);
        LPSRowSet rows = nullptr;
        EXPECT_EQ(mapi.queryAllRows(table, columns.get(), nullptr, nullptr, 0, &rows), S_OK);
        Binary id;
        // Column 1 is the wide display name; if names repeat, the last matching row wins.
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            if (rows->aRow[i].lpProps[1].Value.lpszW == name) id = bytes(rows->aRow[i].lpProps[0].Value.bin);
        mapi.freeRows(rows);
        // No match gives an empty pointer, which tests use to see that a folder is absent.
        if (id.empty()) return {};
        return openFolder(in, id);
    }

    Mapi32 mapi;
    CComPtr<IMAPISession> session;
    // Held by the fixture so TearDown releases it before logging off, even when a test ends early.
    CComPtr<IMsgStore> store;
};

TEST_F(MapiFacade, ExportsResolveByTheirDecoratedNamesAndPathsLoadByLastComponent) {
    EXPECT_TRUE(mapi.logon && mapi.freeBuffer && mapi.freeRows && mapi.getOneProp && mapi.setOneProp &&
                mapi.validate && mapi.queryAllRows);
    EXPECT_TRUE(GetProcAddress(mapi.module, "MAPIAllocateBuffer"));
    EXPECT_TRUE(GetProcAddress(mapi.module, "MAPIAllocateMore"));
    // Only decorated names are exported for the stdcall functions.
    EXPECT_FALSE(GetProcAddress(mapi.module, "HrGetOneProp"));

    const auto allocSink = reinterpret_cast<LPHRALLOCADVISESINK>(GetProcAddress(mapi.module, "HrAllocAdviseSink@12"));
    ASSERT_TRUE(allocSink);
    int heard = 0;
    IMAPIAdviseSink* sink = nullptr;
    ASSERT_EQ(allocSink(
                  [](void* context, ULONG count, NOTIFICATION*) -> LONG {
                      *static_cast<int*>(context) += static_cast<int>(count);
                      return 0;
                  },
                  &heard, &sink),
              S_OK);
    // The callback adds the count to its context and never reads the notifications, so OnNotify(2,
    // nullptr) leaves heard at 2.
    sink->OnNotify(2, nullptr);
    EXPECT_EQ(heard, 2);
    sink->Release();

    sim.installOutlook(12);
    // After installOutlook, a load by full path resolves by the path's last component, the
    // library's file name.
    const HMODULE other = LoadLibraryW(u"C:\\Program Files\\Common Files\\System\\MSMAPI\\1033\\MSMAPI32.DLL");
    EXPECT_TRUE(other);
    if (other) {
        EXPECT_TRUE(GetProcAddress(other, "MAPILogonEx"));
        FreeLibrary(other);
    }
}

TEST_F(MapiFacade, LogonNeedsADefaultProfile) {
    // No profile exists yet: logon fails and leaves session empty.
    EXPECT_EQ(mapi.logon(0, nullptr, nullptr, kLogonFlags, &session), MAPI_E_LOGON_FAILED);
    EXPECT_FALSE(session);
}

TEST_F(MapiFacade, StoresTableHasARowPerStoreWithTheDefaultFlag) {
    sim.createProfile();
    CString path;
    const ServiceUid service = sim.addStore(u"Archive", StoreFormat::Ansi, path);
    logOn();
    // Columns are read back by position: 0 name, 1 default flag, 2 service UID, 3 entry id, 4
    // record key.
    auto columns = tags(PR_DISPLAY_NAME_A, PR_DEFAULT_STORE, PR_SERVICE_UID, PR_ENTRYID, PR_RECORD_KEY);
    LPSRowSet rows = storesTable(columns.get());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->cRows, 2u);
    // createProfile's own store, Mailbox, comes first and is the only one flagged default.
    EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "Mailbox");
    EXPECT_EQ(rows->aRow[0].lpProps[1].Value.b, 1);
    EXPECT_STREQ(rows->aRow[1].lpProps[0].Value.lpszA, "Archive");
    EXPECT_EQ(rows->aRow[1].lpProps[1].Value.b, 0);
    EXPECT_EQ(bytes(rows->aRow[1].lpProps[2].Value.bin), Binary(service.begin(), service.end()));
    const Binary entryId = bytes(rows->aRow[1].lpProps[3].Value.bin);
    ASSERT_EQ(entryId.size(), 24u);
    // The 24-byte entry id holds the store's 16-byte service UID at bytes 4 to 19, followed by 4
    // zero bytes: 4 + 16 + 4 = 24.
    EXPECT_EQ(Binary(entryId.begin() + 4, entryId.begin() + 20), Binary(service.begin(), service.end()));
    EXPECT_EQ(Binary(entryId.begin() + 20, entryId.end()), Binary(4, 0));
    mapi.freeRows(rows);
}

TEST_F(MapiFacade, OpenMsgStoreFailsForMissingAndDamagedFiles) {
    sim.createProfile();
    CString damaged, missing;
    sim.addStore(u"Damaged", StoreFormat::Unicode, damaged);
    sim.addStore(u"Missing", StoreFormat::Unicode, missing);
    {
        // Overwrites bytes from offset 100 so the file no longer reads as a store, while it still
        // exists.
        FILE* f = fopen(damaged.toUtf8().c_str(), "r+b");
        ASSERT_TRUE(f);
        fseek(f, 100, SEEK_SET);
        fputs("not a store any more, not a store any more", f);
        fclose(f);
    }
    sim.deleteStoreFile(missing);
    logOn();
    auto columns = tags(PR_ENTRYID);
    LPSRowSet rows = storesTable(columns.get());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->cRows, 3u);
    // Each call opens and at once releases its store; only the result matters.
    const auto open = [&](ULONG row) {
        const SBinary& id = rows->aRow[row].lpProps[0].Value.bin;
        CComPtr<IMsgStore> opened;
        return session->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IID_IMsgStore, 0x90, &opened);
    };
    EXPECT_EQ(open(0), S_OK);
    // Row 1 is the damaged file, row 2 the deleted one.
    EXPECT_EQ(open(1), MAPI_E_CORRUPT_STORE);
    EXPECT_EQ(open(2), MAPI_E_NOT_FOUND);
    mapi.freeRows(rows);
}

TEST_F(MapiFacade, HierarchyTablesWalkTheFolderTree) {
    sim.createProfile();
    // Inbox already exists in the default store, so this adds Projects below it and 2026 below
    // that.
    sim.addFolder(sim.defaultStorePath(), u"Inbox/Projects/2026");
    logOn();
    store = openStore(0);
    ASSERT_TRUE(store);
    std::set<std::u16string> paths;
    // Visits every folder depth first and records its path joined with '/'; the ASSERTs inside
    // return from the lambda only.
    std::function<void(IMAPIFolder*, const std::u16string&)> walk = [&](IMAPIFolder* folder,
                                                                       const std::u16string& path) {
        CComPtr<IMAPITable> table;
        ASSERT_EQ(folder->GetHierarchyTable(0, &table), S_OK);
        ULONG status = 1;
        EXPECT_EQ(table->WaitForCompletion(0, 1000, &status), S_OK);
        EXPECT_EQ(status, TBLSTAT_COMPLETE);
        auto columns = tags(PR_ENTRYID, PR_DISPLAY_NAME_W);
        ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
        // Rows are read one at a time from the start until a read returns none.
        ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
        for (;;) {
            LPSRowSet rows = nullptr;
            ASSERT_EQ(table->QueryRows(1, 0, &rows), S_OK);
            if (rows->cRows == 0) {
                mapi.freeRows(rows);
                break;
            }
            const std::u16string name = rows->aRow[0].lpProps[1].Value.lpszW;
            const std::u16string childPath = path.empty() ? name : path + u"/" + name;
            paths.insert(childPath);
            // Each row set is freed before recursing, so a level holds only its own table while
            // the next level is walked.
            CComPtr<IMAPIFolder> sub = openFolder(store, bytes(rows->aRow[0].lpProps[0].Value.bin));
            mapi.freeRows(rows);
            walk(sub, childPath);
        }
    };
    CComPtr<IMAPIFolder> top = topFolder(store);
    ASSERT_TRUE(top);
    walk(top, u"");
    // createProfile's store brings the standard folders; the Inbox chain was added above.
    for (const char16_t* expected : {u"Inbox", u"Inbox/Projects", u"Inbox/Projects/2026", u"Deleted Items",
                                     u"Calendar", u"Contacts", u"Sent Items"})
        EXPECT_TRUE(paths.contains(expected)) << platform::utf16ToUtf8(expected);
}

TEST_F(MapiFacade, CopyMessagesBetweenStoresKeepsWholeBagsAndAttachments) {
    const CString source = sim.createProfile();
    CString targetPath;
    sim.addStore(u"Backup", StoreFormat::Unicode, targetPath);
    // A fixed creation time, so the copy's value can be compared with the source's exactly.
    const FILETIME created{0x11111111, 0x01D00000};
    sim.addItem(source, u"Inbox", u"IPM.Note",
                {{PR_SUBJECT_W, std::u16string(u"first")}, {PR_CREATION_TIME, created}, {PR_IMPORTANCE, 2}},
                {{{PR_ATTACH_LONG_FILENAME_W, std::u16string(u"a.txt")}, {PR_ATTACH_DATA_BIN, Binary{1, 2, 3}}}});
    sim.addItem(source, u"Inbox", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"second")}});
    logOn();
    store = openStore(0);
    CComPtr<IMsgStore> target = openStore(1);
    ASSERT_TRUE(store && target);
    CComPtr<IMAPIFolder> inbox = child(store, topFolder(store), u"Inbox");
    ASSERT_TRUE(inbox);
    CComPtr<IMAPIFolder> into;
    // OPEN_IF_EXISTS makes this work whether or not the target already has an Inbox.
    ASSERT_EQ(topFolder(target)->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Inbox"), nullptr, nullptr,
                                              OPEN_IF_EXISTS, &into),
              S_OK);

    CComPtr<IMAPITable> contents;
    ASSERT_EQ(inbox->GetContentsTable(0, &contents), S_OK);
    auto columns = tags(PR_ENTRYID);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(mapi.queryAllRows(contents, columns.get(), nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    std::vector<SBinary> ids;
    // ids point into rows, which stay allocated until their last use below, after the refused
    // calls.
    for (ULONG i = 0; i < rows->cRows; ++i) ids.push_back(rows->aRow[i].lpProps[0].Value.bin);
    ENTRYLIST list{static_cast<ULONG>(ids.size()), ids.data()};
    // Both messages go in one call into the target's Inbox.
    ASSERT_EQ(inbox->CopyMessages(&list, &IID_IMAPIFolder, static_cast<IMAPIFolder*>(into), 0, nullptr, 0), S_OK);

    // A bad SBinary size is refused before anything is read or copied.
    SBinary bad{4096, ids[0].lpb};
    ENTRYLIST badList{1, &bad};
    EXPECT_EQ(inbox->CopyMessages(&badList, &IID_IMAPIFolder, static_cast<IMAPIFolder*>(into), 0, nullptr, 0),
              MAPI_E_INVALID_PARAMETER);
    // A count of 5000000 with a null array is refused as well.
    ENTRYLIST lying{5000000, nullptr};
    EXPECT_EQ(inbox->CopyMessages(&lying, &IID_IMAPIFolder, static_cast<IMAPIFolder*>(into), 0, nullptr, 0),
              MAPI_E_INVALID_PARAMETER);
    ULONG type = 0;
    IUnknown* object = nullptr;
    // One byte short of the 24-byte entry id.
    EXPECT_EQ(store->OpenEntry(23, reinterpret_cast<LPENTRYID>(ids[0].lpb), nullptr, 0, &type, &object),
              MAPI_E_INVALID_PARAMETER);
    mapi.freeRows(rows);

    const auto sourceFolders = sim.snapshot(source).folders;
    const auto targetFolders = sim.snapshot(targetPath).folders;
    // Folders are keyed by path from the store's root folder, and the item lists of the two
    // Inboxes must be equal.
    const auto expected = sourceFolders.at(u"Top of Personal Folders/Inbox");
    const auto actual = targetFolders.at(u"Top of Personal Folders/Inbox");
    EXPECT_EQ(expected.items, actual.items);
}

TEST_F(MapiFacade, NamesAndPropertiesInAnsiAndUnicode) {
    sim.createProfile();
    logOn();
    store = openStore(0);
    CComPtr<IMAPIFolder> top = topFolder(store);
    CComPtr<IMAPIFolder> wide, narrow, again;
    // One folder is created through the wide name with MAPI_UNICODE and the other through the
    // narrow name; each must read back in the other form.
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char16_t*>(u"Übersicht"), nullptr, nullptr,
                                MAPI_UNICODE, &wide),
              S_OK);
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Ärger"), nullptr, nullptr, 0, &narrow), S_OK);
    // A second create of the same name collides unless OPEN_IF_EXISTS asks for the existing
    // folder.
    EXPECT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Ärger"), nullptr, nullptr, 0, &again),
              MAPI_E_COLLISION);
    EXPECT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Ärger"), nullptr, nullptr, OPEN_IF_EXISTS, &again),
              S_OK);

    LPSPropValue value = nullptr;
    ASSERT_EQ(mapi.getOneProp(wide, PR_DISPLAY_NAME_A, &value), S_OK);
    EXPECT_STREQ(value->Value.lpszA, "Übersicht");
    mapi.freeBuffer(value);
    ASSERT_EQ(mapi.getOneProp(narrow, PR_DISPLAY_NAME_W, &value), S_OK);
    EXPECT_EQ(std::u16string(value->Value.lpszW), u"Ärger");
    mapi.freeBuffer(value);
    // A folder created as FOLDER_GENERIC without a class reads back with the class IPF.Note.
    ASSERT_EQ(mapi.getOneProp(narrow, PR_CONTAINER_CLASS_W, &value), S_OK);
    EXPECT_EQ(std::u16string(value->Value.lpszW), u"IPF.Note");
    mapi.freeBuffer(value);

    SPropValue comment;
    comment.ulPropTag = PR_COMMENT_W;
    comment.Value.lpszW = const_cast<char16_t*>(u"notes");
    EXPECT_EQ(mapi.setOneProp(narrow, &comment), S_OK);
    auto columns = tags(PR_COMMENT_W, PR_SUBJECT_W, PR_CONTENT_COUNT);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // Asking for an absent property makes the call return MAPI_W_ERRORS_RETURNED with a value per
    // tag: the missing one comes back with PT_ERROR in its tag and MAPI_E_NOT_FOUND as its value.
    EXPECT_EQ(narrow->GetProps(columns.get(), 0, &count, &values), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(count, 3u);
    // The value just set reads back through GetProps.
    EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"notes");
    EXPECT_EQ(values[1].ulPropTag, CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_ERROR));
    EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
    // The new folder holds no messages.
    EXPECT_EQ(values[2].Value.l, 0);
    mapi.freeBuffer(values);
    // The failed read must also leave value null, not the buffer freed above.
    EXPECT_EQ(mapi.getOneProp(narrow, PR_SUBJECT_W, &value), MAPI_E_NOT_FOUND);
    EXPECT_FALSE(value);

    SPropValue badBinary;
    badBinary.ulPropTag = PR_ATTACH_DATA_BIN;
    // A binary claiming 0xFFFFFFFF bytes while pointing at a small struct must be refused.
    badBinary.Value.bin = {0xFFFFFFFF, reinterpret_cast<LPBYTE>(&badBinary)};
    EXPECT_EQ(mapi.setOneProp(narrow, &badBinary), MAPI_E_INVALID_PARAMETER);
    // Claims 0xFFFFFFF0 tags while the array holds one.
    Tags<1> lyingTags{0xFFFFFFF0, {PR_SUBJECT_W}};
    EXPECT_EQ(narrow->GetProps(lyingTags.get(), 0, &count, &values), MAPI_E_INVALID_PARAMETER);
}

TEST_F(MapiFacade, ValidateIpmSubtreeMakesMissingStandardFolders) {
    CString path;
    sim.createProfile();
    sim.addStore(u"Bare", StoreFormat::Unicode, path);
    logOn();
    store = openStore(1);
    ASSERT_TRUE(store);
    // The added store is bare, with no standard folders.
    EXPECT_FALSE(child(store, topFolder(store), u"Inbox"));
    ULONG count = 0;
    LPSPropValue props = nullptr;
    MAPIERROR* error = nullptr;
    // MAPI_FULL_IPM_TREE makes the missing standard folders, Inbox among them.
    EXPECT_EQ(mapi.validate(store, MAPI_FULL_IPM_TREE, &count, &props, &error), S_OK);
    EXPECT_TRUE(child(store, topFolder(store), u"Inbox"));
    ULONG flags = LOGOFF_PURGE;
    EXPECT_EQ(store->StoreLogoff(&flags), S_OK);
}

struct FaultCase {
    const char* point;
    HRESULT result;
};

TEST_F(MapiFacade, FaultPointsGiveTheirResults) {
    sim.createProfile();
    const NodeId item = sim.addItem(sim.defaultStorePath(), u"Inbox", u"IPM.Note",
                                    {{PR_SUBJECT_W, std::u16string(u"mail")}});
    logOn();
    store = openStore(0);
    CComPtr<IMAPIFolder> top = topFolder(store);
    CComPtr<IMAPIFolder> inbox = child(store, top, u"Inbox");
    ASSERT_TRUE(inbox);
    const Binary itemId = sim.open(sim.defaultStorePath())->entryId(item).bytes();

    {
        // Rule::once fails only the next matching call; the following one succeeds, as the retries
        // below show.
        sim.armFault("MAPI.Logon", Rule::once(MAPI_E_LOGON_FAILED));
        CComPtr<IMAPISession> other;
        EXPECT_EQ(mapi.logon(0, nullptr, nullptr, kLogonFlags, &other), MAPI_E_LOGON_FAILED);
    }
    {
        sim.armFault("MAPI.GetContentsTable", Rule::once(MAPI_E_CALL_FAILED));
        CComPtr<IMAPITable> table;
        EXPECT_EQ(inbox->GetContentsTable(0, &table), MAPI_E_CALL_FAILED);
    }
    {
        // The fault key carries the entry id's text, so only opens of this item fail.
        sim.armFault("MAPI.OpenEntry." + EntryId::fromBytes(itemId)->text().toUtf8(), Rule::once(MAPI_E_NOT_FOUND));
        ULONG type = 0;
        IUnknown* object = nullptr;
        EXPECT_EQ(store->OpenEntry(24, reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(itemId.data())), nullptr, 0,
                                   &type, &object),
                  MAPI_E_NOT_FOUND);
        ASSERT_EQ(store->OpenEntry(24, reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(itemId.data())), nullptr,
                                   0, &type, &object),
                  S_OK);
        // The second open, with the fault used up, finds a message.
        EXPECT_EQ(type, MAPI_MESSAGE);
        object->Release();
    }
    {
        sim.armFault("MAPI.GetProps.ContentCount", Rule::once(MAPI_E_CALL_FAILED));
        LPSPropValue value = nullptr;
        // The failure and the retry both read the count of the one item added above.
        EXPECT_EQ(mapi.getOneProp(inbox, PR_CONTENT_COUNT, &value), MAPI_E_CALL_FAILED);
        ASSERT_EQ(mapi.getOneProp(inbox, PR_CONTENT_COUNT, &value), S_OK);
        EXPECT_EQ(value->Value.l, 1);
        mapi.freeBuffer(value);
    }
    {
        CComPtr<IMAPITable> table;
        ASSERT_EQ(inbox->GetContentsTable(0, &table), S_OK);
        // Rule::times(n) fails the next n calls: two SetColumns and three QueryRows are busy
        // before each works.
        sim.armFault("MAPI.SetColumns", Rule::times(2, MAPI_E_BUSY));
        sim.armFault("MAPI.QueryRows", Rule::times(3, MAPI_E_BUSY));
        auto columns = tags(PR_ENTRYID, PR_LAST_MODIFICATION_TIME);
        EXPECT_EQ(table->SetColumns(columns.get(), 0), MAPI_E_BUSY);
        EXPECT_EQ(table->SetColumns(columns.get(), 0), MAPI_E_BUSY);
        EXPECT_EQ(table->SetColumns(columns.get(), 0), S_OK);
        LPSRowSet rows = nullptr;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(table->QueryRows(10, 0, &rows), MAPI_E_BUSY);
        // These two faults drop one column each from the next row: the row still comes back, with
        // PT_ERROR in both columns' tags.
        sim.armFault("MAPI.Row.NoEntryId", Rule::once(MAPI_E_NOT_FOUND));
        sim.armFault("MAPI.Row.NoLastModificationTime", Rule::once(MAPI_E_NOT_FOUND));
        ASSERT_EQ(table->QueryRows(10, 0, &rows), S_OK);
        ASSERT_EQ(rows->cRows, 1u);
        EXPECT_EQ(PROP_TYPE(rows->aRow[0].lpProps[0].ulPropTag), PT_ERROR);
        EXPECT_EQ(PROP_TYPE(rows->aRow[0].lpProps[1].ulPropTag), PT_ERROR);
        mapi.freeRows(rows);
    }
    {
        sim.armFault("MAPI.CopyMessages", Rule::once(MAPI_E_CALL_FAILED));
        SBinary id{24, const_cast<uint8_t*>(itemId.data())};
        ENTRYLIST list{1, &id};
        EXPECT_EQ(inbox->CopyMessages(&list, nullptr, static_cast<IMAPIFolder*>(top), 0, nullptr, 0),
                  MAPI_E_CALL_FAILED);
    }
    {
        sim.armFault("MAPI.OpenMsgStore", Rule::once(MAPI_E_CALL_FAILED));
        auto columns = tags(PR_ENTRYID);
        LPSRowSet rows = storesTable(columns.get());
        const SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
        CComPtr<IMsgStore> opened;
        EXPECT_EQ(session->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, 0x90, &opened),
                  MAPI_E_CALL_FAILED);
        mapi.freeRows(rows);
    }
}

TEST_F(MapiFacade, ASharedLogoffMakesOutlookLetGoOfRemovedStores) {
    testsupport::ManualClock clock;
    sim.installOutlook(12);
    sim.createProfile();
    CString archive;
    const ServiceUid service = sim.addStore(u"Archive", StoreFormat::Unicode, archive);
    sim.setDisconnectDelay(5);
    sim.startOutlook();
    sim.removeStore(service);
    // Two files are held, the default store's and the removed Archive's, which the host has not
    // let go.
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 2u);
    logOn();
    // The clock never moves in this test, so the disconnect delay is never reached and only the
    // shared logoff lets the removed store go.
    EXPECT_EQ(session->Logoff(0, 0, 0), S_OK);
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 2u) << "only a shared logoff lets go";
    EXPECT_EQ(session->Logoff(0, MAPI_LOGOFF_SHARED, 0), S_OK);
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 1u);
    sim.quitOutlook();
}

using MapiFacadeConcurrency = MapiFacade;

// Two threads read one store through their own folder objects while the
// other walks its contents: the store's mutex serialises them, and every
// row read is whole.
TEST_F(MapiFacadeConcurrency, TwoThreadsReadOneStore) {
    sim.createProfile();
    for (int i = 0; i < 20; ++i)
        sim.addItem(sim.defaultStorePath(), u"Inbox", u"IPM.Note",
                    {{PR_SUBJECT_W, platform::utf8ToUtf16("mail " + std::to_string(i))}});
    logOn();
    store = openStore(0);
    CComPtr<IMAPIFolder> inbox = child(store, topFolder(store), u"Inbox");
    ASSERT_TRUE(inbox);
    // Each reader reads all 20 rows in each of 5 rounds, counting a row only when its subject
    // column came back as PR_SUBJECT_W and its entry id has 24 bytes: 5 × 20 = 100 for a clean
    // run.
    const auto reader = [&](int& subjects) {
        for (int round = 0; round < 5; ++round) {
            CComPtr<IMAPITable> table;
            // A failed call ends the rounds early, leaving the count short of 100.
            if (FAILED(inbox->GetContentsTable(0, &table))) return;
            auto columns = tags(PR_SUBJECT_W, PR_ENTRYID);
            LPSRowSet rows = nullptr;
            if (FAILED(mapi.queryAllRows(table, columns.get(), nullptr, nullptr, 0, &rows))) return;
            for (ULONG i = 0; i < rows->cRows; ++i)
                if (rows->aRow[i].lpProps[0].ulPropTag == PR_SUBJECT_W &&
                    rows->aRow[i].lpProps[1].Value.bin.cb == 24)
                    ++subjects;
            mapi.freeRows(rows);
        }
    };
    int first = 0, second = 0;
    // std::ref because std::thread copies its arguments, and a copy cannot bind to reader's int&.
    std::thread other(reader, std::ref(second));
    reader(first);
    other.join();
    // A reader that failed partway or saw a broken row ends below 100.
    EXPECT_EQ(first, 100);
    EXPECT_EQ(second, 100);
}

// ---------------------------------------------------------------- services and notifications

// What an advise sink heard, read by the test once the table has delivered.
struct Heard {
    // Guards every field below; the callback writes under it on the delivering thread, and tests
    // read under it.
    std::mutex mutex;
    // One entry per notification: the table event for fnevTableModified, else 0.
    std::vector<ULONG> events;
    // Per notification, the row's tags in order, its entry id and service UID.
    std::vector<std::vector<ULONG>> rowTags;
    // Empty when the row carried no such column, so these vectors stay the same length as events.
    std::vector<Binary> entryIds;
    std::vector<Binary> serviceUids;
    // The threads that ran the callback, to check that delivery is not on the caller's thread.
    std::set<std::thread::id> threads;
    // Runs inside the callback, before it records.
    std::function<void()> during;
    // Auto-reset: set once per callback batch, and each successful wait consumes one signal.
    const HANDLE arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    Heard() = default;
    // Not copyable: it owns the event handle, and the sink's context points at this object.
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;
    ~Heard() { CloseHandle(arrived); }

    size_t count() {
        std::lock_guard lock(mutex);
        return events.size();
    }

    // during is called outside the lock, so it can block or call back into the advised table
    // without holding the mutex a test thread may wait on.
    static LONG callback(void* context, ULONG count, NOTIFICATION* notifications) {
        auto* heard = static_cast<Heard*>(context);
        if (heard->during) heard->during();
        std::lock_guard lock(heard->mutex);
        heard->threads.insert(std::this_thread::get_id());
        for (ULONG i = 0; i < count; ++i) {
            const TABLE_NOTIFICATION& tab = notifications[i].info.tab;
            heard->events.push_back(notifications[i].ulEventType == fnevTableModified ? tab.ulTableEvent : 0);
            std::vector<ULONG> tags;
            Binary entryId, serviceUid;
            for (ULONG p = 0; p < tab.row.cValues; ++p) {
                const SPropValue& value = tab.row.lpProps[p];
                tags.push_back(value.ulPropTag);
                if (value.ulPropTag == PR_ENTRYID) entryId = bytes(value.Value.bin);
                if (value.ulPropTag == PR_SERVICE_UID) serviceUid = bytes(value.Value.bin);
            }
            heard->rowTags.push_back(std::move(tags));
            heard->entryIds.push_back(std::move(entryId));
            heard->serviceUids.push_back(std::move(serviceUid));
        }
        // Signalled once per batch, after the whole batch is recorded.
        SetEvent(heard->arrived);
        return 0;
    }
};

// Adds the service admin, a stores table advised with the Heard sink, and readers for the service
// and stores tables.
class MapiServices : public MapiFacade {
protected:
    // Fetched here so that every MapiServices test can allocate sinks.
    void SetUp() override {
        MapiFacade::SetUp();
        allocSink = reinterpret_cast<LPHRALLOCADVISESINK>(GetProcAddress(mapi.module, "HrAllocAdviseSink@12"));
        ASSERT_TRUE(allocSink);
    }
    void TearDown() override {
        // What is on its way is delivered before the counts are checked.
        if (storesTable) {
            EXPECT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
        }
        // connection is 0 when no advise was made or the test already unadvised, so Unadvise runs
        // at most once.
        if (storesTable && connection) storesTable->Unadvise(connection);
        // Released before admin and before the base TearDown, which logs off the session.
        storesTable.Release();
        admin.Release();
        MapiFacade::TearDown();
    }

    void logOnWithAdmin() {
        logOn();
        ASSERT_EQ(session->AdminServices(0, &admin), S_OK);
    }

    // Advises the session's stores table; the sink goes with the advise.
    void advise() {
        ASSERT_EQ(session->GetMsgStoresTable(0, &storesTable), S_OK);
        IMAPIAdviseSink* sink = nullptr;
        ASSERT_EQ(allocSink(&Heard::callback, &heard, &sink), S_OK);
        ASSERT_EQ(storesTable->Advise(fnevTableModified, sink, &connection), S_OK);
        EXPECT_NE(connection, 0u);
        // Dropping the test's reference is enough: the advise keeps the sink alive until Unadvise.
        sink->Release();
    }

    // Works through admin, so logOnWithAdmin must have run first.
    HRESULT create(const char* service, const char* display = "Brimvel") {
        return admin->CreateMsgService(service, display, 0, 0);
    }

    // The service table's rows with its default columns.
    struct ServiceRow {
        Binary uid;
        std::string serviceName;
        std::u16string displayName;
        std::string path;
    };
    // Null columns keep the table's default set; find looks each property up by tag, so column
    // order does not matter and an absent column leaves its field empty.
    std::vector<ServiceRow> serviceTable() {
        CComPtr<IMAPITable> table;
        EXPECT_EQ(admin->GetMsgServiceTable(0, &table), S_OK);
        LPSRowSet rows = nullptr;
        EXPECT_EQ(mapi.queryAllRows(table, nullptr, nullptr, nullptr, 0, &rows), S_OK);
        std::vector<ServiceRow> out;
        for (ULONG i = 0; rows && i < rows->cRows; ++i) {
            const SRow& row = rows->aRow[i];
            ServiceRow r;
            if (const auto* v = find(row, PR_SERVICE_UID)) r.uid = bytes(v->Value.bin);
            if (const auto* v = find(row, PR_SERVICE_NAME_A)) r.serviceName = v->Value.lpszA;
            if (const auto* v = find(row, PR_DISPLAY_NAME_W)) r.displayName = v->Value.lpszW;
            if (const auto* v = find(row, PR_PST_PATH_A)) r.path = v->Value.lpszA;
            out.push_back(std::move(r));
        }
        mapi.freeRows(rows);
        return out;
    }

    // Takes at most the first 16 bytes; a longer input keeps only those, and a shorter one leaves
    // the rest zero.
    static MAPIUID uidOf(const Binary& bytes) {
        MAPIUID uid{};
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 16), uid.ab);
        return uid;
    }

    // Sets the store path as an ANSI property, given the UTF-8 form of path, and the wide display
    // name; ansiPath must outlive the call, since props only point into it.
    HRESULT configure(const Binary& service, const CString& path, const char16_t* display = u"Brimvel") {
        MAPIUID uid = uidOf(service);
        const std::string ansiPath = path.toUtf8();
        SPropValue props[2];
        props[0].ulPropTag = PR_PST_PATH_A;
        props[0].Value.lpszA = const_cast<char*>(ansiPath.c_str());
        props[1].ulPropTag = PR_DISPLAY_NAME_W;
        props[1].Value.lpszW = const_cast<char16_t*>(display);
        return admin->ConfigureMsgService(&uid, 0, SERVICE_UI_ALLOWED, 2, props);
    }

    // Opens a store by raw entry id, for ids taken from notifications rather than from the stores
    // table.
    HRESULT openById(const Binary& entryId, CComPtr<IMsgStore>& opened) {
        return session->OpenMsgStore(0, static_cast<ULONG>(entryId.size()),
                                     reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(entryId.data())),
                                     &IID_IMsgStore, 0x90, &opened);
    }

    // An empty string when the property cannot be read.
    std::u16string storeDisplayName(IMsgStore* in) {
        LPSPropValue value = nullptr;
        if (FAILED(mapi.getOneProp(in, PR_DISPLAY_NAME_W, &value))) return {};
        std::u16string name = value->Value.lpszW;
        mapi.freeBuffer(value);
        return name;
    }

    // The stores table's display names, in order.
    std::vector<std::u16string> storeNames() {
        auto columns = tags(PR_DISPLAY_NAME_W);
        LPSRowSet rows = MapiFacade::storesTable(columns.get());
        std::vector<std::u16string> names;
        for (ULONG i = 0; rows && i < rows->cRows; ++i) names.emplace_back(rows->aRow[i].lpProps[0].Value.lpszW);
        mapi.freeRows(rows);
        return names;
    }

    // A file path under the simulator's mail folder.
    CString newPath(const char* name) const { return sim.path(std::string("mail/") + name); }

    LPHRALLOCADVISESINK allocSink = nullptr;
    // Outlives the advise, which TearDown ends.
    Heard heard;
    CComPtr<IMsgServiceAdmin> admin;
    CComPtr<IMAPITable> storesTable;
    // 0 means no live connection for TearDown to end.
    ULONG connection = 0;
};

TEST_F(MapiServices, CreateMsgServiceNotifiesOnAnotherThreadWithBothIdsBeforeAnyFileExists) {
    sim.createProfile();
    logOnWithAdmin();
    advise();
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    // The row is there at once, before the service is configured.
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Mailbox", u"Brimvel"}));
    ULONG status = 99;
    ASSERT_EQ(storesTable->WaitForCompletion(0, 5000, &status), S_OK);
    EXPECT_EQ(status, TBLSTAT_COMPLETE);
    // Held to the end of the test body, so any later delivery waits until these checks are done.
    std::lock_guard lock(heard.mutex);
    ASSERT_EQ(heard.events, std::vector<ULONG>{TABLE_ROW_ADDED});
    EXPECT_EQ(heard.threads.count(std::this_thread::get_id()), 0u) << "delivered inside the caller's call";
    // The notified row begins with the store's entry id and then its service UID.
    ASSERT_GE(heard.rowTags[0].size(), 2u);
    EXPECT_EQ(heard.rowTags[0][0], PR_ENTRYID);
    EXPECT_EQ(heard.rowTags[0][1], PR_SERVICE_UID);

    const std::vector<ServiceRow> services = serviceTable();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services.back().uid, heard.serviceUids[0]) << "the last row is the newest service";
    EXPECT_EQ(services.back().serviceName, "MSUPST MS");
    EXPECT_EQ(services.back().displayName, u"Brimvel");
    EXPECT_TRUE(services.back().path.empty());

    CComPtr<IMsgStore> opened;
    // The entry id is known before any store file exists, but opening it fails until configuration
    // gives the service a path.
    EXPECT_EQ(openById(heard.entryIds[0], opened), MAPI_E_NOT_FOUND) << "no file before configuration";
    const CString path = newPath("backup.pst");
    ASSERT_EQ(configure(heard.serviceUids[0], path), S_OK);
    ASSERT_EQ(openById(heard.entryIds[0], opened), S_OK);
    EXPECT_EQ(storeDisplayName(opened), u"Brimvel");
    // MSUPST MS makes a Unicode-format store.
    EXPECT_EQ(sim.open(path)->format(), StoreFormat::Unicode);
    EXPECT_EQ(serviceTable().back().path, path.toUtf8());
}

TEST_F(MapiServices, WithoutTheUnicodeProviderTheAnsiOneMakesAFormat14Store) {
    sim.createProfile();
    logOnWithAdmin();
    EXPECT_EQ(create("MSFANCY MS"), MAPI_E_NOT_FOUND);
    // always keeps this provider failing for the rest of the test, so only the ANSI provider is
    // left.
    sim.armFault("MAPI.Provider.MSUPST MS", Rule::always(MAPI_E_NOT_FOUND));
    EXPECT_EQ(create("MSUPST MS"), MAPI_E_NOT_FOUND);
    EXPECT_EQ(serviceTable().size(), 1u) << "a failed creation leaves no section";
    ASSERT_EQ(create("MSPST MS"), S_OK);
    const ServiceRow added = serviceTable().back();
    EXPECT_EQ(added.serviceName, "MSPST MS");
    const CString path = newPath("ansi.pst");
    ASSERT_EQ(configure(added.uid, path), S_OK);
    // MSPST MS makes an Ansi-format store.
    EXPECT_EQ(sim.open(path)->format(), StoreFormat::Ansi);

    // The ANSI provider cannot open a store of the Unicode format.
    CString unicode;
    sim.addStore(u"Wide", StoreFormat::Unicode, unicode);
    ASSERT_EQ(create("MSPST MS"), S_OK);
    EXPECT_EQ(configure(serviceTable().back().uid, unicode), MAPI_E_VERSION);
}

TEST_F(MapiServices, ConfigureOpensAnExistingStoreUnderTheProfilesNameAndRefusesAFileThatIsNoStore) {
    sim.createProfile();
    CString archive;
    const ServiceUid archiveService = sim.addStore(u"Archive", StoreFormat::Unicode, archive);
    // The service leaves the profile while its file stays, so a new service can open the file
    // again.
    sim.removeStore(archiveService);
    logOnWithAdmin();

    ASSERT_EQ(create("MSUPST MS"), S_OK);
    const Binary service = serviceTable().back().uid;
    ASSERT_EQ(configure(service, archive), S_OK);
    EXPECT_EQ(storeNames().back(), u"Brimvel");
    store = openStore(1);
    ASSERT_TRUE(store);
    EXPECT_EQ(storeDisplayName(store), u"Brimvel") << "the profile's name wins";
    EXPECT_EQ(sim.open(archive)->displayName(), u"Archive") << "the file keeps its own";

    ASSERT_EQ(create("MSUPST MS"), S_OK);
    const Binary other = serviceTable().back().uid;
    const CString garbage = newPath("garbage.pst");
    {
        FILE* f = fopen(garbage.toUtf8().c_str(), "wb");
        ASSERT_TRUE(f);
        fputs("this is no store at all, only some words in a file", f);
        fclose(f);
    }
    const auto before = MailProfile::defaultProfile()->services();
    // A file that is no store is refused without changing the service's properties or the file:
    // its 50 bytes are the text written above.
    EXPECT_EQ(configure(other, garbage), MAPI_E_CORRUPT_STORE);
    EXPECT_EQ(MailProfile::defaultProfile()->services().back().properties, before.back().properties);
    EXPECT_EQ(std::filesystem::file_size(garbage.toUtf8()), 50u);

    MAPIUID unknown{};
    EXPECT_EQ(admin->ConfigureMsgService(&unknown, 0, 0, 0, nullptr), MAPI_E_NOT_FOUND);
    MAPIUID bare = uidOf(other);
    // A service that exists but was never configured cannot be configured with no properties.
    EXPECT_EQ(admin->ConfigureMsgService(&bare, 0, 0, 0, nullptr), MAPI_E_UNCONFIGURED);
}

TEST_F(MapiServices, DeleteMsgServiceRemovesTheSectionAndARunningOutlookHoldsTheFileForTheDelay) {
    testsupport::ManualClock clock;
    sim.installOutlook(12);
    sim.createProfile();
    // With a delay of 5 the host keeps a removed store's file until 5000 clock ticks have passed,
    // as the advances below check: held after 4999, let go at the next.
    sim.setDisconnectDelay(5);
    sim.startOutlook();
    logOnWithAdmin();
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    const Binary service = serviceTable().back().uid;
    ASSERT_EQ(configure(service, newPath("held.pst")), S_OK);
    // The host holds the default store's file and the new held.pst.
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 2u);

    MAPIUID uid = uidOf(service);
    ASSERT_EQ(admin->DeleteMsgService(&uid), S_OK);
    // section is filled from the service UID's bytes to name the profile's key.
    ServiceUid section{};
    std::copy(service.begin(), service.end(), section.begin());
    HKEY key = nullptr;
    // The service's section key under the profile is gone from the registry.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            (std::u16string(MailProfile::kProfilesKey) + u"\\Outlook\\" + MailProfile::uidText(section))
                                .c_str(),
                            0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(serviceTable().size(), 1u);
    EXPECT_EQ(storeNames(), std::vector<std::u16string>{u"Mailbox"});
    // Deleting the same service twice fails the second time.
    EXPECT_EQ(admin->DeleteMsgService(&uid), MAPI_E_NOT_FOUND);

    clock.advance(4999);
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 2u) << "held for the disconnect delay";
    clock.advance(1);
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 1u);
    sim.quitOutlook();
}

TEST_F(MapiServices, AServiceLeftByAChildProcessIsListedByANewSession) {
    sim.createProfile();
    const auto child = testsupport::runInChild([] {
        Mapi32 library;
        library.load(u"mapi32.dll");
        MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
        IMAPISession* session = nullptr;
        IMsgServiceAdmin* admin = nullptr;
        // Every call is checked, so exit code 1 means some step failed and 0 that the service was
        // created.
        if (!library.initialize || FAILED(library.initialize(&init)) ||
            FAILED(library.logon(0, nullptr, nullptr, kLogonFlags, &session)) ||
            FAILED(session->AdminServices(0, &admin)) || FAILED(admin->CreateMsgService("MSUPST MS", "Brimvel", 0, 0)))
            _exit(1);
        // Ends without deleting the service or logging off, as a backup
        // that was killed would.
        _exit(0);
    });
    ASSERT_EQ(child.exitCode, 0) << child.err;
    logOnWithAdmin();
    const std::vector<ServiceRow> services = serviceTable();
    // The profile now holds the default service and the child's.
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services.back().displayName, u"Brimvel");
    EXPECT_EQ(storeNames(), (std::vector<std::u16string>{u"Mailbox", u"Brimvel"}));
}

TEST_F(MapiServices, ChangesBySimulatorAndOtherSessionsReachTheAdvisedTableAndCallbacksMayCallBack) {
    sim.createProfile();
    logOnWithAdmin();
    // A callback that reads the table it was advised on: no lock of the
    // facade may be held while it runs.
    ULONG rowsSeen = 0;
    // GetRowCount runs inside the callback; rowsSeen shows it read the table after the Archive row
    // was added: 2 rows, Mailbox and Archive.
    heard.during = [&] { storesTable->GetRowCount(0, &rowsSeen); };
    advise();

    CString path;
    const ServiceUid added = sim.addStore(u"Archive", StoreFormat::Unicode, path);
    // Each wait lets the pending notification arrive before the next change, so events come in the
    // order the changes were made.
    ASSERT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
    EXPECT_EQ(rowsSeen, 2u);
    sim.removeStore(added);
    ASSERT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);

    CComPtr<IMAPISession> other;
    ASSERT_EQ(mapi.logon(0, nullptr, nullptr, kLogonFlags, &other), S_OK);
    {
        CComPtr<IMsgServiceAdmin> otherAdmin;
        ASSERT_EQ(other->AdminServices(0, &otherAdmin), S_OK);
        // A create through another session's admin reaches this session's advised table too.
        ASSERT_EQ(otherAdmin->CreateMsgService("MSUPST MS", "Brimvel", 0, 0), S_OK);
    }
    ASSERT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
    ASSERT_EQ(configure(serviceTable().back().uid, newPath("other.pst")), S_OK);
    ASSERT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
    other->Logoff(0, 0, 0);

    std::lock_guard lock(heard.mutex);
    // Added and removed by the simulator, added by the other session, then modified by configure.
    EXPECT_EQ(heard.events,
              (std::vector<ULONG>{TABLE_ROW_ADDED, TABLE_ROW_DELETED, TABLE_ROW_ADDED, TABLE_ROW_MODIFIED}));
    EXPECT_EQ(heard.serviceUids[0], Binary(added.begin(), added.end()));
    EXPECT_EQ(heard.serviceUids[1], Binary(added.begin(), added.end()));
}

TEST_F(MapiServices, ASinkReleasedWhileAdvisedLivesUntilUnadviseAndAReleasedTableLetsGo) {
    sim.createProfile();
    logOnWithAdmin();
    advise();  // the test's own reference to the sink is gone already
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    ASSERT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
    EXPECT_EQ(heard.count(), 1u);
    // The simulator counts the connection while the table is advised.
    EXPECT_EQ(sim.counters().adviseConnections, 1);
    // An id that was never handed out is not found.
    EXPECT_EQ(storesTable->Unadvise(connection + 1), MAPI_E_NOT_FOUND);

    // Released while advised: its connection goes with it.
    storesTable.Release();
    // Cleared so TearDown does not unadvise a released table.
    connection = 0;
    EXPECT_EQ(sim.counters().adviseConnections, 0);
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    EXPECT_EQ(heard.count(), 1u);

    CComPtr<IMAPITable> services;
    ASSERT_EQ(admin->GetMsgServiceTable(0, &services), S_OK);
    ULONG unused = 0;
    EXPECT_EQ(services->Advise(fnevTableModified, nullptr, &unused), MAPI_E_NO_SUPPORT);
}

TEST_F(MapiServices, FaultPointsOfServicesAndNotifications) {
    // The delay rules below run on this clock, so their waits can be counted exactly.
    testsupport::ManualClock clock;
    sim.createProfile();
    logOn();
    {
        sim.armFault("MAPI.AdminServices", Rule::once(MAPI_E_NO_ACCESS));
        CComPtr<IMsgServiceAdmin> failed;
        EXPECT_EQ(session->AdminServices(0, &failed), MAPI_E_NO_ACCESS);
        // A failed AdminServices leaves the out pointer empty.
        EXPECT_FALSE(failed);
    }
    ASSERT_EQ(session->AdminServices(0, &admin), S_OK);
    advise();

    sim.armFault("MAPI.CreateMsgService", Rule::once(MAPI_E_CALL_FAILED));
    EXPECT_EQ(create("MSUPST MS"), MAPI_E_CALL_FAILED);
    // The failed create leaves only the default service.
    EXPECT_EQ(serviceTable().size(), 1u);

    // Dropped: the row is there, no one hears of it.
    sim.armFault("MAPI.Notify", Rule::once(MAPI_E_CALL_FAILED));
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    // A zero timeout still succeeds: nothing is left to deliver.
    EXPECT_EQ(storesTable->WaitForCompletion(0, 0, nullptr), S_OK);
    EXPECT_EQ(heard.count(), 0u);
    EXPECT_EQ(storeNames().size(), 2u);

    // Without the service UID: the entry id alone.
    sim.armFault("MAPI.Notify.NoServiceUid", Rule::once(MAPI_E_NOT_FOUND));
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    ASSERT_EQ(storesTable->WaitForCompletion(0, 0, nullptr), S_OK);
    {
        std::lock_guard lock(heard.mutex);
        // Only this notification was heard; the dropped one never was.
        ASSERT_EQ(heard.events.size(), 1u);
        EXPECT_EQ(heard.entryIds[0].size(), 24u);
        EXPECT_TRUE(heard.serviceUids[0].empty());
    }

    // Delayed: the table is not complete until the clock gets there.
    sim.armFault("MAPI.Notify", Rule::once(S_OK).after(700));
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    const uint64_t start = clock.ticks();
    // The notification is held back 700 ticks: the 500-tick wait times out, and the second wait
    // ends 200 ticks later, 700 in all.
    EXPECT_EQ(storesTable->WaitForCompletion(0, 500, nullptr), MAPI_E_TIMEOUT);
    // Still only the earlier notification.
    EXPECT_EQ(heard.count(), 1u);
    EXPECT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
    EXPECT_EQ(clock.ticks() - start, 700u);
    EXPECT_EQ(heard.count(), 2u);

    const Binary last = serviceTable().back().uid;
    sim.armFault("MAPI.ConfigureMsgService", Rule::once(MAPI_E_CALL_FAILED));
    EXPECT_EQ(configure(last, newPath("faulty.pst")), MAPI_E_CALL_FAILED);
    // A failed configure makes no file.
    EXPECT_FALSE(std::filesystem::exists(newPath("faulty.pst").toUtf8()));
    sim.armFault("MAPI.DeleteMsgService", Rule::once(MAPI_E_CALL_FAILED));
    MAPIUID uid = uidOf(last);
    EXPECT_EQ(admin->DeleteMsgService(&uid), MAPI_E_CALL_FAILED);
    // A failed delete leaves the service in place; the retry removes it.
    EXPECT_EQ(serviceTable().back().uid, last);
    EXPECT_EQ(admin->DeleteMsgService(&uid), S_OK);
    ASSERT_EQ(storesTable->WaitForCompletion(0, 0, nullptr), S_OK);
}

using MapiNotificationsConcurrency = MapiServices;

// Unadvise while a slow callback runs: it returns after the callback ends,
// and a notification queued behind it is never delivered.
TEST_F(MapiNotificationsConcurrency, UnadviseWaitsForTheCallbackInFlightAndNoneFollows) {
    sim.createProfile();
    logOnWithAdmin();
    // Manual-reset, so once set they stay set for every wait on them.
    const HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE unadvising = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> ended{false};
    heard.during = [&] {
        SetEvent(entered);
        // Slow work that lasts until Unadvise is on its way, however loaded
        // the machine, so that the second notification is still queued.
        WaitForSingleObject(unadvising, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
    };
    advise();
    // Two creates queue two notifications; the first callback blocks in during while the second
    // waits behind it.
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    ASSERT_EQ(WaitForSingleObject(entered, 5000), WAIT_OBJECT_0);
    SetEvent(unadvising);
    // Called while the first callback is still inside its sleep; it must not return before that
    // callback ends.
    ASSERT_EQ(storesTable->Unadvise(connection), S_OK);
    EXPECT_TRUE(ended) << "Unadvise returned while the callback ran";
    connection = 0;
    EXPECT_EQ(storesTable->WaitForCompletion(0, 5000, nullptr), S_OK);
    // The queued second notification was never delivered.
    EXPECT_EQ(heard.count(), 1u);
    CloseHandle(entered);
    CloseHandle(unadvising);
}

// A delivery delayed past a timed wait loses the race and is never heard
// once unadvised; one within the wait wins it at its own time.
TEST_F(MapiNotificationsConcurrency, ADelayedNotificationRacesATimedWait) {
    testsupport::ManualClock clock;
    sim.createProfile();
    logOnWithAdmin();
    advise();

    // Delivery 3000 ticks after the create falls inside the 10000-tick wait, which ends when it
    // arrives, at 3000.
    sim.armFault("MAPI.Notify", Rule::once(S_OK).after(3000));
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    uint64_t start = clock.ticks();
    EXPECT_EQ(platform::clock().wait(heard.arrived, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(clock.ticks() - start, 3000u);

    // A 12000-tick delay outlasts the 10000-tick wait, which times out at 10000.
    sim.armFault("MAPI.Notify", Rule::once(S_OK).after(12000));
    ASSERT_EQ(create("MSUPST MS"), S_OK);
    start = clock.ticks();
    EXPECT_EQ(platform::clock().wait(heard.arrived, 10000), WAIT_TIMEOUT);
    EXPECT_EQ(clock.ticks() - start, 10000u);
    ASSERT_EQ(storesTable->Unadvise(connection), S_OK);
    connection = 0;
    // The clock passes 12000 only after Unadvise, at 15000, so the delayed notification is never
    // delivered.
    clock.advance(5000);
    EXPECT_EQ(storesTable->WaitForCompletion(0, 0, nullptr), S_OK);
    EXPECT_EQ(heard.count(), 1u);
}

TEST(MapiModule, AbsentModuleAndMissingSymbol) {
    // Marks the library absent so that loading it fails; cleared again on the next line.
    platform::modules::setModuleAbsent(CString(u"mapi32.dll"), true);
    EXPECT_FALSE(LoadLibraryW(u"mapi32.dll"));
    platform::modules::setModuleAbsent(CString(u"mapi32.dll"), false);
    // Hides just this export; the module still loads and its other exports still resolve.
    platform::modules::setSymbolMissing(CString(u"mapi32.dll"), "HrQueryAllRows@24", true);
    const HMODULE module = LoadLibraryW(u"mapi32.dll");
    ASSERT_TRUE(module);
    EXPECT_FALSE(GetProcAddress(module, "HrQueryAllRows@24"));
    EXPECT_TRUE(GetProcAddress(module, "FreeProws@4"));
    FreeLibrary(module);
    // Restores the module table so no later test sees these settings.
    platform::modules::resetModules();
}

}  // namespace
