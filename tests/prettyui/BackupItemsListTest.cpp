// The backup items list: which items it refuses or replaces and what it tells
// the user then, its row order, missing rows, check events, look-ups, what the
// item change monitor is told, shared file icons, dates, and that a backup in
// the queue is left alone.
#include "prettyui/BackupItemsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "operations/AbstractOperation.h"
#include "operations/OperationQueue.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "prettyui/ListRowHelpers.h"
#include "realtime/ItemChangeMonitor.h"
#include "settings/SettingsFixture.h"
#include "support/ManualTimerClock.h"
#include "support/RealInput.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestIconProvider.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using PrettyUI::CBackupItemsList;

// What the owner heard, one "event row" text per call.
class RecordingEvents : public PrettyUI::IBackupItemsListEvents {
public:
    // The "double" entry is recorded before the hook runs, so a hook that pumps messages, as the
    // double-click test's dialog does, already finds it in calls.
    void OnItemDoubleClick(int row) override {
        add("double", row);
        onDoubleClick();
    }
    void OnItemRightClick(int row) override { add("right", row); }
    void OnItemChecked(int row) override { add("checked", row); }
    void OnItemUnchecked(int row) override { add("unchecked", row); }

    // Each entry is the event name and the row joined by one space, such as "checked 1", in the
    // order the list raised them; tests compare the whole vector, so order and repeats both count.
    std::vector<std::string> calls;
    // It does nothing by default so the handler can always call it; a test swaps it in to run code
    // while the list is still inside its double-click notification.
    std::function<void()> onDoubleClick = [] {};

private:
    void add(const char* what, int row) { calls.push_back(std::string(what) + " " + std::to_string(row)); }
};

class BackupItemsListTest : public SettingsFixture {
protected:
    // The order matters: fonts are installed and the monitor is started and handed to the host
    // before any row is added, and the message box and icon services are installed before the list
    // window exists.
    void SetUp() override {
        SettingsFixture::SetUp();
        platform::gui::installDictionaryFonts();
        addUser(u"alice");
        ASSERT_TRUE(monitor.start());
        host.monitor = &monitor;
        platform::setMessageBoxService(&boxes);
        platform::setIconProvider(&icons);
        // The parent is a visible popup at screen (100,100)-(700,500); the list-view is then made
        // its child at client (10,10), 500 by 300, in report mode, and subclassed so
        // CBackupItemsList handles its messages.
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 700, 500), nullptr, 0));
        const HWND window = CreateWindowExW(0, WC_LISTVIEW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 10, 10,
                                            500, 300, parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list.SubclassWindow(window));
        // Set only after subclassing succeeds, so every event the list raises from here on lands
        // in events.calls.
        list.m_pEvents = &events;
    }
    void TearDown() override {
        // Windows go first, while the services and the monitor they were given are still
        // installed; then each of SetUp's steps is undone in reverse.
        list.DestroyWindow();
        parent.DestroyWindow();
        platform::setIconProvider(nullptr);
        platform::setMessageBoxService(nullptr);
        host.monitor = nullptr;
        monitor.stop();
        SettingsFixture::TearDown();
    }

    // Null second argument, status 0 and a false last flag; tests read the returned bool to tell
    // an accepted add from a refused one.
    bool add(const CString& path) { return list.AddItemChecked(path, nullptr, 0, false); }
    // The full names in the control's current row order, which after SortItems is no longer the
    // order of adding.
    std::vector<CString> rows() const {
        std::vector<CString> paths;
        for (int row = 0; row < list.GetItemCount(); ++row) paths.push_back(list.GetItemFullName(row));
        return paths;
    }
    // The boxes shown since the last call, as "key [argument]".
    std::vector<std::string> takeBoxes() {
        // seenBoxes is a cursor into boxes.shown(): with 3 boxes shown and seenBoxes at 1, entries
        // 1 and 2 are returned and seenBoxes becomes 3, so an immediate second call returns an
        // empty vector.
        std::vector<std::string> texts;
        const auto shown = boxes.shown();
        for (size_t i = seenBoxes; i < shown.size(); ++i)
            texts.push_back(shown[i].key.toUtf8() + " [" + shown[i].argument.toUtf8() + "]");
        seenBoxes = shown.size();
        return texts;
    }
    CString folder(const std::string& relative) {
        // Creates the folder and any missing parents under the temporary tree, for tests that need
        // a real folder on disk.
        std::filesystem::create_directories(tree / relative);
        return tree.at(relative);
    }
    int imageOf(int row) {
        // Only LVIF_IMAGE is asked for, so only iImage is filled in; a failed read fails the test.
        LVITEMW item;
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        EXPECT_TRUE(list.GetItem(&item));
        return item.iImage;
    }
    // In the list-view check-box convention state image 2 is ticked and 1 unticked;
    // INDEXTOSTATEIMAGEMASK puts the index in bits 12 to 15, which is why the double-click test
    // shifts the state right by 12 to read it back.
    void check(int row, bool on) { list.SetItemState(row, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK); }

    // Members are built in declaration order, so both environment settings are in place before the
    // scripted message box service is constructed.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    size_t seenBoxes = 0;
    testsupport::TestIconProvider icons;
    RealtimeBackup::ItemChangeMonitor monitor;
    testsupport::TestToolkitHost host;
    RecordingEvents events;
    CWnd parent;
    // Declared last, so the list is destroyed before the parent, the events, the host, the monitor
    // and the services it uses.
    CBackupItemsList list;
};

