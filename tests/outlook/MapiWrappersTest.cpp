/*
 * Exercises the MAPI wrapper classes against a simulated Outlook profile: table row and column
 * handling with busy retries, the owning value holders for binary lists, service ids and entry
 * ids, folder counting, creation and walking, message copying, and reference and buffer
 * bookkeeping. The fixture logs on and opens the default store before each test, and it tears
 * these down in reverse order afterwards. Faults are armed on named simulator points, and each
 * test then checks three things: the wrapper's result, the number of calls made at that point, and
 * the exact lines written to the Outlook error log.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "outlook/Mapi32Lib.h"
#include "outlook/MapiFolder.h"
#include "outlook/MapiValues.h"
#include "outlook/OutlookErrors.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"
#include "OutlookErrorLines.h"

namespace {

using platform::faults::Rule;
using namespace platform::pst;

using outlooktest::errorLines;

// Keeps one library instance, one logged-on session and the opened default store for each test, so
// every test body starts with a usable store and an empty error log.
class MapiWrappers : public testsupport::OutlookSimTest {
protected:
    // The library is emplaced before any MAPI call because the calls below go through it, and any
    // failure here aborts the test before its body runs.
    void SetUp() override {
        clearOutlookErrors();
        library.emplace();
        storePath = sim.createProfile();
        IMapi32Lib mapi;
        ASSERT_EQ(mapi.MAPIInitialize(nullptr), S_OK);
        ASSERT_EQ(mapi.MAPILogonEx(0, nullptr, nullptr, 0x0010806A, &session), S_OK);
        store = openDefaultStore();
        ASSERT_FALSE(store.IsEmpty());
    }
    // The store wrapper is emptied before the session logs off and the library shuts down, so no
    // store reference outlives the session it came from; the error log is cleared last so one
    // test's lines cannot leak into the next.
    void TearDown() override {
        store = CMsgStore();
        if (session) session->Logoff(0, 0, 0);
        session.Release();
        library->Shutdown();
        clearOutlookErrors();
        testsupport::OutlookSimTest::TearDown();
    }

    // Opens the store in the first row of the session's store table and returns an empty store on
    // any failed step, so a failure shows up through SetUp's IsEmpty check rather than as a crash.
    CMsgStore openDefaultStore() {
        IMAPITable* table = nullptr;
        if (FAILED(session->GetMsgStoresTable(0, &table))) return {};
        MapiTable stores(table);
        // Only PR_ENTRYID is requested, so FindProp on the first row either yields that id or
        // null, and null is handled below.
        if (SetColumnsWithRetry(stores.Get(), {PR_ENTRYID}) != S_OK || !stores.SeekFirstRow()) return {};
        const SPropValue* id = stores.FindProp(PR_ENTRYID);
        IMsgStore* opened = nullptr;
        if (!id || FAILED(session->OpenMsgStore(0, id->Value.bin.cb, reinterpret_cast<LPENTRYID>(id->Value.bin.lpb),
                                                &IID_IMsgStore, MAPI_BEST_ACCESS, &opened)))
            return {};
        return CMsgStore(opened);
    }

    // A subfolder of the top folder by name.
    CMapiFolder folder(const CString& name) {
        CMapiFolder root = store.GetRootFolder();
        // NextSubfolder continues the walk that FirstSubfolder began on the same root object, so
        // only direct children of the top folder are searched, and the first exact Unicode name
        // match wins.
        for (CMapiFolder sub = root.FirstSubfolder(0); !sub.IsEmpty(); sub = root.NextSubfolder(0))
            if (sub.Name(MAPI_UNICODE) == name) return sub;
        return {};
    }

    // Builds the fault point for opening one node by appending that node's entry id text, so a
    // fault hits only that one object and not every OpenEntry call.
    std::string openPoint(NodeId node) const {
        return "MAPI.OpenEntry." + sim.open(storePath)->entryId(node).text().toUtf8();
    }

    // Held in an optional so that it is constructed fresh in SetUp for every test.
    std::optional<CMapi32Lib> library;
    CString storePath;
    CComPtr<IMAPISession> session;
    CMsgStore store;
};

// Each case arms a fault on QueryRows, then checks three things: whether a row arrives, how many
// calls were made, and how much simulated time passed in waits.
TEST_F(MapiWrappers, QueryNextRowRetriesABusyTableForAWhile) {
    sim.addFolder(storePath, u"Box");
    struct Case {
        const char* name;
        Rule rule;
        bool row;
        unsigned calls;
        uint64_t ms;
    };
    // The cases expect at most 32 calls: 31 busy answers still end in a row on call 32, while 32
    // busy answers give up after the same 32 calls and 3000 ms. A different error is returned
    // after one call with no wait at all.
    for (const Case& c : {Case{"busy twice", Rule::times(2, MAPI_E_BUSY), true, 3, 100},
                          Case{"busy 31 times", Rule::times(31, MAPI_E_BUSY), true, 32, 3000},
                          Case{"busy 32 times", Rule::times(32, MAPI_E_BUSY), false, 32, 3000},
                          Case{"another error", Rule::once(MAPI_E_NO_SUPPORT), false, 1, 0}}) {
        SCOPED_TRACE(c.name);
        CMapiFolder root = store.GetRootFolder();
        IMAPITable* hierarchy = nullptr;
        ASSERT_EQ(root.Get()->GetHierarchyTable(0, &hierarchy), S_OK);
        MapiTable table(hierarchy);
        // A fresh clock and a fault reset for each case mean that ticks and calls count only that
        // case's retries.
        testsupport::ManualClock clock;
        platform::faults::reset();
        sim.armFault("MAPI.QueryRows", c.rule);
        EXPECT_EQ(table.QueryNextRow(), c.row);
        EXPECT_EQ(platform::faults::calls("MAPI.QueryRows"), c.calls);
        EXPECT_EQ(clock.ticks(), c.ms);
        // A failed query leaves no current row, so FindProp must then return null.
        EXPECT_EQ(table.FindProp(PR_ENTRYID) != nullptr, c.row);
    }
}

TEST_F(MapiWrappers, RowsComeOneAtATimeAndPropertiesMatchByTheExactTag) {
    for (const char16_t* name : {u"A", u"B"}) sim.addFolder(storePath, std::u16string(u"Box/") + name);
    CMapiFolder box = folder(u"Box");
    IMAPITable* hierarchy = nullptr;
    ASSERT_EQ(box.Get()->GetHierarchyTable(0, &hierarchy), S_OK);
    MapiTable table(hierarchy);
    // Before any row has been fetched there is nothing to search, so FindProp returns null instead
    // of failing.
    EXPECT_FALSE(table.FindProp(PR_ENTRYID)) << "no row yet";
    ASSERT_EQ(SetColumnsWithRetry(table.Get(), {PR_DISPLAY_NAME_W, PR_SUBJECT_W}), S_OK);
    ASSERT_TRUE(table.SeekFirstRow());
    ASSERT_TRUE(table.FindProp(PR_DISPLAY_NAME_W));
    EXPECT_EQ(CString(table.FindProp(PR_DISPLAY_NAME_W)->Value.lpszW), u"A");
    // Matching uses the full tag, type included, so the ANSI form of the same property id does not
    // find the wide value.
    EXPECT_FALSE(table.FindProp(PR_DISPLAY_NAME_A));
    // Folders carry no subject, so that column comes back as an error-typed value, and the typed
    // tag does not match it.
    EXPECT_FALSE(table.FindProp(PR_SUBJECT_W)) << "a PT_ERROR value does not match the typed tag";
    EXPECT_TRUE(table.QueryNextRow());
    EXPECT_EQ(CString(table.FindProp(PR_DISPLAY_NAME_W)->Value.lpszW), u"B");
    EXPECT_FALSE(table.QueryNextRow()) << "the end";
    // SeekFirstRow rewinds after the end was reached, and the first row can be read again.
    EXPECT_TRUE(table.SeekFirstRow());
    EXPECT_EQ(CString(table.FindProp(PR_DISPLAY_NAME_W)->Value.lpszW), u"A");
}

// Same pattern as the row test, but for SetColumnsWithRetry, which returns its final HRESULT
// instead of a bool.
TEST_F(MapiWrappers, SetColumnsIsRetriedWhileBusy) {
    struct Case {
        const char* name;
        Rule rule;
        HRESULT result;
        unsigned calls;
        uint64_t ms;
    };
    // One busy answer costs one 500 ms wait before the second call succeeds. Six busy answers stop
    // at six calls and 3000 ms with S_OK expected. Any other error passes straight through after
    // one call.
    for (const Case& c : {Case{"busy six times", Rule::times(6, MAPI_E_BUSY), S_OK, 6, 3000},
                          Case{"busy once", Rule::times(1, MAPI_E_BUSY), S_OK, 2, 500},
                          Case{"another error", Rule::once(MAPI_E_NO_SUPPORT), MAPI_E_NO_SUPPORT, 1, 0}}) {
        SCOPED_TRACE(c.name);
        CMapiFolder root = store.GetRootFolder();
        IMAPITable* hierarchy = nullptr;
        ASSERT_EQ(root.Get()->GetHierarchyTable(0, &hierarchy), S_OK);
        MapiTable table(hierarchy);
        testsupport::ManualClock clock;
        platform::faults::reset();
        sim.armFault("MAPI.SetColumns", c.rule);
        EXPECT_EQ(SetColumnsWithRetry(table.Get(), {PR_ENTRYID, PR_DISPLAY_NAME_W}), c.result);
        EXPECT_EQ(platform::faults::calls("MAPI.SetColumns"), c.calls);
        EXPECT_EQ(clock.ticks(), c.ms);
    }
}

// MapiBinaryArray copies each added buffer and keeps its ENTRYLIST count and pointer array in step
// with what it holds.
TEST(MapiValues, BinaryArrayOwnsCopiesAndKeepsTheListInStep) {
    clearOutlookErrors();
    const BYTE ids[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    MapiBinaryArray array;
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Get()->cValues, 0u);
    // Add returns the index of the new entry: 0, 1 and 2 for the three buffers, then 3 for the
    // SBinary overload.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(array.Add(4, ids[i]), i);
    SBinary fourth{4, const_cast<BYTE*>(ids[0])};
    EXPECT_EQ(array.Add(&fourth), 3);
    const auto check = [&ids](MapiBinaryArray& a, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(a.Count(), 4);
        const ENTRYLIST* list = a.Get();
        ASSERT_EQ(list->cValues, 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list->lpbin[i].cb, 4u);
            // The stored pointer differs from the source, which shows that the bytes were copied
            // and not borrowed; the fourth entry repeats ids[0] because i % 3 wraps to 0.
            EXPECT_NE(list->lpbin[i].lpb, ids[i % 3]) << "a copy";
            EXPECT_EQ(std::memcmp(list->lpbin[i].lpb, ids[i % 3], 4), 0);
        }
    };
    check(array, "added");
    // Copy construction and assignment make new buffers of their own, while the moved-to object
    // takes over the contents.
    MapiBinaryArray copy(array);
    check(copy, "copied");
    EXPECT_NE(copy.Get()->lpbin[0].lpb, array.Get()->lpbin[0].lpb);
    MapiBinaryArray moved(std::move(copy));
    check(moved, "moved");
    array = moved;
    check(array, "assigned");
    // ConstructSelf empties the list completely, leaving a zero count and a null pointer array.
    array.ConstructSelf();
    EXPECT_EQ(array.Get()->cValues, 0u);
    EXPECT_EQ(array.Get()->lpbin, nullptr);
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // A zero size, a null data pointer, an empty SBinary and a null SBinary are each rejected with
    // -1, add nothing, and log one line each.
    EXPECT_EQ(array.Add(0, ids[0]), -1);
    EXPECT_EQ(array.Add(4, nullptr), -1);
    SBinary empty{0, nullptr};
    EXPECT_EQ(array.Add(&empty), -1);
    EXPECT_EQ(array.Add(static_cast<const SBinary*>(nullptr)), -1);
    EXPECT_EQ(array.Count(), 0);
    // The first line prints the real address of ids[0] in hex, while the null pointer prints as
    // 0x0.
    const std::vector<CString> expected = {
        FormatString(u"[ MapiBinaryArray::Add ] invalid parameters, size = 0, pointer = 0x%x",
                     reinterpret_cast<uintptr_t>(ids[0])),
        u"[ MapiBinaryArray::Add ] invalid parameters, size = 4, pointer = 0x0",
        u"[ MapiBinaryArray::Add ] wrong SBinary object, nothing to do",
        u"[ MapiBinaryArray::Add ] wrong SBinary object, nothing to do",
    };
    EXPECT_EQ(errorLines(), expected);
    clearOutlookErrors();
}

// MapiUID accepts exactly 16 bytes and renders them as uppercase hex with no separators.
TEST(MapiValues, ServiceIdsAreSixteenBytes) {
    clearOutlookErrors();
    BYTE bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<BYTE>(0xA0 + i);
    MapiUID uid;
    EXPECT_TRUE(uid.IsEmpty());
    EXPECT_EQ(uid.ToHex(), u"");
    uid.Construct(16, bytes);
    // The bytes 0xA0 through 0xAF appear in order, two hex digits per byte.
    EXPECT_EQ(uid.ToHex(), u"A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    MapiUID copy = uid;
    EXPECT_TRUE(copy == uid);
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // Sizes of 15 and 17 are refused and leave the earlier value in place; together with the null
    // pointer below, these three refusals produce the three identical log lines.
    for (const ULONG size : {15u, 17u}) {
        BYTE other[17] = {};
        copy.Construct(size, other);
        EXPECT_TRUE(copy == uid) << size << " bytes leave the id as it was";
    }
    copy.Construct(16, nullptr);
    // A null pointer with the right size is rejected through the same path as a wrong size.
    EXPECT_EQ(errorLines(), std::vector<CString>(3, u"[ MapiUID::Construct ] can't read data. Bad pointer"));

    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(copy == uid);
    EXPECT_TRUE(copy == MapiUID());
    clearOutlookErrors();
}

// Entry ids own a copy of their bytes, and a zero size or a null pointer leaves them empty with a
// null Get.
TEST(MapiValues, EntryIdsCopyTheirBytes) {
    const BYTE bytes[3] = {0x0A, 0xB1, 0xFF};
    MapiEntryID id(3, bytes);
    EXPECT_EQ(id.ToHex(), u"0AB1FF");
    MapiEntryID copy = id;
    EXPECT_NE(static_cast<void*>(copy.Get()), static_cast<void*>(id.Get()));
    EXPECT_EQ(copy.ToHex(), u"0AB1FF");
    // Construct replaces the held id, so constructing with size zero empties even a copy that held
    // bytes before.
    copy.Construct(0, bytes);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(copy.ToHex(), u"");
    copy.Construct(3, nullptr);
    EXPECT_TRUE(copy.IsEmpty());
}

// CountItems counts the folder itself plus its items, and also its subfolders when the second
// argument is true. Here Box has 5 items and 2 subfolders, so the counts are 1 + 5 + 2 = 8 and 1 +
// 5 = 6.
TEST_F(MapiWrappers, FolderCountsItsItemsAndSubfolders) {
    sim.addFolder(storePath, u"Box/A");
    sim.addFolder(storePath, u"Box/B");
    for (int i = 0; i < 5; ++i) sim.addItem(storePath, u"Box", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"mail")}});
    CMapiFolder box = folder(u"Box");
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.CountItems(MAPI_UNICODE, true), 8u);
    EXPECT_EQ(box.CountItems(0, false), 6u);
    EXPECT_EQ(box.GetItemsCount(), 5);
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    sim.armFault("MAPI.GetProps.ContentCount", Rule::always(MAPI_E_NO_ACCESS));
    // When the content count cannot be read, only the folder itself is counted, giving 1.
    // GetItemsCount falls back to 0, and each method logs its own line.
    EXPECT_EQ(box.CountItems(0, false), 1u);
    EXPECT_EQ(box.GetItemsCount(), 0);
    EXPECT_EQ(errorLines(), (std::vector<CString>{
                                u"[ CMapiFolder::CountItems ] can't get property PR_CONTENT_COUNT, error = 0x80070005",
                                u"[ CMapiFolder::GetItemsCount ] can't get PR_CONTENT_COUNT property for folder: Box",
                            }));
}

// The root folder is the IPM subtree node, so blocking the opening of that one node makes
// GetRootFolder return an empty folder.
TEST_F(MapiWrappers, RootFolderOfAStoreWithoutItsSubtreeIsEmpty) {
    const auto opened = sim.open(storePath);
    NodeId top = 0;
    ASSERT_EQ(opened->roleFolder(FolderRole::IpmSubtree, top), S_OK);
    CMapiFolder root = store.GetRootFolder();
    EXPECT_EQ(root.Name(MAPI_UNICODE), u"Top of Personal Folders");
    // Validating the subtree of a healthy store logs nothing.
    store.ValidateIPMSubtree();
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // The fault is keyed to the subtree's own entry id, so only opening the root fails, and the
    // log then records the entry id that could not be opened.
    sim.armFault(openPoint(top), Rule::always(MAPI_E_NOT_FOUND));
    EXPECT_TRUE(store.GetRootFolder().IsEmpty());
    EXPECT_EQ(errorLines(), (std::vector<CString>{
                                u"[ CMsgStore::GetRootFolder ] can't open root container for store, error code = "
                                u"0x8004010f",
                                u"[ CMsgStore::GetRootFolder ] entry ID was: " + opened->entryId(top).text(),
                            }));
}

// Flag 0 passes the name as ANSI and MAPI_UNICODE passes it as wide; both forms must round-trip a
// name with non-ASCII letters.
TEST_F(MapiWrappers, FoldersAreCreatedWithWideOrAnsiNames) {
    CMapiFolder root = store.GetRootFolder();
    CMapiFolder ansi = root.CreateFolder(FOLDER_GENERIC, u"Ärger", u"comment", 0);
    ASSERT_FALSE(ansi.IsEmpty());
    EXPECT_EQ(ansi.Name(0), u"Ärger");
    CMapiFolder wide = root.CreateFolder(FOLDER_GENERIC, u"Überblick", u"", MAPI_UNICODE);
    ASSERT_FALSE(wide.IsEmpty());
    EXPECT_EQ(wide.Name(MAPI_UNICODE), u"Überblick");
    EXPECT_FALSE(folder(u"Ärger").IsEmpty());
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // Creating a second folder with an existing name fails and returns an empty folder.
    EXPECT_TRUE(root.CreateFolder(FOLDER_GENERIC, u"Ärger", u"", 0).IsEmpty()) << "a collision";
    // An empty folder returns an empty result here without adding a log line, since only the
    // collision line is expected.
    EXPECT_TRUE(CMapiFolder().CreateFolder(FOLDER_GENERIC, u"x", u"", 0).IsEmpty());
    EXPECT_EQ(errorLines(), std::vector<CString>{u"can't create folder with name Ärger"});
}

// A subfolder that fails to open is skipped with one log line, and the walk continues to the next
// sibling.
TEST_F(MapiWrappers, AWalkGoesOnPastASubfolderThatDoesNotOpen) {
    sim.addFolder(storePath, u"Box/A");
    const NodeId middle = sim.addFolder(storePath, u"Box/B");
    sim.addFolder(storePath, u"Box/C");
    CMapiFolder box = folder(u"Box");
    // Only the middle folder's open is blocked, so A and C are still returned in order.
    sim.armFault(openPoint(middle), Rule::always(MAPI_E_NO_ACCESS));
    std::vector<CString> names;
    for (CMapiFolder sub = box.FirstSubfolder(0); !sub.IsEmpty(); sub = box.NextSubfolder(0))
        names.push_back(sub.Name(MAPI_UNICODE));
    EXPECT_EQ(names, (std::vector<CString>{u"A", u"C"}));
    EXPECT_EQ(errorLines(), std::vector<CString>{
                                u"[ CMapiFolder::OpenSubfolder ] can't open object as subfolder, error = 0x80070005"});

    clearOutlookErrors();
    // A folder with no object behind it logs that it has no container interface, once per call.
    CMapiFolder empty;
    EXPECT_TRUE(empty.FirstSubfolder(0).IsEmpty());
    EXPECT_TRUE(empty.OpenSubfolder(nullptr).IsEmpty());
    EXPECT_EQ(errorLines(), (std::vector<CString>{
                                u"can't get IMAPIContainer interface from this folder object",
                                u"[ CMapiFolder::OpenSubfolder ] can't get IMAPIContainer interface from this folder "
                                u"object",
                            }));
}

// The entry ids are collected from every contents row into one list, and that list is passed to a
// single CopyMessages call.
TEST_F(MapiWrappers, MessagesAreCopiedByTheirEntryList) {
    sim.addFolder(storePath, u"Box");
    for (int i = 0; i < 2; ++i) sim.addItem(storePath, u"Box", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"mail")}});
    CMapiFolder box = folder(u"Box");
    CMapiFolder target = store.GetRootFolder().CreateFolder(FOLDER_GENERIC, u"Copy", u"", MAPI_UNICODE);
    IMAPITable* contents = nullptr;
    ASSERT_EQ(box.Get()->GetContentsTable(0, &contents), S_OK);
    MapiTable table(contents);
    MapiBinaryArray list;
    // SeekFirstRow fetches the first row and QueryNextRow the following ones; the loop ends when
    // either of them returns false.
    for (bool row = table.SeekFirstRow(); row; row = table.QueryNextRow())
        list.Add(&table.FindProp(PR_ENTRYID)->Value.bin);
    ASSERT_EQ(list.Count(), 2);
    MapiMessanger::CopyMessages(list.Get(), box, target);
    EXPECT_EQ(target.GetItemsCount(), 2);
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    // A failed copy logs the HRESULT and leaves the target unchanged at its earlier 2 items.
    sim.armFault("MAPI.CopyMessages", Rule::once(MAPI_E_NO_ACCESS));
    MapiMessanger::CopyMessages(list.Get(), box, target);
    EXPECT_EQ(target.GetItemsCount(), 2);
    EXPECT_EQ(errorLines(),
              std::vector<CString>{u"[ MapiMessanger::CopyMessages ] CopyMessages return error, code = 0x80070005"});
}

// Every copy, assignment and move of the wrappers inside the block must balance its references, so
// that the live COM object and MAPI buffer counts return to their starting values.
TEST_F(MapiWrappers, CopiesHoldAndReleaseTheirOwnReferences) {
    sim.addFolder(storePath, u"Box/A");
    const auto before = sim.counters();
    {
        CMsgStore storeCopy = store;
        CMapiFolder box = folder(u"Box");
        CMapiFolder copy = box;
        CMapiFolder assigned;
        assigned = copy;
        EXPECT_EQ(copy.Name(MAPI_UNICODE), u"Box");
        CMapiFolder walked = assigned.FirstSubfolder(0);
        CMapiFolder walker = assigned;  // the walk stays with the folder it began on
        EXPECT_EQ(walker.NextSubfolder(0).Name(0), u"A");
        CMapiFolder moved = std::move(assigned);
        // Assigned had already walked past its only subfolder, and moving it carries that walk
        // position along, so the next step finds nothing.
        EXPECT_TRUE(moved.NextSubfolder(0).IsEmpty()) << "the walk moved with the folder";

        IMAPITable* hierarchy = nullptr;
        ASSERT_EQ(box.Get()->GetHierarchyTable(0, &hierarchy), S_OK);
        MapiTable table(hierarchy);
        ASSERT_TRUE(table.SeekFirstRow());
        // A copied table shares the table object but not the fetched row, while a moved table
        // takes the row with it.
        MapiTable tableCopy = table;
        EXPECT_FALSE(tableCopy.FindProp(PR_ENTRYID)) << "the row stays with the original";
        MapiTable tableMoved = std::move(table);
        EXPECT_TRUE(tableMoved.FindProp(PR_ENTRYID));
        tableCopy = tableMoved;

        SPropValuePtr value;
        ASSERT_EQ(IMapi32Lib().HrGetOneProp(storeCopy.Get(), PR_IPM_SUBTREE_ENTRYID, value.Address()), S_OK);
        // Moving an SPropValuePtr empties the source, so Address can safely receive a new buffer
        // into it.
        SPropValuePtr movedValue = std::move(value);
        EXPECT_FALSE(value);
        ASSERT_EQ(IMapi32Lib().HrGetOneProp(store.Get(), PR_IPM_SUBTREE_ENTRYID, value.Address()), S_OK);
        // Move assignment over a held buffer must free that buffer, or else the buffer count would
        // not balance.
        value = std::move(movedValue);
    }
    const auto after = sim.counters();
    // Only the two counters are compared, and they must match exactly, not just fall within a
    // bound.
    EXPECT_EQ(after.comObjects, before.comObjects);
    EXPECT_EQ(after.mapiBuffers, before.mapiBuffers);
    EXPECT_EQ(errorLines(), std::vector<CString>{});
}

// Freeing a buffer that MAPI did not allocate must log an error and still drop the pointer.
TEST_F(MapiWrappers, ABufferMapiDidNotAllocateIsReported) {
    // MAPI looks at the bytes before a buffer for its own header: room for
    // them, none of it a header.
    struct {
        std::array<BYTE, 64> before{};
        SPropValue value{};
    } local;
    SPropValuePtr value;
    *value.Address() = &local.value;
    // MAPIFreeBuffer rejects the stack address, and Free reports the returned code while still
    // clearing the holder.
    value.Free();
    EXPECT_FALSE(value);
    EXPECT_EQ(errorLines(), std::vector<CString>{u"[ SPropValuePtr::Free ] MAPIFreeBuffer returns error = 0x80070057"});
}

}  // namespace
