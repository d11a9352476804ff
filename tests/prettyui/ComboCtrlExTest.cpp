// The drive letter combo box: item colours set by the owner, the face and the
// list items showing the drive's icon and its label in brackets, labels read
// again at every drop-down, no width fitting of the combo, and a drop list
// wide enough for its widest row.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <set>

#include "ControlHosts.h"
#include "DriveFixture.h"
#include "ScrollBarWindows.h"
#include "platform_gui/ui/CComboBox.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/ComboCtrlEx.h"
#include "prettyui/GdiObjectSelector.h"
#include "support/ManualTimerClock.h"
#include "support/RealInput.h"
#include "support/ScopedLanguage.h"
#include "xml/LangDictionary.h"

namespace {

using prettytest::Image;
using prettytest::windowImage;

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
constexpr int kButtonWidth = 20;
constexpr COLORREF kWhite = 0xFFFFFF, kGrey = 0xAFAFAF;

class TestCombo : public PrettyUI::CComboCtrlEx {
public:
    PrettyUI::CComboDropListEx& list() { return m_DropListEx; }
};

// Whether the first `rows` rows of the program's icon `id` at 16x16 show at
// (x, y) of `shown`.
bool showsIcon(const Image& shown, UINT id, int x, int y, int rows = 16) {
    const platform::IconImage icon = prettytest::smallIconImage(id);
    if (icon.width != 16) return false;
    for (int py = 0; py < std::min(rows, icon.height); ++py) {
        for (int px = 0; px < icon.width; ++px) {
            if (platform::gui::isMasked(icon, px, py)) continue;
            const uint32_t argb = icon.argb[static_cast<size_t>(py) * icon.width + px];
            if (shown.at(x + px, y + py) != RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)) return false;
        }
    }
    return true;
}

// The columns of `rect` in which some pixel differs from `background`.
std::set<int> inkColumns(const Image& shown, const CRect& rect, COLORREF background) {
    std::set<int> columns;
    for (int x = rect.left; x < rect.right; ++x) {
        for (int y = rect.top; y < rect.bottom; ++y) {
            if (shown.at(x, y) != background) {
                columns.insert(x);
                break;
            }
        }
    }
    return columns;
}

// The combo stands at (20, 20) of a parent with a background picture; its
// items are C, D, E and F of the drive fixture, then `extra` items.
class ComboCtrlExTest : public ::testing::Test {
protected:
    void make(int width = 140, const std::vector<const char16_t*>& extra = {}) {
        combo = std::make_unique<TestCombo>();
        const HWND window =
            CreateWindowExW(0, WC_COMBOBOX, u"", kStyle, 20, 20, width, 150, parent, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(combo->SubclassWindow(window));
        for (const char16_t* letter : {u"C", u"D", u"E", u"F"}) combo->AddString(letter);
        for (const char16_t* text : extra) combo->AddString(text);
    }
    void drop() {
        combo->ShowDropDown();
        QCoreApplication::processEvents();
        combo->list().UpdateWindow();
    }
    Image face() {
        combo->Invalidate(TRUE);
        combo->UpdateWindow();
        return windowImage(*combo);
    }
    // The list's client area as shown, in client coordinates.
    Image listImage() {
        combo->list().UpdateWindow();
        CRect client;
        combo->list().GetClientRect(&client);
        Image image;
        image.width = client.Width();
        image.height = client.Height();
        const HDC dc = ::GetDC(combo->list());
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) image.pixels.push_back(::GetPixel(dc, x, y));
        }
        ::ReleaseDC(combo->list(), dc);
        return image;
    }
    CRect itemRect(int index) {
        CRect rect;
        combo->list().GetItemRect(index, &rect);
        return rect;
    }
    int textWidth(const CString& text) {
        CClientDC dc(&parent);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        return dc.GetTextExtent(text).cx;
    }
    // The ink columns of `text` drawn from x = 0 in the medium font.
    std::set<int> textInk(const CString& text) {
        CClientDC screen(&parent);
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap picture;
        picture.CreateCompatibleBitmap(&screen, 200, 20);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectBitmap(&picture);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        CRect area(0, 0, 200, 20);
        dc.FillSolidRect(&area, kWhite);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(0);
        dc.DrawText(text, &area, DT_VCENTER | DT_SINGLELINE);
        Image image;
        image.width = 200;
        image.height = 20;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 200; ++x) image.pixels.push_back(dc.GetPixel(x, y));
        }
        return inkColumns(image, area, kWhite);
    }
    static std::set<int> shifted(const std::set<int>& columns, int by) {
        std::set<int> moved;
        for (const int x : columns) moved.insert(x + by);
        return moved;
    }
    // What the closed face shows of its text: ink right of the icon, inside
    // the field.
    std::set<int> faceInk(const Image& shown) {
        return inkColumns(shown, CRect(20, 2, shown.width - kButtonWidth - 2, shown.height - 3), kWhite);
    }
    // Where the face's text starts: centred right of the icon.
    int faceTextStart(const CString& text) {
        const int fieldWidth = face().width - kButtonWidth - 21;
        return 21 + (fieldWidth - textWidth(text)) / 2;
    }
    // The columns moved so that the first is 0, those from `end` on left out.
    static std::set<int> firstColumns(const std::set<int>& columns, int end) {
        std::set<int> first;
        for (const int x : columns)
            if (x - *columns.begin() < end) first.insert(x - *columns.begin());
        return first;
    }

    prettytest::DictionaryFonts fonts;
    testsupport::ManualTimerClock clock;
    prettytest::DriveFixture drives;
    prettytest::BackgroundWindow parent{CRect(100, 100, 500, 500)};
    std::unique_ptr<TestCombo> combo;
};

