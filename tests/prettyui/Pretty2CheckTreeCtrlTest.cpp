// The check tree: every action on every state, how ticks propagate down and
// up (excluded item, top-level items, items without a box, mail roots), and
// the box click, the space bar and expansion.
#include <gtest/gtest.h>

#include "PrettyTreeWindows.h"
#include "support/RealInput.h"

namespace {

using prettytest::Row;
using prettytest::Sent;
using PrettyUI::CPretty2CheckTreeCtrl;
using PrettyUI::WM_CHECK_TREE_CHANGED;

// The four box states the control reports; set() writes each one straight in as a state-image
// index, so the same value serves as an image index and as the result of GetCheckState.
constexpr int kNoBox = CPretty2CheckTreeCtrl::kNoBox;
constexpr int kUnchecked = CPretty2CheckTreeCtrl::kUnchecked;
constexpr int kChecked = CPretty2CheckTreeCtrl::kChecked;
constexpr int kPartial = CPretty2CheckTreeCtrl::kPartial;

// Computer
//   Home
//     Documents
//       Letters
//         Old
//       Photos
//     Music
//   Mail
//     Inbox
//       Work
//     Sent
const std::vector<Row> kFolders = {
    {0, u"Computer", kNoBox},  {1, u"Home", kUnchecked},   {2, u"Documents", kUnchecked}, {3, u"Letters", kUnchecked},
    {4, u"Old", kUnchecked},   {3, u"Photos", kUnchecked}, {2, u"Music", kUnchecked},     {1, u"Mail", kUnchecked},
    {2, u"Inbox", kUnchecked}, {3, u"Work", kUnchecked},   {2, u"Sent", kUnchecked},
};

// Each test gets a fresh parent and tree filled with kFolders, and items maps every label to its
// handle; the labels are unique, so the at() lookups in the helpers find exactly one item and
// throw on a label that is not in the tree.
class CheckTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree is attached before it is filled, because fill inserts into the created control.
        prettytest::attachTree(parent, tree, CRect(10, 10, 260, 300));
        items = prettytest::fill(tree, kFolders);
    }

    HTREEITEM operator[](const char16_t* text) { return items.at(text); }
    int state(const char16_t* text) { return tree.GetCheckState(items.at(text)); }
    // Writes the state-image bits directly, bypassing UpdateItemCheck, so nothing propagates to
    // parents or children; tests use it to lay out a starting position that the control itself
    // would not produce.
    void set(const char16_t* text, int state) {
        tree.SetItemState(items.at(text), INDEXTOSTATEIMAGEMASK(static_cast<UINT>(state)), TVIS_STATEIMAGEMASK);
    }
    // Actions are 0 check, 1 uncheck, 2 toggle, 3 recompute from the children and 4 remove the
    // box, as the first test's case groups show; the return is 1 when the action was carried out
    // and 0 when it was refused.
    int update(const char16_t* text, int action) { return tree.UpdateItemCheck(items.at(text), &action); }
    // A snapshot of every item's state by label, so one EXPECT_EQ against an edited copy proves
    // that only the named items changed.
    std::map<std::u16string, int> states() {
        std::map<std::u16string, int> all;
        for (const auto& [text, item] : items) all[text] = tree.GetCheckState(item);
        return all;
    }
    // Where the item's box shows: the tree has no normal images, so the box
    // is the 16 pixels left of the label.
    CPoint boxPoint(const char16_t* text) {
        // The hit test makes a click test fail here, at the point it aims for, if the layout ever
        // moves the box off that spot.
        CRect label;
        EXPECT_TRUE(tree.GetItemRect(items.at(text), &label, TRUE));
        const CPoint at(label.left - 8, label.CenterPoint().y);
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(at, &flags), items.at(text));
        EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
        return at;
    }
    // Items start collapsed, and boxPoint needs the item visible to get its rectangle and hit it,
    // so click and keyboard tests expand everything first.
    void expandAll() {
        for (const auto& [text, item] : items) tree.Expand(item, TVE_EXPAND);
    }
    bool showsTick(const char16_t* text) { return prettytest::showsTick(tree, items.at(text)); }

    // The parent records only WM_CHECK_TREE_CHANGED in its sent list, so other traffic to it does
    // not disturb the comparisons.
    prettytest::RecordingParent parent{CRect(100, 100, 500, 500), {WM_CHECK_TREE_CHANGED}};
    prettytest::TestCheckTree tree;
    std::map<std::u16string, HTREEITEM> items;
};

