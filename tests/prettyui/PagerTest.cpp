// The wizard's page selector: its entries, selection, notifications, clicks,
// hit tests, cursor, drawing and caption font.
#include "prettyui/Pager.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "DibPixels.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ToolkitMessages.h"
#include "settings/ProfileManager.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/PathFixture.h"
#include "support/RealInput.h"
#include "support/TestToolkitHost.h"

namespace {

using PrettyUI::Controls::CPager;

// The wizard window: it records the entries the pager reports.
class WizardWnd : public CWnd {
public:
    std::vector<WPARAM> chosen;

protected:
    // Only WM_WIZARD_PAGER is taken here; every other message goes to the base class. The pager is
    // expected to pass the entry index in wParam and zero in lParam. Returning TRUE with a result
    // of 0 marks the message as handled.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != PrettyUI::WM_WIZARD_PAGER) return CWnd::OnWndMsg(message, wParam, lParam, result);
        EXPECT_EQ(lParam, 0);
        chosen.push_back(wParam);
        *result = 0;
        return TRUE;
    }
};

// Gives tests access to the protected caption font. The font can be read from a pager that was
// constructed but never created as a window, as the font tests do.
class ProbedPager : public CPager {
public:
    using CPager::CPager;
    LOGFONTW captionFont() const {
        LOGFONTW font;
        m_fontCaption.GetLogFont(&font);
        return font;
    }
};

// The wizard's three steps: 130 x 81, 130 x 82 and 130 x 82.
const std::vector<std::vector<UINT>> kSteps = {{4386, 4387}, {4388, 4391}, {4389, 4390}};

// Converts the picture's 0xRRGGBB value into a COLORREF, which keeps red in its low byte, so it
// compares directly with what GetPixel returns. A resource that fails to load fails the test but
// still yields a value.
COLORREF imagePixel(UINT id, int x, int y) {
    PrettyUI::CDIB image;
    EXPECT_TRUE(image.LoadFromResource(id, PrettyUI::CDIB::SIT_PNG));
    const uint32_t pixel = prettytest::pictureAt(image, x, y);
    return RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
}

// Reads through the window DC, so x and y are relative to the window's outer top-left corner.
COLORREF windowPixel(HWND window, int x, int y) {
    const HDC dc = GetWindowDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

// Each test gets a fresh visible popup wizard. Pagers are created as its child with id 100.
class Pager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wizard.CreateEx(0, nullptr, u"wizard", WS_POPUP | WS_VISIBLE, CRect(200, 100, 700, 500), nullptr, 0));
    }

    // Placed as the wizard places it.
    void create(CPager& pager) {
        // A 135 x 243 area: wide enough for the 130-pixel images, and tall enough for entries of
        // 81, 82 and 82 rows (245 in total) to nearly fit.
        ASSERT_TRUE(pager.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(13, 79, 148, 322), &wizard, 100));
    }
    // The wizard's steps, each clickable in 125 x 80 pixels, or in its whole
    // image without a region.
    static void addSteps(CPager& pager, bool withRegion, const CString& caption = u"Step") {
        // Each entry gets its own CRgn. Without a region, the handle passed to AddPage is left
        // uncreated.
        for (const auto& images : kSteps) {
            CRgn region;
            if (withRegion) region.CreateRectRgn(0, 0, 125, 80);
            ASSERT_TRUE(pager.AddPage(caption, images, region));
        }
    }
    static void click(CPager& pager, int x, int y) {
        // Delivers the press straight to the pager in client coordinates, bypassing hit testing
        // and cursor handling.
        pager.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }

    WizardWnd wizard;
};