TEST_F(ComboCtrlExTest, SetItemColorGrowsTheColoursWithWhite) {
    make();
    combo->SetItemColor(5, kGrey);
    EXPECT_EQ(combo->m_ItemColors, (std::vector<COLORREF>{kWhite, kWhite, kWhite, kWhite, kWhite, kGrey}));
    combo->SetItemColor(2, kGrey);
    EXPECT_EQ(combo->m_ItemColors, (std::vector<COLORREF>{kWhite, kWhite, kGrey, kWhite, kWhite, kGrey}));
}

TEST_F(ComboCtrlExTest, TheOwnersColoursReachTheListAtTheDropDown) {
    make();
    combo->SetItemColor(3, kGrey);
    drop();
    const Image shown = listImage();
    EXPECT_EQ(shown.at(20, itemRect(3).CenterPoint().y), kGrey) << "F is not there";
    EXPECT_EQ(shown.at(20, itemRect(2).CenterPoint().y), kWhite);
    // An owner recolouring while the list is down calls OnDropDown itself.
    combo->SetItemColor(2, kGrey);
    combo->OnDropDown();
    combo->list().Invalidate(TRUE);
    EXPECT_EQ(listImage().at(20, itemRect(2).CenterPoint().y), kGrey);
}

TEST_F(ComboCtrlExTest, TheFaceShowsTheDrivesIconAndItsLabelInBrackets) {
    make();
    struct Case {
        int item;
        const char16_t* shown;
        UINT icon;
    };
    const Case cases[] = {
        // C is named as the home folder it stands for, not by its volume.
        {0, u"C [Home folder]", prettytest::kFixedDiskIcon},
        {1, u"D [STICK]", prettytest::kRemovableIcon},
        {2, u"E", prettytest::kNetworkIcon},
        {3, u"F", prettytest::kUnknownDriveIcon},
    };
    // Before the first drop-down the face reads the label itself; after it,
    // the list's.
    for (const bool dropped : {false, true}) {
        if (dropped) {
            drop();
            combo->ShowDropDown(FALSE);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (dropped ? "after" : "before") << " the drop-down: " << c.item);
            combo->SetCurSel(c.item);
            const Image shown = face();
            EXPECT_TRUE(showsIcon(shown, c.icon, 4, 1));
            EXPECT_EQ(faceInk(shown), shifted(textInk(c.shown), faceTextStart(c.shown)));
        }
    }
}

TEST_F(ComboCtrlExTest, ADisabledFaceHasAGreyField) {
    make();
    combo->SetCurSel(0);
    const auto fieldPixel = [&] {
        const Image shown = face();
        return shown.at(shown.width - kButtonWidth - 3, shown.height - 4);
    };
    EXPECT_EQ(fieldPixel(), kWhite);
    combo->EnableWindow(FALSE);
    EXPECT_EQ(fieldPixel(), 0xCFCFCFu);
}

// Disabled, the face reads as unavailable beside the greyed fields: no
// pixel of its letter, its label or the drive's icon stays dark or coloured.
TEST_F(ComboCtrlExTest, ADisabledFaceGreysItsTextAndIcon) {
    make();
    combo->SetCurSel(1);
    const auto darkOrColoured = [&] {
        const Image shown = face();
        int count = 0;
        for (int y = 2; y < shown.height - 3; ++y) {
            for (int x = 4; x < shown.width - kButtonWidth - 2; ++x) {
                const COLORREF c = shown.at(x, y);
                const int low = std::min({GetRValue(c), GetGValue(c), GetBValue(c)});
                const int high = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
                if (low < 0x80 || high - low > 16) ++count;
            }
        }
        return count;
    };
    EXPECT_GT(darkOrColoured(), 0) << "enabled: black text, coloured icon";
    combo->EnableWindow(FALSE);
    EXPECT_EQ(darkOrColoured(), 0);
}