// Only Home, Documents and Letters are written before each case, and the action always goes to
// Documents, so each row describes one start position and its outcome.
TEST_F(CheckTreeTest, EveryActionOnEveryStateGivesItsStateAndResult) {
    struct Case {
        int action;
        int start;
        // Of Home, the item's parent, and of Letters, its child.
        int parentState;
        int childState;
        int expected;
        int result;
    };
    // Example rows: toggling an unchecked Documents while Home is ticked is refused, giving 0 and
    // leaving it unchecked; recomputing a ticked Documents whose child Letters is ticked gives
    // partial, so action 3 goes by the children and not by the item's own tick.
    const Case cases[] = {
        // check
        {0, kNoBox, kUnchecked, kUnchecked, kChecked, 1},
        {0, kUnchecked, kUnchecked, kUnchecked, kChecked, 1},
        {0, kChecked, kUnchecked, kUnchecked, kChecked, 1},
        {0, kPartial, kUnchecked, kUnchecked, kChecked, 1},
        // uncheck: refused on a partial item
        {1, kNoBox, kUnchecked, kUnchecked, kUnchecked, 1},
        {1, kUnchecked, kUnchecked, kUnchecked, kUnchecked, 1},
        {1, kChecked, kUnchecked, kUnchecked, kUnchecked, 1},
        {1, kPartial, kUnchecked, kUnchecked, kPartial, 0},
        // toggle: refused below a ticked item
        {2, kNoBox, kUnchecked, kUnchecked, kNoBox, 1},
        {2, kUnchecked, kUnchecked, kUnchecked, kChecked, 1},
        {2, kUnchecked, kChecked, kUnchecked, kUnchecked, 0},
        {2, kChecked, kUnchecked, kUnchecked, kUnchecked, 1},
        {2, kPartial, kUnchecked, kUnchecked, kChecked, 1},
        // recompute from the child
        {3, kNoBox, kUnchecked, kChecked, kNoBox, 1},
        {3, kUnchecked, kUnchecked, kUnchecked, kUnchecked, 1},
        {3, kUnchecked, kUnchecked, kChecked, kPartial, 1},
        {3, kUnchecked, kUnchecked, kPartial, kPartial, 1},
        {3, kChecked, kUnchecked, kUnchecked, kChecked, 1},
        {3, kChecked, kUnchecked, kChecked, kPartial, 1},
        {3, kPartial, kUnchecked, kUnchecked, kUnchecked, 1},
        {3, kPartial, kUnchecked, kChecked, kPartial, 1},
        // remove the box: refused on a ticked item and under a box
        {4, kNoBox, kUnchecked, kUnchecked, kNoBox, 1},
        {4, kUnchecked, kNoBox, kUnchecked, kNoBox, 1},
        {4, kUnchecked, kUnchecked, kUnchecked, kUnchecked, 0},
        {4, kChecked, kNoBox, kUnchecked, kChecked, 0},
        {4, kPartial, kNoBox, kUnchecked, kNoBox, 1},
        {4, kPartial, kPartial, kUnchecked, kPartial, 0},
        // an unknown action
        {5, kUnchecked, kUnchecked, kUnchecked, kUnchecked, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " on state " << c.start << ", parent "
                                        << c.parentState << ", child " << c.childState);
        set(u"Home", c.parentState);
        set(u"Documents", c.start);
        set(u"Letters", c.childState);
        // The result is checked before the state, so a refused action is also seen to leave the
        // state unchanged.
        EXPECT_EQ(update(u"Documents", c.action), c.result);
        EXPECT_EQ(state(u"Documents"), c.expected);
    }
}

// Index 7 lies past the four state images; GetCheckState reports it as kNoBox, IsChecked is false,
// and a toggle still returns 1 because there is no box to change.
TEST_F(CheckTreeTest, AnIndexAboveThreeCountsAsNoBox) {
    tree.SetItemState(items.at(u"Music"), INDEXTOSTATEIMAGEMASK(7), TVIS_STATEIMAGEMASK);
    EXPECT_EQ(state(u"Music"), kNoBox);
    EXPECT_FALSE(tree.IsChecked(items.at(u"Music")));
    EXPECT_EQ(update(u"Music", 2), 1) << "no box to toggle";
}