TEST_F(Pager, SetCurPageDrawsAtOnceAndNotifiesOnlyChanges) {
    CPager pager(0);
    create(pager);
    addSteps(pager, true);
    // A place where each step's two images differ; entries lie at y 0, 81, 163.
    ASSERT_NE(imagePixel(4388, 60, 20), imagePixel(4391, 60, 20));
    ASSERT_NE(imagePixel(4389, 60, 20), imagePixel(4390, 60, 20));

    // SetCurPage returns the previous index, or -1 when none was selected. It notifies the wizard,
    // and the window already shows entry 1's second image at y 81 + 20 = 101 without any
    // Invalidate.
    EXPECT_EQ(pager.SetCurPage(1), -1);
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1}));
    EXPECT_EQ(windowPixel(pager, 60, 101), imagePixel(4391, 60, 20));

    // Choosing the selected entry again returns that index and sends no notification.
    EXPECT_EQ(pager.SetCurPage(1), 1) << "the current index";
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1}));

    // Entry 1 goes back to its first image, and entry 2 (at y 163 + 20 = 183) shows its second
    // image.
    EXPECT_EQ(pager.SetCurPage(2), 1);
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(windowPixel(pager, 60, 101), imagePixel(4388, 60, 20)) << "the previous entry is drawn plain";
    EXPECT_EQ(windowPixel(pager, 60, 183), imagePixel(4390, 60, 20));

    // -1 clears the selection. It returns the old index 2 and redraws entry 2 with its first
    // image, but does not notify the wizard.
    EXPECT_EQ(pager.SetCurPage(-1), 2);
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1, 2})) << "none selected: no notification";
    EXPECT_EQ(windowPixel(pager, 60, 183), imagePixel(4389, 60, 20));

    // With nothing selected, indices past either end return -1 and leave the drawing and the
    // notifications as they are.
    for (const int beyond : {3, -2, 1000}) {
        EXPECT_EQ(pager.SetCurPage(beyond), -1) << beyond;
        EXPECT_EQ(windowPixel(pager, 60, 183), imagePixel(4389, 60, 20));
    }
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1, 2}));
}

// Entries lie at y 0, 81 and 163, each 130 wide and 81 or 82 tall, with regions of 125 x 80. Entry
// 1's region therefore covers y 81 to 160. y 161 is outside that region but still inside its image
// (81 to 162). x 130 and y 245 fall just past the images.
TEST_F(Pager, ClicksHitTheRegionElseTheImageRectangle) {
    struct Case {
        const char* name;
        bool withRegion;
        int x, y;
        std::vector<WPARAM> chosen;
    };
    const Case cases[] = {
        {"inside the region", true, 10, 10, {0}},
        {"beside the region, on the image", true, 127, 10, {}},
        {"the same place without a region", false, 127, 10, {0}},
        {"the region moves with its entry", true, 10, 160, {1}},
        {"below the moved region", true, 10, 161, {}},
        {"on the image below the region", false, 10, 161, {1}},
        {"last column of the image", false, 129, 10, {0}},
        {"right of the image", false, 130, 10, {}},
        {"below the last entry", false, 10, 245, {}},
    };
    // Each case uses a new pager, so no earlier selection can suppress the notification.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wizard.chosen.clear();
        CPager pager(0);
        create(pager);
        addSteps(pager, c.withRegion);
        click(pager, c.x, c.y);
        EXPECT_EQ(wizard.chosen, c.chosen);
    }
}

// Orientation 1 lays entries in a row: x 135 hits entry 1 (130 to 259) and x 265 hits entry 2,
// while y 90 lies below the 81-row entries. Orientation 0 stacks them in a column, and 7 behaves
// as a column here.
TEST_F(Pager, EntriesFollowEachOtherInARowOrAColumn) {
    struct Case {
        int orientation;
        int x, y;
        std::vector<WPARAM> chosen;
    };
    const Case cases[] = {
        {1, 135, 10, {1}}, {1, 265, 10, {2}}, {1, 10, 90, {}},
        {0, 135, 10, {}},  {0, 10, 90, {1}},  {7, 10, 170, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " at " << c.x << ", " << c.y);
        wizard.chosen.clear();
        CPager pager(c.orientation);
        // 400 x 260 holds all three entries either as a row (390 wide) or as a column (245 tall).
        ASSERT_TRUE(pager.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 260), &wizard, 100));
        addSteps(pager, false);
        click(pager, c.x, c.y);
        EXPECT_EQ(wizard.chosen, c.chosen);
    }
}

// SetCurPage(0) has already notified the wizard, so the list is cleared before checking that the
// click adds nothing.
TEST_F(Pager, AClickOnTheSelectedEntrySendsNothing) {
    CPager pager(0);
    create(pager);
    addSteps(pager, true);
    pager.SetCurPage(0);
    wizard.chosen.clear();
    click(pager, 10, 10);
    EXPECT_TRUE(wizard.chosen.empty());
}

// Entry 0's region reaches down to y 100, over entry 1, which starts at 81. A press at y 90
// notifies entry 0 and then entry 1, and the last one stays selected. A null region makes entry 1
// hit on its image rectangle.
TEST_F(Pager, AClickOnOverlappingEntriesSelectsBothInTurn) {
    CPager pager(0);
    create(pager);
    CRgn reachingDown;
    reachingDown.CreateRectRgn(0, 0, 125, 100);
    ASSERT_TRUE(pager.AddPage(u"one", kSteps[0], reachingDown));
    ASSERT_TRUE(pager.AddPage(u"two", kSteps[1], nullptr));
    click(pager, 10, 90);
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{0, 1}));
    EXPECT_EQ(pager.SetCurPage(-1), 1) << "the later entry stays selected";
}

