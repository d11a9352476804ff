/*
 * Tests the MAPI facade the way the backup reaches it: mapi32.dll is loaded by name and its
 * exports are resolved with GetProcAddress into the Mapi32 table. The MapiFacade fixture registers
 * the library and initialises it twice in SetUp. Its helpers chain the stores table, a store, the
 * IPM subtree and hierarchy tables to reach folders by entry id. Each test builds its profile,
 * stores and items through sim before logOn. Faults armed on sim make named calls fail a set
 * number of times, and TearDown releases the store before logging the session off.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/Modules.h"
#include "platform/Utf.h"
#include "platform/mapi/Mapi.h"
#include "platform/mapi/Mapi32.h"
#include "platform/pst/OutlookHost.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

constexpr ULONG kLogonFlags = 0x0010806A;

// The library as the backup reaches it: through LoadLibraryW and
// GetProcAddress only.
struct Mapi32 {
    // Stays null until load succeeds; the destructor frees only a loaded module.
    HMODULE module = nullptr;
    LPMAPIINITIALIZE initialize = nullptr;
    LPMAPILOGONEX logon = nullptr;
    LPMAPIFREEBUFFER freeBuffer = nullptr;
    LPFREEPROWS freeRows = nullptr;
    LPHRGETONEPROP getOneProp = nullptr;
    LPHRSETONEPROP setOneProp = nullptr;
    LPHRVALIDATEIPMSUBTREE validate = nullptr;
    LPHRQUERYALLROWS queryAllRows = nullptr;

    // Copying is deleted because each copy's destructor would call FreeLibrary on the same handle.
    Mapi32() = default;
    Mapi32(const Mapi32&) = delete;
    Mapi32& operator=(const Mapi32&) = delete;
    // A failed load leaves every function pointer null. An export the module lacks leaves only its
    // own pointer null, which the export test checks.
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
    template <class F>
    void get(F& f, const char* name) {
        // GetProcAddress returns FARPROC; casting to the member's own pointer type lets callers
        // invoke it with typed arguments.
        f = reinterpret_cast<F>(GetProcAddress(module, name));
    }
};

// Laid out as a count followed by N tags, the same prefix as SPropTagArray, so get() can pass it
// to MAPI calls that expect a variable-length tag array.
template <size_t N>
struct Tags {
    ULONG cValues = N;
    ULONG aulPropTag[N];
    SPropTagArray* get() { return reinterpret_cast<SPropTagArray*>(this); }
};

// Sizes the array from the argument count. For example, tags(PR_ENTRYID, PR_DISPLAY_NAME_W) gives
// cValues 2 with the tags in call order, and that order fixes the lpProps index of each column in
// returned rows.
template <class... T>
Tags<sizeof...(T)> tags(T... t) {
    return {sizeof...(T), {static_cast<ULONG>(t)...}};
}

// Linear search of a row's properties by exact tag, returning the first match or null; a property
// returned as PT_ERROR has a different tag and so is not found.
const SPropValue* find(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

// Copies the bytes out of an SBinary so the result outlives the row set or MAPI buffer it came
// from.
Binary bytes(const SBinary& bin) {
    return Binary(bin.lpb, bin.lpb + bin.cb);
}

class MapiFacade : public testsupport::OutlookSimTest {
protected:
    // ASSERT ends SetUp before any test body if the library did not load. The second initialise
    // checks that a repeated call also returns S_OK.
    void SetUp() override {
        platform::mapi::registerMapi32();
        mapi.load(u"mapi32.dll");
        ASSERT_TRUE(mapi.module);
        MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
        ASSERT_EQ(mapi.initialize(&init), S_OK);
        ASSERT_EQ(mapi.initialize(&init), S_OK);
    }
    // Order matters: the store is released before the session logs off and is released, and only
    // then does the simulator's teardown run. session stays null when a test never logged on.
    void TearDown() override {
        store.Release();
        if (session) session->Logoff(0, 0, 0);
        session.Release();
        testsupport::OutlookSimTest::TearDown();
    }

    void logOn() {
        ASSERT_EQ(mapi.logon(0, nullptr, nullptr, kLogonFlags, &session), S_OK);
    }

    // Every store's row in the stores table.
    LPSRowSet storesTable(SPropTagArray* columns) {
        CComPtr<IMAPITable> table;
        EXPECT_EQ(session->GetMsgStoresTable(0, &table), S_OK);
        LPSRowSet rows = nullptr;
        // A null restriction and sort order ask for every row; the caller owns the result and
        // frees it with freeRows.
        EXPECT_EQ(mapi.queryAllRows(table, columns, nullptr, nullptr, 0, &rows), S_OK);
        return rows;
    }

    // Opens the store in the given row of the stores table by its 24-byte entry id; index 0 is the
    // profile's default store in these tests. An index past the last row returns an empty pointer.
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
        // Rows are freed whether or not a store was opened.
        mapi.freeRows(rows);
        return opened;
    }

    // OpenEntry hands back one reference in object. Attach takes it over without adding another,
    // so the folder's count stays balanced when the CComPtr goes away.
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

    // Reads PR_IPM_SUBTREE_ENTRYID, copies the id before freeing the MAPI buffer, and opens that
    // folder; a failed read returns an empty pointer.
    CComPtr<IMAPIFolder> topFolder(IMsgStore* in) {
        LPSPropValue value = nullptr;
        EXPECT_EQ(mapi.getOneProp(in, PR_IPM_SUBTREE_ENTRYID, &value), S_OK);
        if (!value) return {};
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
        // Column 0 is the entry id and column 1 PR_DISPLAY_NAME_W, as set in columns. When several
        // subfolders share the name, the last matching row wins.
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            if (rows->aRow[i].lpProps[1].Value.lpszW == name) id = bytes(rows->aRow[i].lpProps[0].Value.bin);
        mapi.freeRows(rows);
        // No match returns an empty pointer without calling OpenEntry, which lets tests assert
        // that a folder is absent.
        if (id.empty()) return {};
        return openFolder(in, id);
    }

    // Members are destroyed in reverse order (store, then session, then mapi), so the library is
    // freed after every object taken from it.
    Mapi32 mapi;
    CComPtr<IMAPISession> session;
    CComPtr<IMsgStore> store;
};

// Checks that every export the backup uses resolves, that the allocation exports exist, and that
// an undecorated name is not an alias. The advise sink passes OnNotify's count to the callback
// with its context, so OnNotify(2) adds 2 to heard.
TEST_F(MapiFacade, ExportsResolveByTheirDecoratedNamesAndPathsLoadByLastComponent) {
    EXPECT_TRUE(mapi.logon && mapi.freeBuffer && mapi.freeRows && mapi.getOneProp && mapi.setOneProp &&
                mapi.validate && mapi.queryAllRows);
    EXPECT_TRUE(GetProcAddress(mapi.module, "MAPIAllocateBuffer"));
    EXPECT_TRUE(GetProcAddress(mapi.module, "MAPIAllocateMore"));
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
    sink->OnNotify(2, nullptr);
    EXPECT_EQ(heard, 2);
    sink->Release();

    // With msmapi32.dll registered, a full path loads by its last component only, whatever its
    // case. The registration is removed at the end so later tests see only mapi32.dll.
    platform::mapi::registerMapi32(CString(u"msmapi32.dll"));
    const HMODULE other = LoadLibraryW(u"C:\\Program Files\\Common Files\\System\\MSMAPI\\1033\\MSMAPI32.DLL");
    EXPECT_TRUE(other);
    if (other) {
        EXPECT_TRUE(GetProcAddress(other, "MAPILogonEx"));
        FreeLibrary(other);
    }
    platform::modules::unregisterModule(CString(u"msmapi32.dll"));
}

TEST_F(MapiFacade, LogonNeedsADefaultProfile) {
    // No createProfile call, so there is no default profile; the failed logon must also leave
    // session null for TearDown.
    EXPECT_EQ(mapi.logon(0, nullptr, nullptr, kLogonFlags, &session), MAPI_E_LOGON_FAILED);
    EXPECT_FALSE(session);
}

TEST_F(MapiFacade, StoresTableHasARowPerStoreWithTheDefaultFlag) {
    sim.createProfile();
    CString path;
    const ServiceUid service = sim.addStore(u"Archive", StoreFormat::Ansi, path);
    logOn();
    // The column order fixes the lpProps indexes below: 0 name, 1 default flag, 2 service uid, 3
    // entry id.
    auto columns = tags(PR_DISPLAY_NAME_A, PR_DEFAULT_STORE, PR_SERVICE_UID, PR_ENTRYID, PR_RECORD_KEY);
    LPSRowSet rows = storesTable(columns.get());
    ASSERT_TRUE(rows);
    // createProfile gives the default Mailbox store and addStore adds Archive, so there are two
    // rows in that order.
    ASSERT_EQ(rows->cRows, 2u);
    EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "Mailbox");
    EXPECT_EQ(rows->aRow[0].lpProps[1].Value.b, 1);
    EXPECT_STREQ(rows->aRow[1].lpProps[0].Value.lpszA, "Archive");
    EXPECT_EQ(rows->aRow[1].lpProps[1].Value.b, 0);
    EXPECT_EQ(bytes(rows->aRow[1].lpProps[2].Value.bin), Binary(service.begin(), service.end()));
    // Pins the entry id layout: 24 bytes, with the service uid at offsets 4 to 19 and four zero
    // bytes at the end.
    const Binary entryId = bytes(rows->aRow[1].lpProps[3].Value.bin);
    ASSERT_EQ(entryId.size(), 24u);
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
        // Overwrites bytes from offset 100 so the file still exists but no longer reads as a
        // store.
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
    // Three rows: the profile's default store, then Damaged, then Missing, so rows 1 and 2 give
    // the two failures.
    ASSERT_EQ(rows->cRows, 3u);
    const auto open = [&](ULONG row) {
        const SBinary& id = rows->aRow[row].lpProps[0].Value.bin;
        CComPtr<IMsgStore> opened;
        // Only the result code is returned; the opened store is released when the lambda ends.
        return session->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IID_IMsgStore, 0x90, &opened);
    };
    EXPECT_EQ(open(0), S_OK);
    EXPECT_EQ(open(1), MAPI_E_CORRUPT_STORE);
    EXPECT_EQ(open(2), MAPI_E_NOT_FOUND);
    mapi.freeRows(rows);
}

TEST_F(MapiFacade, HierarchyTablesWalkTheFolderTree) {
    sim.createProfile();
    sim.addFolder(sim.defaultStorePath(), u"Inbox/Projects/2026");
    logOn();
    store = openStore(0);
    ASSERT_TRUE(store);
    std::set<std::u16string> paths;
    // Walks depth first: each row's folder is opened through the store and walked before the next
    // row is read. Paths are joined with slashes from the top folder down.
    std::function<void(IMAPIFolder*, const std::u16string&)> walk = [&](IMAPIFolder* folder,
                                                                       const std::u16string& path) {
        CComPtr<IMAPITable> table;
        ASSERT_EQ(folder->GetHierarchyTable(0, &table), S_OK);
        ULONG status = 1;
        EXPECT_EQ(table->WaitForCompletion(0, 1000, &status), S_OK);
        EXPECT_EQ(status, TBLSTAT_COMPLETE);
        auto columns = tags(PR_ENTRYID, PR_DISPLAY_NAME_W);
        ASSERT_EQ(table->SetColumns(columns.get(), 0), S_OK);
        ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr), S_OK);
        // Reads one row at a time after seeking to the beginning; a zero-row result marks the end
        // and is still freed.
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
            // The name and id are copied out before freeRows, since the recursive call then reads
            // rows of its own table.
            CComPtr<IMAPIFolder> sub = openFolder(store, bytes(rows->aRow[0].lpProps[0].Value.bin));
            mapi.freeRows(rows);
            walk(sub, childPath);
        }
    };
    CComPtr<IMAPIFolder> top = topFolder(store);
    ASSERT_TRUE(top);
    walk(top, u"");
    // Uses a set check, so extra folders are allowed; only these paths must appear, including each
    // level of the added path.
    for (const char16_t* expected : {u"Inbox", u"Inbox/Projects", u"Inbox/Projects/2026", u"Deleted Items",
                                     u"Calendar", u"Contacts", u"Sent Items"})
        EXPECT_TRUE(paths.contains(expected)) << platform::utf16ToUtf8(expected);
}

TEST_F(MapiFacade, CopyMessagesBetweenStoresKeepsWholeBagsAndAttachments) {
    // source is the default store path from createProfile; the copy target is a second, Unicode
    // store.
    const CString source = sim.createProfile();
    CString targetPath;
    sim.addStore(u"Backup", StoreFormat::Unicode, targetPath);
    const FILETIME created{0x11111111, 0x01D00000};
    // The first message carries three properties and one attachment with its own properties; the
    // second has only a subject.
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
    // OPEN_IF_EXISTS lets this succeed whether or not the target already has an Inbox.
    ASSERT_EQ(topFolder(target)->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Inbox"), nullptr, nullptr,
                                              OPEN_IF_EXISTS, &into),
              S_OK);

    CComPtr<IMAPITable> contents;
    ASSERT_EQ(inbox->GetContentsTable(0, &contents), S_OK);
    auto columns = tags(PR_ENTRYID);
    LPSRowSet rows = nullptr;
    ASSERT_EQ(mapi.queryAllRows(contents, columns.get(), nullptr, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    // The ids point into rows; rows is freed only after their last use by OpenEntry below.
    std::vector<SBinary> ids;
    for (ULONG i = 0; i < rows->cRows; ++i) ids.push_back(rows->aRow[i].lpProps[0].Value.bin);
    ENTRYLIST list{static_cast<ULONG>(ids.size()), ids.data()};
    ASSERT_EQ(inbox->CopyMessages(&list, &IID_IMAPIFolder, static_cast<IMAPIFolder*>(into), 0, nullptr, 0), S_OK);

    // A bad SBinary size is refused before anything is read or copied.
    SBinary bad{4096, ids[0].lpb};
    // The list holds one entry whose cb claims 4096 bytes, far more than the real entry id.
    ENTRYLIST badList{1, &bad};
    EXPECT_EQ(inbox->CopyMessages(&badList, &IID_IMAPIFolder, static_cast<IMAPIFolder*>(into), 0, nullptr, 0),
              MAPI_E_INVALID_PARAMETER);
    // Five million entries with no array must be refused on the count and the null pointer alone.
    ENTRYLIST lying{5000000, nullptr};
    EXPECT_EQ(inbox->CopyMessages(&lying, &IID_IMAPIFolder, static_cast<IMAPIFolder*>(into), 0, nullptr, 0),
              MAPI_E_INVALID_PARAMETER);
    ULONG type = 0;
    IUnknown* object = nullptr;
    // 23 bytes is one short of the 24-byte entry id, so the truncated id is refused.
    EXPECT_EQ(store->OpenEntry(23, reinterpret_cast<LPENTRYID>(ids[0].lpb), nullptr, 0, &type, &object),
              MAPI_E_INVALID_PARAMETER);
    mapi.freeRows(rows);

    // The copy is judged on the stores' files: the target's Inbox items must equal the source's.
    const auto sourceFolders = sim.snapshot(source).folders;
    const auto targetFolders = sim.snapshot(targetPath).folders;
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
    // The wide name is created with MAPI_UNICODE and the narrow one without; each is read back in
    // the other encoding below.
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char16_t*>(u"Übersicht"), nullptr, nullptr,
                                MAPI_UNICODE, &wide),
              S_OK);
    ASSERT_EQ(top->CreateFolder(FOLDER_GENERIC, const_cast<char*>("Ärger"), nullptr, nullptr, 0, &narrow), S_OK);
    // The same name again without OPEN_IF_EXISTS collides; with that flag, the existing folder is
    // opened instead.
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
    // A generic folder reports the container class IPF.Note.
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
    // The missing subject turns the whole call into a warning, yet count still covers all three
    // requested tags. The missing tag comes back as PT_ERROR with MAPI_E_NOT_FOUND, and the new
    // folder's content count is 0.
    EXPECT_EQ(narrow->GetProps(columns.get(), 0, &count, &values), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"notes");
    EXPECT_EQ(values[1].ulPropTag, CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_ERROR));
    EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
    EXPECT_EQ(values[2].Value.l, 0);
    mapi.freeBuffer(values);
    // A missing property fails the single-property read and leaves value null.
    EXPECT_EQ(mapi.getOneProp(narrow, PR_SUBJECT_W, &value), MAPI_E_NOT_FOUND);
    EXPECT_FALSE(value);

    SPropValue badBinary;
    badBinary.ulPropTag = PR_ATTACH_DATA_BIN;
    // The binary claims the largest ULONG length over a buffer the size of one SPropValue, and
    // must be refused before anything is copied.
    badBinary.Value.bin = {0xFFFFFFFF, reinterpret_cast<LPBYTE>(&badBinary)};
    EXPECT_EQ(mapi.setOneProp(narrow, &badBinary), MAPI_E_INVALID_PARAMETER);
    // The tag array claims far more tags than its one slot holds.
    Tags<1> lyingTags{0xFFFFFFF0, {PR_SUBJECT_W}};
    EXPECT_EQ(narrow->GetProps(lyingTags.get(), 0, &count, &values), MAPI_E_INVALID_PARAMETER);
}

TEST_F(MapiFacade, ValidateIpmSubtreeMakesMissingStandardFolders) {
    CString path;
    sim.createProfile();
    sim.addStore(u"Bare", StoreFormat::Unicode, path);
    logOn();
    // Row 1 is the Bare store, which starts with no Inbox under its top folder.
    store = openStore(1);
    ASSERT_TRUE(store);
    EXPECT_FALSE(child(store, topFolder(store), u"Inbox"));
    ULONG count = 0;
    LPSPropValue props = nullptr;
    MAPIERROR* error = nullptr;
    // After MAPI_FULL_IPM_TREE validation the standard folders exist, so Inbox is now found.
    EXPECT_EQ(mapi.validate(store, MAPI_FULL_IPM_TREE, &count, &props, &error), S_OK);
    EXPECT_TRUE(child(store, topFolder(store), u"Inbox"));
    ULONG flags = LOGOFF_PURGE;
    // StoreLogoff reads and writes its flags, so they are passed through a variable.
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
    // The item's entry id bytes come from the simulator, so the fault name and the OpenEntry calls
    // use the same id.
    const Binary itemId = sim.open(sim.defaultStorePath())->entryId(item).bytes();

    {
        // Each block arms a rule just before the call it targets. once fails a single call and
        // times(n) the next n calls; after that the same call succeeds.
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
        // The fault point name carries the entry id's text, so only opening this one item fails.
        sim.armFault("MAPI.OpenEntry." + EntryId::fromBytes(itemId)->text().toUtf8(), Rule::once(MAPI_E_NOT_FOUND));
        ULONG type = 0;
        IUnknown* object = nullptr;
        EXPECT_EQ(store->OpenEntry(24, reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(itemId.data())), nullptr, 0,
                                   &type, &object),
                  MAPI_E_NOT_FOUND);
        ASSERT_EQ(store->OpenEntry(24, reinterpret_cast<LPENTRYID>(const_cast<uint8_t*>(itemId.data())), nullptr,
                                   0, &type, &object),
                  S_OK);
        // The retry succeeds and reports a message object; the reference it returns is released by
        // hand.
        EXPECT_EQ(type, MAPI_MESSAGE);
        object->Release();
    }
    {
        sim.armFault("MAPI.GetProps.ContentCount", Rule::once(MAPI_E_CALL_FAILED));
        LPSPropValue value = nullptr;
        EXPECT_EQ(mapi.getOneProp(inbox, PR_CONTENT_COUNT, &value), MAPI_E_CALL_FAILED);
        ASSERT_EQ(mapi.getOneProp(inbox, PR_CONTENT_COUNT, &value), S_OK);
        EXPECT_EQ(value->Value.l, 1);
        mapi.freeBuffer(value);
    }
    {
        CComPtr<IMAPITable> table;
        ASSERT_EQ(inbox->GetContentsTable(0, &table), S_OK);
        // SetColumns fails twice and QueryRows three times, and each succeeds on the attempt after
        // that.
        sim.armFault("MAPI.SetColumns", Rule::times(2, MAPI_E_BUSY));
        sim.armFault("MAPI.QueryRows", Rule::times(3, MAPI_E_BUSY));
        auto columns = tags(PR_ENTRYID, PR_LAST_MODIFICATION_TIME);
        EXPECT_EQ(table->SetColumns(columns.get(), 0), MAPI_E_BUSY);
        EXPECT_EQ(table->SetColumns(columns.get(), 0), MAPI_E_BUSY);
        EXPECT_EQ(table->SetColumns(columns.get(), 0), S_OK);
        LPSRowSet rows = nullptr;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(table->QueryRows(10, 0, &rows), MAPI_E_BUSY);
        // These row-level faults keep QueryRows successful but turn the entry id and modification
        // time cells into PT_ERROR.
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
        // With the rule armed, the call fails even though the list holds the item's real 24-byte
        // entry id.
        EXPECT_EQ(inbox->CopyMessages(&list, nullptr, static_cast<IMAPIFolder*>(top), 0, nullptr, 0),
                  MAPI_E_CALL_FAILED);
    }
    {
        // The fault is armed before the stores table is read, yet only OpenMsgStore is expected to
        // fail.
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

// After the store is removed, OutlookHost still holds both store files. A plain logoff keeps them;
// only a MAPI_LOGOFF_SHARED logoff lets go of the removed store's file, leaving one.
TEST_F(MapiFacade, ASharedLogoffMakesOutlookLetGoOfRemovedStores) {
    testsupport::ManualClock clock;
    sim.installOutlook(12);
    sim.createProfile();
    CString archive;
    const ServiceUid service = sim.addStore(u"Archive", StoreFormat::Unicode, archive);
    sim.setDisconnectDelay(5);
    sim.startOutlook();
    sim.removeStore(service);
    EXPECT_EQ(OutlookHost::instance().heldFiles(), 2u);
    logOn();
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
    // Each of five rounds reads the whole Inbox and counts rows whose subject cell carries its
    // real tag and whose entry id is 24 bytes. Any failed call ends the reader early and leaves
    // its count short.
    const auto reader = [&](int& subjects) {
        for (int round = 0; round < 5; ++round) {
            CComPtr<IMAPITable> table;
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
    // std::ref is needed because std::thread copies its arguments, while reader takes its count by
    // reference.
    std::thread other(reader, std::ref(second));
    reader(first);
    other.join();
    // 20 items times 5 rounds gives 100 whole rows per thread.
    EXPECT_EQ(first, 100);
    EXPECT_EQ(second, 100);
}

// Module state is global, so resetModules at the end clears both switches for later tests.
TEST(MapiModule, AbsentModuleAndMissingSymbol) {
    platform::mapi::registerMapi32();
    // An absent module fails to load; turning the switch off makes it loadable again.
    platform::modules::setModuleAbsent(CString(u"mapi32.dll"), true);
    EXPECT_FALSE(LoadLibraryW(u"mapi32.dll"));
    platform::modules::setModuleAbsent(CString(u"mapi32.dll"), false);
    // A missing symbol hides only that export; the others in the same module still resolve.
    platform::modules::setSymbolMissing(CString(u"mapi32.dll"), "HrQueryAllRows@24", true);
    const HMODULE module = LoadLibraryW(u"mapi32.dll");
    ASSERT_TRUE(module);
    EXPECT_FALSE(GetProcAddress(module, "HrQueryAllRows@24"));
    EXPECT_TRUE(GetProcAddress(module, "FreeProws@4"));
    FreeLibrary(module);
    platform::modules::resetModules();
}

}  // namespace