TEST_F(BackupItemsListTest, RefusesARepeatedPathWithOneRowLeft) {
    EXPECT_TRUE(add(u"/data"));
    // The trailing slash does not make a new path: the add is refused, one warning box with an
    // empty argument is shown, and one row is left.
    EXPECT_FALSE(add(u"/data/"));
    EXPECT_EQ(rows(), std::vector<CString>{u"/data"});
    EXPECT_EQ(takeBoxes(), std::vector<std::string>{"MsgSameItemAdded []"});
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().style, MSG_BUTTONS_OK | MSG_ICON_WARNING);
}

TEST_F(BackupItemsListTest, RefusesAPathInsideAnItemNamingTheItem) {
    EXPECT_TRUE(add(u"/data"));
    // The argument of the box is the existing item that covers the new path.
    EXPECT_FALSE(add(u"/data/sub"));
    EXPECT_EQ(rows(), std::vector<CString>{u"/data"});
    EXPECT_EQ(takeBoxes(), std::vector<std::string>{"MsgSubItemAdded [/data]"});
}

TEST_F(BackupItemsListTest, AFolderReplacesTheItemsInsideItAndListsThreeOfThem) {
    // Four rows lie inside /data and /keep does not; adding /data below removes the four, keeps
    // /keep first and appends /data last.
    for (const char16_t* path : {u"/data/A", u"/data/B", u"/keep", u"/data/C", u"/data/D"}) ASSERT_TRUE(add(path));
    EXPECT_TRUE(add(u"/data"));
    EXPECT_EQ(rows(), (std::vector<CString>{u"/keep", u"/data"}));
    EXPECT_EQ(takeBoxes(),
              std::vector<std::string>{"MsgRemoveDuplicateItems [\n\"/data/A\"\n\"/data/B\"\n\"/data/C\"...]"});
    EXPECT_EQ(boxes.shown().back().style, MSG_BUTTONS_OK | MSG_ICON_SUCCESS);
    // The replaced paths are forgotten with their rows.
    EXPECT_EQ(list.FindItem(u"/data/A", true), -1);
    // Refused as inside /data, which shows that the new /data row took over the replaced items.
    EXPECT_FALSE(add(u"/data/A"));
    EXPECT_EQ(takeBoxes(), std::vector<std::string>{"MsgSubItemAdded [/data]"});
}