TEST_F(ComboCtrlExTest, ListItemsShowTheLetterAndTheLabelFifteenPixelsFurther) {
    make();
    combo->SetCurSel(0);
    drop();
    struct Case {
        int item;
        const char16_t* letter;
        const char16_t* label;  // null: no brackets
        UINT icon;
        COLORREF background;
    };
    const Case cases[] = {
        {0, u"C", u"[Home folder]", prettytest::kFixedDiskIcon, 0xEB5F29},
        {1, u"D", u"[STICK]", prettytest::kRemovableIcon, kWhite},
        {2, u"E", nullptr, prettytest::kNetworkIcon, kWhite},
        {3, u"F", nullptr, prettytest::kUnknownDriveIcon, kWhite},
    };
    const Image shown = listImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const CRect item = itemRect(c.item);
        // Each row is as high as the icon, which shows whole, the next row
        // drawing nothing over it.
        EXPECT_GE(item.Height(), GetSystemMetrics(SM_CYSMICON));
        EXPECT_TRUE(showsIcon(shown, c.icon, item.left, item.top));
        std::set<int> expected = shifted(textInk(c.letter), 25);
        if (c.label) expected.merge(shifted(textInk(c.label), 40));
        EXPECT_EQ(inkColumns(shown, CRect(16, item.top, item.right, item.bottom), c.background), expected);
    }
}

TEST_F(ComboCtrlExTest, LabelsFollowTheDriveTableAtTheNextDropDown) {
    make();
    drop();
    EXPECT_EQ(combo->list().GetLabel(u"C"), CString(u"Home folder"));
    EXPECT_EQ(combo->list().GetLabel(u"D"), CString(u"STICK"));
    EXPECT_EQ(combo->list().GetLabel(u"F"), CString()) << "its volume is gone";
    EXPECT_EQ(combo->list().GetLabel(u"Q"), CString()) << "no volume";
    combo->ShowDropDown(FALSE);
    drives.write("Work");
    EXPECT_EQ(combo->list().GetLabel(u"D"), CString(u"STICK")) << "read at the drop-down only";
    drop();
    EXPECT_EQ(combo->list().GetLabel(u"D"), CString(u"Work"));
    combo->ShowDropDown(FALSE);
    combo->SetCurSel(1);
    EXPECT_EQ(faceInk(face()), shifted(textInk(u"D [Work]"), faceTextStart(u"D [Work]")));
}

TEST_F(ComboCtrlExTest, ANarrowComboKeepsItsWidth) {
    make(60, {u"A rather long text for a narrow combo"});
    drop();
    CRect window;
    combo->GetWindowRect(&window);
    EXPECT_EQ(window.Width(), 60);
}

// The drive combos of the wizard, the storage chooser and the path settings
// are 80 pixels wide: the list opened by a click shows every row whole, with
// its bar beside the rows when it scrolls, and the face starts with the
// letter, right of the icon.
TEST_F(ComboCtrlExTest, ANarrowCombosListShowsEveryRowWhole) {
    const std::vector<const char16_t*> moreLetters = {u"G", u"H", u"I", u"J", u"K", u"L", u"M", u"N", u"O", u"P",
                                                      u"Q", u"R", u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z"};
    struct Case {
        const char16_t* language;
        const char16_t* home;
        bool scrolls;
    };
    const Case cases[] = {
        {u"English", u"[Home folder]", false},
        {u"Deutsch", u"[Persönlicher Ordner]", false},
        {u"Deutsch", u"[Persönlicher Ordner]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << CString(c.language).toUtf8() << (c.scrolls ? ", scrolling" : ""));
        testsupport::ScopedLanguage shown(c.language);
        make(80, c.scrolls ? moreLetters : std::vector<const char16_t*>{});
        combo->SetCurSel(0);
        const CString start = u"C [";
        EXPECT_EQ(firstColumns(faceInk(face()), textWidth(start)), firstColumns(textInk(start), textWidth(start)));
        EXPECT_GE(*faceInk(face()).begin(), 21) << "clear of the icon";
        testsupport::input::click(*combo, POINT{30, 5});
        QCoreApplication::processEvents();
        ASSERT_TRUE(combo->GetDroppedState());
        combo->list().UpdateWindow();
        EXPECT_EQ(combo->list().IsBarShown(), c.scrolls);
        CRect client;
        combo->list().GetClientRect(&client);
        for (const auto& [item, label] : {std::pair{0, c.home}, std::pair{1, u"[STICK]"}}) {
            SCOPED_TRACE(item);
            EXPECT_GE(client.Width(), 40 + textWidth(label));
            EXPECT_EQ(inkColumns(listImage(), CRect(16, itemRect(item).top, client.right, itemRect(item).bottom),
                                 item == 0 ? 0xEB5F29 : kWhite),
                      [&] {
                          std::set<int> expected = shifted(textInk(item == 0 ? u"C" : u"D"), 25);
                          expected.merge(shifted(textInk(label), 40));
                          return expected;
                      }());
        }
        CRect window;
        combo->GetWindowRect(&window);
        EXPECT_EQ(window.Width(), 80) << "the combo keeps its width";
        combo->ShowDropDown(FALSE);
    }
}

}  // namespace