// Trace: ticking Letters and then Photos leaves Documents partial even though both of its children
// are ticked, and Home partial as well; after Old is ticked directly, ticking Documents clears
// Letters, Old and Photos. Home stays partial, Music is untouched, and the boxless Computer gets
// no state.
TEST_F(CheckTreeTest, TickingAFolderResetsEveryBoxBelowItAndMakesItsParentPartial) {
    EXPECT_EQ(update(u"Letters", 0), 1);
    EXPECT_EQ(update(u"Photos", 0), 1);
    EXPECT_EQ(state(u"Documents"), kPartial);
    EXPECT_EQ(state(u"Home"), kPartial);
    set(u"Old", kChecked);
    EXPECT_EQ(update(u"Documents", 0), 1);
    for (const char16_t* below : {u"Letters", u"Old", u"Photos"}) EXPECT_EQ(state(below), kUnchecked);
    EXPECT_EQ(state(u"Documents"), kChecked);
    EXPECT_EQ(state(u"Home"), kPartial);
    EXPECT_EQ(state(u"Music"), kUnchecked);
    EXPECT_EQ(state(u"Computer"), kNoBox);
}

// With Letters as the only ticked child, unticking it clears both partial ancestors. The second
// half shows that unticking a box below a ticked Documents still returns 1, and Documents keeps
// its tick.
TEST_F(CheckTreeTest, ClearingTheOnlyTickedChildClearsAPartialParentButNotATickedOne) {
    update(u"Letters", 0);
    ASSERT_EQ(state(u"Documents"), kPartial);
    EXPECT_EQ(update(u"Letters", 1), 1);
    EXPECT_EQ(state(u"Documents"), kUnchecked);
    EXPECT_EQ(state(u"Home"), kUnchecked);

    update(u"Documents", 0);
    // A tick the owner set below the ticked folder.
    set(u"Photos", kChecked);
    EXPECT_EQ(update(u"Photos", 1), 1);
    EXPECT_EQ(state(u"Photos"), kUnchecked);
    EXPECT_EQ(state(u"Documents"), kChecked);
}

// Including uncheckable items rules that out as the cause: the top-level Computer and the excluded
// Home refuse all five actions with 0 and keep their states. Changes below them do not recompute
// them either, and a null item with a null action gives 0.
TEST_F(CheckTreeTest, TopLevelAndExcludedItemsNeverChange) {
    tree.SetIncludeUncheckable(true);
    tree.m_hExcludedItem = items.at(u"Home");
    for (int action = 0; action <= 4; ++action) {
        SCOPED_TRACE(action);
        EXPECT_EQ(update(u"Computer", action), 0);
        EXPECT_EQ(update(u"Home", action), 0);
        EXPECT_EQ(state(u"Computer"), kNoBox);
        EXPECT_EQ(state(u"Home"), kUnchecked);
    }
    update(u"Documents", 0);
    update(u"Mail", 0);
    EXPECT_EQ(state(u"Home"), kUnchecked) << "the excluded item is not recomputed";
    EXPECT_EQ(state(u"Computer"), kNoBox) << "nor is a top-level item";
    EXPECT_EQ(tree.UpdateItemCheck(nullptr, nullptr), 0);
}

// Home is reset to no box on each pass. Only with uncheckable items included does Home take part
// and become partial when its child Documents is ticked.
TEST_F(CheckTreeTest, AnItemWithoutABoxTakesPartOnlyWhenUncheckableItemsAreIncluded) {
    for (bool include : {false, true}) {
        SCOPED_TRACE(include);
        tree.SetIncludeUncheckable(include);
        set(u"Home", kNoBox);
        set(u"Documents", kUnchecked);
        update(u"Documents", 0);
        EXPECT_EQ(state(u"Home"), include ? kPartial : kNoBox);
    }
}