TEST_F(BackupItemsListTest, AFolderOfTheDocumentsIsTakenOnlyWhileTheDocumentsRowIsUnchecked) {
    ASSERT_TRUE(add(u"%USERPROFILE%"));
    // Taken while the %USERPROFILE% row is still unticked; once row 0 is ticked, the next two adds
    // are refused.
    EXPECT_TRUE(add(u"%USERPROFILE%/Music"));
    check(0, true);
    // Refused without a word: the documents row covers it.
    EXPECT_FALSE(add(u"%USERPROFILE%/Pictures"));
    EXPECT_FALSE(add(home() + u"/Docs/Videos"));
    EXPECT_EQ(rows(), (std::vector<CString>{u"%USERPROFILE%", u"%USERPROFILE%/Music"}));
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(BackupItemsListTest, ARestoreListTakesNestedAndRepeatedPaths) {
    // With nesting checks off, twins, a child and the root are all accepted and no box appears.
    list.m_bCheckNesting = false;
    for (const char16_t* path : {u"/data", u"/data/sub", u"/data", u"/"})
        EXPECT_TRUE(list.AddItemChecked(path, nullptr, 1, true)) << CString(path).toUtf8();
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_TRUE(takeBoxes().empty());
    // Removing one of the twins leaves the other findable.
    list.RemoveItem(0);
    EXPECT_EQ(list.FindItem(u"/data", true), 1);
}

TEST_F(BackupItemsListTest, SortsByGroupThenByNameWithoutRegardToCase) {
    const CString documentsFolder = folder("folders/Zeta");
    const std::vector<CString> added = {u"/data/C.txt", documentsFolder, u"///FTC/3", u"%USERPROFILE%",
                                        u"/data/b.txt", u"///WAB/",      u"///97/",   u"///E/mail",
                                        u"///O/|Inbox", u"/data/B.txt"};
    for (const CString& path : added) ASSERT_TRUE(add(path)) << path.toUtf8();
    // Special entries come first, then %USERPROFILE% and the documents folder, then plain paths
    // compared without regard to case, so both B.txt and b.txt precede C.txt; the expected list
    // also fixes B.txt ahead of b.txt.
    list.SortItems();
    EXPECT_EQ(rows(),
              (std::vector<CString>{u"///O/|Inbox", u"///E/mail", u"///97/", u"///WAB/", u"///FTC/3", u"%USERPROFILE%",
                                    documentsFolder, u"/data/B.txt", u"/data/b.txt", u"/data/C.txt"}));
}

TEST_F(BackupItemsListTest, AMissingRowIsNeverCheckedAndGoesOnlyWhenTheUserSaysYes) {
    list.m_bCheckNesting = false;
    ASSERT_TRUE(list.AddItemChecked(u"/gone", nullptr, CBackupItemsList::kMissing, true));
    ASSERT_TRUE(list.AddItemChecked(u"/here", nullptr, 0, true));
    // The scripted service answers the next prompt with its second button, which must leave the
    // missing row in place and unticked.
    boxes.answer(MSG_RESULT_SECOND);
    check(0, true);
    EXPECT_FALSE(list.IsItemChecked(0));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(takeBoxes(), std::vector<std::string>{"MsgItemMissingDelete []"});
    EXPECT_EQ(boxes.shown().back().style, MSG_BUTTONS_YESNO | MSG_ICON_SUCCESS);

    // While locked, SetItemCheck on the missing row changes nothing and shows no box.
    list.SetLocked(true);
    list.SetItemCheck(0, true);
    EXPECT_FALSE(list.IsItemChecked(0));
    EXPECT_TRUE(takeBoxes().empty());
    list.SetLocked(false);

    // With the first button as the answer, the same tick removes the missing row.
    boxes.answer(MSG_RESULT_FIRST);
    check(0, true);
    EXPECT_EQ(rows(), std::vector<CString>{u"/here"});
    // Its record and path went with the row.
    EXPECT_TRUE(list.AddItemChecked(u"/gone", nullptr, 0, true));
    EXPECT_EQ(list.FindItem(u"/gone", true), 1);
}

TEST_F(BackupItemsListTest, EveryStateChangeTellsTheOwnerTheRowsCheckState) {
    ASSERT_TRUE(add(u"/one"));
    ASSERT_TRUE(add(u"/two"));
    // Five state changes give four entries: selecting row 0 reports "unchecked 0", the tick
    // reports "checked 1", moving the selection reports row 0 then row 1, and SetItemCheck on row
    // 0 adds no entry.
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    check(1, true);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemCheck(0, true);
    EXPECT_TRUE(list.IsItemChecked(0));
    // The single selection moves: row 0 loses it, then row 1 gets it.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"unchecked 0", "checked 1", "unchecked 0", "checked 1"}));
}

TEST_F(BackupItemsListTest, DoubleClickingARowToEditItLeavesItsTick) {
    // The list's timers only advance when clock.advance is called, so the test decides when each
    // timer fires.
    testsupport::ManualTimerClock clock;
    ASSERT_TRUE(add(folder("docs")));
    check(0, true);
    CRect label;
    ASSERT_TRUE(list.GetItemRect(0, &label, LVIR_LABEL));
    CPoint at = label.CenterPoint();
    // Screen coordinates of the label's centre, used to place a 40 by 40 dialog over it so the
    // dialog's client point (20,20) sits on the label.
    list.ClientToScreen(&at);
    // The owner's edit dialog, modal over the row: the user lets go of the
    // button and clicks OK in it while the list's timers go on ticking.
    events.onDoubleClick = [&] {
        CWnd dialog;
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE,
                                    CRect(at.x - 20, at.y - 20, at.x + 20, at.y + 20), nullptr, 0));
        // Disabling the parent while the dialog is up mimics a modal dialog; the button release
        // and the click go to the dialog, not to the list.
        parent.EnableWindow(FALSE);
        testsupport::input::release(dialog, POINT{20, 20});
        testsupport::input::click(dialog, POINT{20, 20});
        clock.advance(1000);
        dialog.DestroyWindow();
        parent.EnableWindow(TRUE);
    };
    // Cleared so only events raised by the double-click and the dialog are counted.
    events.calls.clear();
    testsupport::input::doubleClick(list, label.CenterPoint());
    clock.advance(1000);
    // The state image must still be 2, the ticked one.
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK) >> 12, 2u);
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "unchecked 0"), 0);
}