// Without a host the pager uses the system hand cursor. With a TestToolkitHost, it uses the host's
// hand cursor, set here to a cross so the two are told apart. In both passes, WM_NCHITTEST reports
// HTCLIENT whether or not the point is over an entry.
TEST_F(Pager, HandCursorOnlyOverAnEntry) {
    struct Case {
        const char* name;
        int x, y;
        bool hand;
    };
    const Case cases[] = {{"over an entry", 10, 10, true}, {"beside its region", 127, 10, false}};
    for (const bool withHost : {false, true}) {
        // The optional keeps the host alive only for its own pass. emplace returns the new host,
        // so its cursor can be set in the same statement.
        std::optional<testsupport::TestToolkitHost> host;
        if (withHost) host.emplace().hand = LoadCursor(nullptr, IDC_CROSS);
        const HCURSOR hand = LoadCursor(nullptr, withHost ? IDC_CROSS : IDC_HAND);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withHost ? ", the host's cursor" : ", no host"));
            CPager pager(0);
            create(pager);
            addSteps(pager, true);
            CPoint screen(c.x, c.y);
            pager.ClientToScreen(&screen);
            EXPECT_EQ(pager.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLIENT);
            // Setting the arrow first means GetCursor afterwards shows whether the pager changed
            // the cursor.
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
            // Over an entry, the pager answers 1 and sets the hand. Beside the region, it answers
            // something else and leaves the arrow.
            const LRESULT answer = pager.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pager.m_hWnd),
                                                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            EXPECT_EQ(answer == 1, c.hand);
            EXPECT_EQ(GetCursor() == hand, c.hand);
        }
    }
}

// Through the window layer's own hit test, cursor and press handling: the
// pointer shows the hand over an entry's region only, and a press there
// selects the entry.
TEST_F(Pager, UnderTheMouseTheHandShowsOverEntriesAndAPressSelects) {
    namespace input = testsupport::input;
    // Here the real input layer drives the pager, and the cursor is read from the pager's QWidget
    // rather than from GetCursor.
    CPager pager(0);
    create(pager);
    addSteps(pager, true);
    QWidget* widget = platform::gui::windowWidget(pager);
    // (10, 90) lies in entry 1's region (y 81 to 160). (127, 90) lies outside the 125-pixel-wide
    // region but on the image.
    input::move(pager, POINT{10, 90});
    EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
    input::move(pager, POINT{127, 90});
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor) << "beside the region";
    input::click(pager, POINT{127, 90});
    EXPECT_TRUE(wizard.chosen.empty());
    input::move(pager, POINT{10, 90});
    input::click(pager, POINT{10, 90});
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1}));
    EXPECT_EQ(windowPixel(pager, 60, 101), imagePixel(4391, 60, 20)) << "drawn selected";
    // y 170 lies in entry 2, which starts at 163.
    input::click(pager, POINT{10, 170});
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{1, 2}));
}

TEST_F(Pager, AnEntryWhoseFirstImageIsMissingIsRefused) {
    CPager pager(0);
    create(pager);
    // AddPage refuses an entry whose first image cannot be loaded, and also one with no image ids
    // at all.
    EXPECT_FALSE(pager.AddPage(u"missing", {9999, 4387}, nullptr));
    EXPECT_FALSE(pager.AddPage(u"no images", {}, nullptr));
    // A missing second image: the entry is there, but not drawn selected.
    ASSERT_TRUE(pager.AddPage(u"first", {4386, 9998}, nullptr));
    // Forces a synchronous paint before the pixel is read.
    pager.Invalidate();
    pager.UpdateWindow();
    const COLORREF plain = windowPixel(pager, 60, 20);
    EXPECT_EQ(plain, imagePixel(4386, 60, 20)) << "placed first";
    // The entry is selectable and notifies the wizard, yet it is drawn unchanged because there is
    // no second image to show.
    EXPECT_EQ(pager.SetCurPage(0), -1);
    EXPECT_EQ(wizard.chosen, (std::vector<WPARAM>{0}));
    EXPECT_EQ(windowPixel(pager, 60, 20), plain);
}