// IsUnderMailRoot is true for the root itself and for its descendants at any depth, and false
// outside it and for null. Below the ticked Mail, a toggle on Inbox is carried out, where
// elsewhere a box below a tick is refused. Comparing the whole snapshot shows that Mail neither
// turns partial nor clears, and that nothing outside the three folders changes.
TEST_F(CheckTreeTest, BoxesUnderAMailRootChangeOnlyThemselves) {
    tree.m_hMailRoot2 = items.at(u"Mail");
    EXPECT_TRUE(tree.IsUnderMailRoot(items.at(u"Mail")));
    EXPECT_TRUE(tree.IsUnderMailRoot(items.at(u"Work")));
    EXPECT_FALSE(tree.IsUnderMailRoot(items.at(u"Documents")));
    EXPECT_FALSE(tree.IsUnderMailRoot(nullptr));
    update(u"Mail", 0);
    const auto before = states();
    // Below a ticked mail root the user still ticks folders.
    EXPECT_EQ(update(u"Inbox", 2), 1);
    set(u"Work", kChecked);
    EXPECT_EQ(update(u"Sent", 0), 1);
    auto expected = before;
    expected[u"Inbox"] = expected[u"Work"] = expected[u"Sent"] = kChecked;
    EXPECT_EQ(states(), expected);
    EXPECT_EQ(update(u"Inbox", 1), 1);
    expected[u"Inbox"] = kUnchecked;
    EXPECT_EQ(states(), expected) << "Work keeps its tick, Mail its own";
}