TEST_F(BackupItemsListTest, FindItemMatchesWholeComponentsOnly) {
    ASSERT_TRUE(add(u"/data"));
    ASSERT_TRUE(add(u"/database"));
    struct Case {
        const char16_t* path;
        bool exact;
        int row;
    } cases[] = {
        {u"/data", true, 0},        {u"/database", true, 1}, {u"/database", false, 1}, {u"/data/x.doc", false, 0},
        {u"/data/x.doc", true, -1}, {u"/Data", false, -1},   {u"/dat", false, -1},     {u"/database/a", false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.FindItem(c.path, c.exact), c.row) << CString(c.path).toUtf8() << " exact " << c.exact;
}

TEST_F(BackupItemsListTest, NamesDifferingInCaseAreTwoRows) {
    // Path comparison is case-sensitive here, so both names get rows and no box.
    EXPECT_TRUE(add(u"/data/A.txt"));
    EXPECT_TRUE(add(u"/data/a.txt"));
    EXPECT_EQ(rows(), (std::vector<CString>{u"/data/A.txt", u"/data/a.txt"}));
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(BackupItemsListTest, CollectItemsGivesTheCheckedRowsInRowOrder) {
    for (const char16_t* path : {u"/c", u"/a", u"/b", u"/d"}) ASSERT_TRUE(add(path));
    check(0, true);
    check(2, true);
    check(3, true);
    // The stale entries in both outputs must be gone after the call; the map's values are row
    // indexes of the ticked rows.
    std::map<CString, int> byPath{{u"/stale", 9}};
    std::vector<CString> paths{u"/stale"};
    list.CollectItems(byPath, paths);
    EXPECT_EQ(paths, (std::vector<CString>{u"/c", u"/b", u"/d"}));
    EXPECT_EQ(byPath, (std::map<CString, int>{{u"/c", 0}, {u"/b", 2}, {u"/d", 3}}));
}

TEST_F(BackupItemsListTest, TheMonitorWatchesExactlyTheBackupRows) {
    const CString photos = folder("watch/photos");
    tree.write("watch/notes.txt", "n");
    const CString notes = tree.at("watch/notes.txt");
    ASSERT_TRUE(add(photos));
    ASSERT_TRUE(add(notes));
    // A special entry is accepted like the files; the monitor checks cover only the real paths.
    ASSERT_TRUE(add(u"///FTC/3"));
    EXPECT_TRUE(monitor.isWatched(photos));
    EXPECT_TRUE(monitor.isWatched(notes));
    list.RemoveItem(list.FindItem(photos, true));
    EXPECT_FALSE(monitor.isWatched(photos));
    EXPECT_TRUE(monitor.isWatched(notes));
    list.RemoveItem(list.FindItem(notes, true));
    EXPECT_FALSE(monitor.isWatched(notes));

    const CString restored = folder("watch/restored");
    // Added with the last flag true, this row is never watched, before or after its removal.
    ASSERT_TRUE(list.AddItemChecked(restored, nullptr, 0, true));
    EXPECT_FALSE(monitor.isWatched(restored));
    list.RemoveItem(list.FindItem(restored, true));
    EXPECT_FALSE(monitor.isWatched(restored));
}

TEST_F(BackupItemsListTest, FilesWithEqualIconsShareOneImage) {
    tree.write("icons/a.txt", "a");
    tree.write("icons/b.txt", "b");
    tree.write("icons/c.doc", "c");
    for (const char* name : {"icons/a.txt", "icons/b.txt", "icons/c.doc"}) ASSERT_TRUE(add(tree.at(name)));
    const CString sub = folder("icons/sub");
    ASSERT_TRUE(add(sub));
    const int before = ImageList_GetImageCount(list.GetImageList(LVSIL_NORMAL));
    list.UpdateAllItemIcons();
    EXPECT_NE(imageOf(0), 0);
    EXPECT_EQ(imageOf(0), imageOf(1));
    EXPECT_NE(imageOf(2), imageOf(0));
    EXPECT_NE(imageOf(3), 0);
    // Three new images: one shared by both .txt files, one for the .doc and one for the folder.
    EXPECT_EQ(ImageList_GetImageCount(list.GetImageList(LVSIL_NORMAL)), before + 3);
    EXPECT_EQ(list.GetItemStatus(3), CBackupItemsList::kFolderOrSpecial);
    EXPECT_EQ(list.GetItemStatus(0), CBackupItemsList::kFile);

    // Fetching again adds nothing; a file that went falls back to image 0.
    std::filesystem::remove(tree / "icons/a.txt");
    list.UpdateAllItemIcons();
    EXPECT_EQ(imageOf(0), 0);
    EXPECT_EQ(ImageList_GetImageCount(list.GetImageList(LVSIL_NORMAL)), before + 3);
}

// A restore list's stored folder without a stored icon shows the folder's
// icon, on disk or gone (the usual case where a restore comes from); a
// stored file without one the item's.
TEST_F(BackupItemsListTest, ARestoreListsFolderShowsTheFolderIconWhetherOrNotItIsOnDisk) {
    // Only there is created on disk; gone and gone.txt are paths that are never written.
    const CString there = folder("stored/there");
    const CString gone = tree.at("stored/gone");
    const CString file = tree.at("stored/gone.txt");
    ASSERT_TRUE(list.AddItemChecked(there, nullptr, CBackupItemsList::kFolderOrSpecial, true));
    ASSERT_TRUE(list.AddItemChecked(gone, nullptr, CBackupItemsList::kFolderOrSpecial, true));
    ASSERT_TRUE(list.AddItemChecked(file, nullptr, CBackupItemsList::kFile, true));
    const int folderImage = imageOf(list.FindItem(there, true));
    EXPECT_NE(0, folderImage);
    EXPECT_EQ(folderImage, imageOf(list.FindItem(gone, true)));
    EXPECT_EQ(0, imageOf(list.FindItem(file, true)));
}

TEST_F(BackupItemsListTest, ADateOfZeroIsEmptyAndAnyOtherFollowsTheUsersFormat) {
    // Format 1 shows day/month/year, so 4 March 2026 reads 04/03/26; format 2 shows
    // year/month/day, 26/03/04.
    settings::set<int>(settings::keys::DateTimeFormat, 1, settings::kCurrentUserProfile);
    ASSERT_TRUE(list.AddItemWithDate(u"/dated", CTime(2026, 3, 4, 5, 6, 7), nullptr, 0, false));
    // A default CTime is the zero date, which leaves the cell empty.
    ASSERT_TRUE(list.AddItemWithDate(u"/never", CTime(), nullptr, 0, false));
    EXPECT_EQ(list.GetItemText(0, 1), CString(u"04/03/26 05:06:07"));
    EXPECT_EQ(list.GetItemText(1, 1), CString());
    // A refused item's date lands on no other row.
    EXPECT_FALSE(list.AddItemWithDate(u"/dated/inner", CTime(2020, 1, 1, 0, 0, 0), nullptr, 0, false));
    EXPECT_EQ(list.GetItemText(1, 1), CString());
    settings::set<int>(settings::keys::DateTimeFormat, 2, settings::kCurrentUserProfile);
    // Only the shown text follows the new format; GetItemBackupDate still returns the stored time
    // unchanged.
    list.RefreshDates();
    EXPECT_EQ(list.GetItemText(0, 1), CString(u"26/03/04 05:06:07"));
    EXPECT_EQ(list.GetItemBackupDate(0), CTime(2026, 3, 4, 5, 6, 7));
}

// A date wider than its column keeps its start: cut at both ends, December
// would read as February. The cell shows what the start of the text with an
// ellipsis shows, wherever in the cell that stands.
TEST_F(BackupItemsListTest, ARowTextWiderThanItsColumnKeepsItsStart) {
    // The date repeated twice, so the text overflows its column.
    const CString date = u"12/14/26 05:57:23 12/14/26 05:57:23";
    ASSERT_TRUE(add(u"/dated"));
    list.SetItemText(0, 1, date);
    CRect cell;
    ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell));
    // The cell's pixel columns from its first inked one to its last.
    const auto inked = [&](const std::function<void(CDC&)>& paint) {
        CDC screen;
        screen.Attach(GetDC(nullptr));
        CBitmap bitmap;
        // Made compatible with the screen DC because a bitmap compatible with a new memory DC
        // would be monochrome.
        bitmap.CreateCompatibleBitmap(&screen, cell.right + 10, cell.bottom + 10);
        ReleaseDC(nullptr, screen.Detach());
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, cell.right + 10, cell.bottom + 10, RGB(255, 255, 255));
        dc.SetTextColor(RGB(0, 0, 0));
        paint(dc);
        std::vector<std::vector<COLORREF>> columns;
        for (int x = cell.left; x < cell.right; ++x) {
            std::vector<COLORREF> column;
            for (int y = cell.top; y < cell.bottom; ++y) column.push_back(dc.GetPixel(x, y));
            columns.push_back(column);
        }
        dc.SelectObject(previous);
        const auto ink = [](const std::vector<COLORREF>& column) {
            return std::any_of(column.begin(), column.end(), [](COLORREF c) { return c != RGB(255, 255, 255); });
        };
        const auto first = std::find_if(columns.begin(), columns.end(), ink);
        const auto last = std::find_if(columns.rbegin(), columns.rend(), ink).base();
        // With no inked column, first is not below last and the result is empty, which the assert
        // below rules out for the reference drawing.
        return first < last ? std::vector<std::vector<COLORREF>>(first, last) : std::vector<std::vector<COLORREF>>();
    };
    const auto drawn = inked([&](CDC& dc) {
        CRect row;
        list.GetItemRect(0, &row, LVIR_BOUNDS);
        // The list's own drawing of row 0's texts into the row's bounds.
        PrettyUI::Helpers::DrawRowTexts(list, 2, dc, 0, row, 0);
    });
    const auto expected = inked([&](CDC& dc) {
        dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
        dc.SetBkMode(TRANSPARENT);
        CRect place(cell);
        // The reference: the same text in the medium font, left-aligned, vertically centred and
        // ended with an ellipsis.
        dc.DrawText(date, &place, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    });
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(drawn == expected) << "the cell shows " << drawn.size() << " inked columns, the text's start "
                                   << expected.size();
}