// Every pixel of the entry at `top` in which the two pagers differ, relative
// to the entry.
std::vector<std::pair<CPoint, COLORREF>> differences(HWND a, HWND b, int top) {
    // Scans one entry's 130 x 81 area, keeping the colour from `a` wherever the pagers differ.
    // This takes two GetPixel calls per pixel.
    std::vector<std::pair<CPoint, COLORREF>> found;
    for (int y = 0; y < 81; ++y) {
        for (int x = 0; x < 130; ++x) {
            const COLORREF pixel = windowPixel(a, x, top + y);
            if (pixel != windowPixel(b, x, top + y)) found.emplace_back(CPoint(x, y), pixel);
        }
    }
    return found;
}

// The two pagers differ only in their captions, so every pixel that differs belongs to the
// caption. Those pixels must lie at x 14 or more and y 52 or more within the entry, and at least
// one must have the colour given for that selection state.
TEST_F(Pager, PaintDrawsEveryEntryWithItsCaption) {
    CPager captioned(0), plain(0);
    create(captioned);
    create(plain);
    addSteps(captioned, true, u"\u25A0\u25A0");
    addSteps(plain, true, u"");
    for (CPager* pager : {&captioned, &plain}) {
        // With entry 0 selected, it shows its second image (4387) while entry 1 shows its first
        // (4388), as checked below.
        pager->SetCurPage(0);
        pager->Invalidate();
        pager->UpdateWindow();
    }
    EXPECT_EQ(windowPixel(captioned, 60, 20), imagePixel(4387, 60, 20));
    EXPECT_EQ(windowPixel(captioned, 60, 101), imagePixel(4388, 60, 20));
    struct Case {
        const char* name;
        int top;
        COLORREF colour;
    };
    // The entry at y 0 is the selected one, and the entry at 81 is not.
    for (const Case& c : {Case{"selected", 0, 0xAFA59D}, Case{"not selected", 81, 0x7D7D7D}}) {
        SCOPED_TRACE(c.name);
        const auto found = differences(captioned, plain, c.top);
        ASSERT_FALSE(found.empty());
        bool inColour = false;
        for (const auto& [at, pixel] : found) {
            EXPECT_GE(at.x, 14);
            EXPECT_GE(at.y, 52);
            inColour = inColour || pixel == c.colour;
        }
        EXPECT_TRUE(inColour);
    }
}

TEST_F(Pager, WithoutSettingsTheCaptionsTakeTheUsualFont) {
    // No window is created. The font is built at construction and, with settings not initialised,
    // takes the usual values.
    const ProbedPager pager(0);
    const LOGFONTW font = pager.captionFont();
    EXPECT_EQ(font.lfHeight, -21);
    EXPECT_EQ(font.lfWeight, 300);
    EXPECT_EQ(CString(font.lfFaceName), u"Arial");
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(font.lfOutPrecision, OUT_STRING_PRECIS);
    EXPECT_EQ(font.lfClipPrecision, CLIP_CHARACTER_PRECIS);
    EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
}

// Settings of their own, with a current user whose language a test sets.
class PagerLanguage : public PathFixture {
protected:
    // Settings are stored under the fixture's tree, including a system config directory. A profile
    // "tester" is created and made current in the common profile, so the language set per case
    // applies to it.
    void SetUp() override {
        PathFixture::SetUp();
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string()));
        // The save thread never gets round to saving, but stops at once.
        settings::details::ProfileManager::setSaveTiming({std::chrono::milliseconds(5), 1000000, {}});
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        settings::details::ProfileManager::check()->create(u"tester");
        settings::set<CString>(settings::keys::CurrentUser, u"tester", settings::kCommonProfile);
    }
    // Settings shut down before the save timing is reset and the tree is removed.
    void TearDown() override {
        settings::shutdown();
        settings::details::ProfileManager::setSaveTiming({});
        PathFixture::TearDown();
    }
};

TEST_F(PagerLanguage, GermanCaptionsAreSmaller) {
    struct Case {
        const char* language;
        LONG height;
    };
    // The language match is case-sensitive: only "Deutsch" gives the smaller height of -19, while
    // "deutsch" keeps -21.
    for (const Case& c : {Case{"Deutsch", -19}, Case{"English", -21}, Case{"deutsch", -21}}) {
        SCOPED_TRACE(c.language);
        settings::set<CString>(settings::keys::CurrentLanguage, CString::fromUtf8(c.language),
                               settings::kCurrentUserProfile);
        // Each case builds a new pager, because the font is chosen when the pager is constructed.
        EXPECT_EQ(ProbedPager(0).captionFont().lfHeight, c.height);
    }
}

}  // namespace