// In the second case, Documents is Old's grandparent, so the toggle is refused and Old stays
// unchecked, yet the parent is still told, with the resulting state in WPARAM and the item in
// LPARAM. The selection made on Music beforehand survives both clicks.
TEST_F(CheckTreeTest, AClickOnABoxTogglesItTellsTheParentAndSelectsNothing) {
    struct Case {
        const char* name;
        // Ticked before the click.
        const char16_t* ticked;
        int expected;
    };
    const Case cases[] = {
        {"a free box", nullptr, kChecked},
        {"a box below a ticked grandparent", u"Documents", kUnchecked},
    };
    expandAll();
    tree.SelectItem(items.at(u"Music"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every box is reset for each case, with Computer back to no box as in kFolders, so the
        // first case's tick on Old does not carry into the second.
        for (const auto& [text, item] : items) set(text.c_str(), text == u"Computer" ? kNoBox : kUnchecked);
        if (c.ticked) set(c.ticked, kChecked);
        parent.sent.clear();
        prettytest::click(tree, boxPoint(u"Old"));
        EXPECT_EQ(state(u"Old"), c.expected);
        EXPECT_EQ(parent.sent, (std::vector<Sent>{{WM_CHECK_TREE_CHANGED, static_cast<WPARAM>(c.expected),
                                                   reinterpret_cast<LPARAM>(items.at(u"Old"))}}));
        EXPECT_EQ(tree.GetSelectedItem(), items.at(u"Music"));
    }
}

// A WM_KEYDOWN for VK_SPACE toggles the selected item and propagates up, leaving Documents partial
// and then clear, but unlike a box click it sends the parent no WM_CHECK_TREE_CHANGED.
TEST_F(CheckTreeTest, SpaceTogglesTheCaretItemSilentlyAndTheCaretStays) {
    expandAll();
    tree.SelectItem(items.at(u"Photos"));
    tree.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(state(u"Photos"), kChecked);
    EXPECT_EQ(state(u"Documents"), kPartial);
    tree.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(state(u"Photos"), kUnchecked);
    EXPECT_EQ(state(u"Documents"), kUnchecked);
    EXPECT_EQ(tree.GetSelectedItem(), items.at(u"Photos"));
    EXPECT_TRUE(parent.sent.empty());
}

// The key as the keyboard gives it, through Qt's focus and the window
// layer's key messages (a press, its character and a release).
TEST_F(CheckTreeTest, TheSpaceKeyTogglesTheCaretItemAndNothingElse) {
    // Focus is given first so the synthesized keys reach the tree. With everything expanded, Down
    // moves from Photos, which has no children, to Music, and the next space then ticks only
    // Music.
    expandAll();
    tree.SetFocus();
    tree.SelectItem(items.at(u"Photos"));
    testsupport::input::key(tree, Qt::Key_Space);
    EXPECT_EQ(state(u"Photos"), kChecked);
    EXPECT_EQ(state(u"Documents"), kPartial);
    EXPECT_EQ(tree.GetSelectedItem(), items.at(u"Photos"));
    testsupport::input::key(tree, Qt::Key_Space);
    EXPECT_EQ(state(u"Photos"), kUnchecked);
    EXPECT_EQ(state(u"Documents"), kUnchecked);
    EXPECT_EQ(tree.GetSelectedItem(), items.at(u"Photos"));
    testsupport::input::key(tree, Qt::Key_Down);
    EXPECT_EQ(tree.GetSelectedItem(), items.at(u"Music")) << "the caret moves by the keyboard";
    testsupport::input::key(tree, Qt::Key_Space);
    EXPECT_EQ(state(u"Music"), kChecked);
    EXPECT_EQ(state(u"Photos"), kUnchecked);
    EXPECT_TRUE(parent.sent.empty());
}

// Each case rebuilds the tree, with only Disk's state differing. New is never expanded itself, yet
// Deeper gets the same state as New, so expanding Disk reaches grandchildren. Ticked and Cleared
// keep the boxes they already had.
TEST_F(CheckTreeTest, ExpandingGivesNewChildrenUncheckedBoxesAndKeepsTheBoxesThereAre) {
    struct Case {
        const char* name;
        int folderState;
        int newState;
    };
    const Case cases[] = {
        {"below a box", kUnchecked, kUnchecked},
        {"below a tick", kChecked, kUnchecked},
        {"below no box", kNoBox, kNoBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the tree first keeps the items map, which is replaced by fill's result, in step
        // with the tree.
        tree.DeleteAllItems();
        items = prettytest::fill(tree, {{0, u"Computer", kNoBox},
                                        {1, u"Disk", c.folderState},
                                        {2, u"New", kNoBox},
                                        {3, u"Deeper", kNoBox},
                                        {2, u"Ticked", kChecked},
                                        {2, u"Cleared", kUnchecked}});
        tree.Expand(items.at(u"Computer"), TVE_EXPAND);
        tree.Expand(items.at(u"Disk"), TVE_EXPAND);
        EXPECT_EQ(state(u"New"), c.newState);
        EXPECT_EQ(state(u"Deeper"), c.newState);
        EXPECT_EQ(state(u"Ticked"), kChecked);
        EXPECT_EQ(state(u"Cleared"), kUnchecked);
    }
}

// A ticked item stands for everything below it: the boxes there show its
// tick while they keep their own state, until it is cleared. A mail folder's
// box stands for itself.
TEST_F(CheckTreeTest, TheBoxesBelowATickedItemShowItsTick) {
    // showsTick is separate from the state: after Documents is ticked, its descendants report
    // kUnchecked but draw a tick. Mail shows its own tick, while Inbox under that mail root does
    // not take it on, and clearing Documents clears the shown ticks.
    tree.m_hMailRoot2 = items.at(u"Mail");
    expandAll();
    update(u"Documents", 0);
    update(u"Mail", 0);
    for (const char16_t* below : {u"Documents", u"Letters", u"Old", u"Photos", u"Mail"}) {
        SCOPED_TRACE(CString(below).toUtf8());
        EXPECT_TRUE(showsTick(below));
    }
    for (const char16_t* below : {u"Letters", u"Old", u"Photos"}) EXPECT_EQ(state(below), kUnchecked);
    EXPECT_FALSE(showsTick(u"Music"));
    EXPECT_FALSE(showsTick(u"Inbox")) << "a mail folder's box stands for itself";
    update(u"Documents", 1);
    for (const char16_t* below : {u"Documents", u"Letters", u"Old", u"Photos"}) {
        SCOPED_TRACE(CString(below).toUtf8());
        EXPECT_FALSE(showsTick(below));
    }
}

// The state image list is the control's own m_StateImages, which holds four images, one for each
// state constant.
TEST_F(CheckTreeTest, TheTreeShowsLinesButtonsAndTheFourBoxes) {
    const DWORD style = tree.GetStyle();
    EXPECT_EQ(style & (TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT),
              TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    EXPECT_EQ(tree.GetImageList(TVSIL_STATE), tree.m_StateImages.GetSafeHandle());
    EXPECT_EQ(tree.m_StateImages.GetImageCount(), 4);
}

}  // namespace