TEST_F(BackupItemsListTest, EveryRecordIsFreedOnceWhicheverWayItsRowGoes) {
    for (const char16_t* path : {u"/a", u"/b", u"/c", u"/d"}) ASSERT_TRUE(add(path));
    list.RemoveItem(1);
    EXPECT_EQ(rows(), (std::vector<CString>{u"/a", u"/c", u"/d"}));
    // Both ways of removing rows, one row and all rows, must free each path so the four adds below
    // succeed without a box.
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    // The paths went with the records: every one can be added again.
    for (const char16_t* path : {u"/a", u"/b", u"/c", u"/d"}) EXPECT_TRUE(add(path));
    EXPECT_TRUE(takeBoxes().empty());
}

// A backup that runs until the test lets it finish, and says whether it was
// aborted.
class HeldBackup : public AbstractOperation {
public:
    // started and aborted are held by reference, so they must outlive the operation; the test
    // keeps them alive until it has waited for all operations to finish.
    HeldBackup(std::shared_future<void> release, std::promise<void>& started, std::atomic<bool>& aborted)
        : AbstractOperation({}, u"", 0), release_(std::move(release)), started_(started), aborted_(aborted) {}
    void execute() override {
        // Signals that the operation is running, then blocks until the test releases it or 10
        // seconds pass.
        started_.set_value();
        release_.wait_for(std::chrono::seconds(10));
    }
    void abort() override {
        // Records the abort before handing it to the base class.
        aborted_ = true;
        AbstractOperation::abort();
    }
    int getOperationType() override { return 0; }

private:
    std::shared_future<void> release_;
    std::promise<void>& started_;
    std::atomic<bool>& aborted_;
};

TEST_F(BackupItemsListTest, TheIdleCheckLeavesARunningBackupAlone) {
    // The check below expects row 0, the only ticked row, to count as not yet backed up.
    host.mainWnd = parent;
    ASSERT_TRUE(add(u"/a"));
    check(0, true);
    EXPECT_EQ(list.CheckUnbackedItems(), std::vector<int>{0});
    startOperationThread();
    std::promise<void> release, started;
    std::atomic<bool> aborted{false};
    queueOperation(new HeldBackup(release.get_future().share(), started, aborted));
    // Waiting for started makes sure the backup is running when the idle check runs, not merely
    // queued.
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    list.CheckUnbackedItemsWhenIdle();
    EXPECT_TRUE(isOperationRunning());
    // The idle check must neither stop nor abort the running backup.
    EXPECT_FALSE(aborted);
    release.set_value();
    waitOperationsDone();
    stopOperationThread();
    // Checked again after the backup ends, since an abort could also come in while it finishes.
    EXPECT_FALSE(aborted);
}

}  // namespace
