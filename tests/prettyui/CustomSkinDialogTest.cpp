// The composed skin's geometry: band heights, areas, the close box area, the
// dictionary texts of controls, and a skin picture the program lacks.
#include "prettyui/dialogs/CustomSkinDialog.h"

#include <gtest/gtest.h>

#include <QtCore/qglobal.h>
#include <cstdlib>

#include "SkinDialogProbe.h"
#include "support/ChildProcess.h"

// Takes the skin's pictures out of this process (qt_add_resources registered
// them as "prettyui_skin"); outside any namespace, as the macro requires.
static void dropSkinPictures() {
    // Q_CLEANUP_RESOURCE unregisters the resources compiled in under that name, so later loads of
    // skin pictures find nothing.
    Q_CLEANUP_RESOURCE(prettyui_skin);
}

namespace {

using prettytest::kSkinSize;
using prettytest::SkinDialogProbe;
using CustomSkinDialog = prettytest::SkinDialogTest;

// W and H are the dialog's client size; all the expected rectangles below are written against
// them.
constexpr int W = 400;  // kSkinSize
constexpr int H = 300;

// Before Create both band heights are 0. For style 0x03 they are 65 and 41. Area 0 lies between
// the bands (65 to H - 41), area 2 is the top band and area 3 the bottom band. Area 1 is inset
// from area 0 by 7, 18, 7, 10, and area 4 by 8, 24, 8, 16; for example, area 4's top is 65 + 24 =
// 89.
TEST_F(CustomSkinDialog, AreasFollowTheBandsThatArePainted) {
    struct Case {
        const char* name;
        int style;
        int top;
        int bottom;
        CRect areas[6];  // 0 to 4, then an unknown one
    };
    const Case cases[] = {
        {"both bands",
         0x03,
         65,
         41,
         {{0, 65, W, H - 41}, {7, 83, W - 7, H - 51}, {0, 0, W, 65}, {0, H - 41, W, H}, {8, 89, W - 8, H - 57}, {}}},
        {"no top band",
         0x02,
         0,
         41,
         {{0, 0, W, H - 41}, {7, 18, W - 7, H - 51}, {0, 0, W, 0}, {0, H - 41, W, H}, {8, 24, W - 8, H - 57}, {}}},
        {"no band",
         0x3C,
         0,
         0,
         {{0, 0, W, H}, {7, 18, W - 7, H - 10}, {0, 0, W, 0}, {0, H, W, H}, {8, 24, W - 8, H - 16}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinDialogProbe dialog(c.style);
        int top = -1;
        int bottom = -1;
        dialog.GetBandHeights(top, bottom);
        EXPECT_EQ(top, 0) << "nothing is painted before the dialog initialises";
        EXPECT_EQ(bottom, 0);
        ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
        dialog.GetBandHeights(top, bottom);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(bottom, c.bottom);
        // Only areas 0 to 4 are compared against the table; areas[5] is the empty rect that the
        // unknown ids return.
        for (int area = 0; area < 5; ++area) EXPECT_EQ(dialog.GetAreaRect(area), c.areas[area]) << area;
        for (int unknown : {5, -1, 1000}) EXPECT_EQ(dialog.GetAreaRect(unknown), CRect(0, 0, 0, 0)) << unknown;
    }
}

// The close box is 13 by 13 at W - 18 to W - 5, its top 8 pixels above the body: rows 57 to 70
// below a 65 band, and -8 to 5 with no top band. Style 0x3B lacks bit 0x04, so GetCaptionButtons
// returns false and adds nothing.
TEST_F(CustomSkinDialog, OnlyTheBodyStyleHasTheCloseBoxArea) {
    struct Case {
        const char* name;
        int style;
        bool closeBox;
        CRect rect;
    };
    const Case cases[] = {
        {"body without top band", 0x04, true, {W - 18, -8, W - 5, 5}},
        {"body below the top band", 0x3F, true, {W - 18, 57, W - 5, 70}},
        {"everything but the body", 0x3B, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinDialogProbe dialog(c.style);
        ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
        std::vector<dialogs::CaptionButton> areas;
        EXPECT_EQ(dialog.GetCaptionButtons(areas), c.closeBox);
        ASSERT_EQ(areas.size(), c.closeBox ? 1u : 0u);
        if (!c.closeBox) continue;
        EXPECT_EQ(areas[0].rect, c.rect);
        EXPECT_FALSE(areas[0].disabled);
        EXPECT_EQ(areas[0].result, IDCANCEL);
    }
}

TEST_F(CustomSkinDialog, TextControlTakesTheDictionarysTextAndSizeWhenItemsAreFilled) {
    struct Case {
        const char* name;
        CString key;
        CString text;
        CSize size;
    };
    // The template's static: "template", 100 x 20 at (20, 100).
    const Case cases[] = {
        {"an empty key only binds", u"", u"template", {100, 20}},
        {"a control entry of 0 x 0 keeps the size", u"Unsized", u"Unsized text", {100, 20}},
        {"a sized control entry resizes", u"Sized", u"Sized text", {90, 30}},
        {"a control entry wins over a message", u"Both", u"control text", {100, 20}},
        {"a message key", u"MsgOnly", u"Message text", {100, 20}},
        {"an unknown key keeps the text", u"Unknown", u"template", {100, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinDialogProbe dialog(0x3F);
        CWnd control;
        // exchange runs inside the dialog's data exchange, so the control is bound and its text
        // set during Create.
        dialog.exchange = [&](CDataExchange* pDX) { dialog.DDX_TextControl(pDX, prettytest::kStaticId, control, c.key); };
        ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
        EXPECT_EQ(control.m_hWnd, ::GetDlgItem(dialog, prettytest::kStaticId));
        CString text;
        control.GetWindowText(text);
        EXPECT_EQ(text, c.text);
        CRect place;
        control.GetWindowRect(&place);
        dialog.ScreenToClient(&place);
        // Only the size follows the dictionary: a sized entry makes it 90 x 30, while the top-left
        // corner stays at (20, 100).
        EXPECT_EQ(place, CRect(CPoint(20, 100), c.size)) << "the top-left corner stays";
    }
}

// The key is set to "Sized" only after Create, and UpdateData(TRUE) saves rather than loads. The
// static keeps "template" at 100 x 20, where loading with the same key gives "Sized text" at 90 x
// 30.
TEST_F(CustomSkinDialog, TextControlChangesNothingOnSave) {
    SkinDialogProbe dialog(0x3F);
    CWnd control;
    CString key;
    dialog.exchange = [&](CDataExchange* pDX) { dialog.DDX_TextControl(pDX, prettytest::kStaticId, control, key); };
    ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
    key = u"Sized";
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    CString text;
    control.GetWindowText(text);
    EXPECT_EQ(text, u"template");
    CRect place;
    control.GetWindowRect(&place);
    EXPECT_EQ(place.Size(), CSize(100, 20));
}

// For each style bit that needs a picture, a child process drops the skin pictures and creates the
// dialog. Create fails an assertion that names the LoadDIB call, and the child exits with 255. Bit
// 0x20 needs no picture, so its child exits with 0.
TEST_F(CustomSkinDialog, SkinPictureTheProgramLacksEndsTheProcess) {
    struct Case {
        int style;
        const char* condition;  // null: the part needs no picture
    };
    const Case cases[] = {
        {0x01, "true == m_dibSet.LoadDIB( IID_TopBackground, CDIB::SIT_PNG )"},
        {0x02, "true == m_dibSet.LoadDIB( IID_BottomBackground, CDIB::SIT_PNG )"},
        {0x04, "true == m_dibSet.LoadDIB( IID_BodyTopBackground, CDIB::SIT_PNG )"},
        {0x08, "true == m_dibSet.LoadDIB( IID_BodyPagerBackground, CDIB::SIT_PNG )"},
        {0x10, "true == m_dibSet.LoadDIB( IID_Logo, CDIB::SIT_PNG )"},
        {0x20, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Running in a child keeps the assertion's exit from ending the test runner itself.
        const auto result = testsupport::runInChild([&] {
            // The variable is removed only in the child; the test process keeps it.
            unsetenv("BRIMVEL_MSGBOX_SCRIPT");
            dropSkinPictures();
            SkinDialogProbe dialog(c.style);
            dialog.Create(prettytest::kSkinTemplate);
        });
        if (!c.condition) {
            EXPECT_EQ(result.exitCode, 0) << result.out;
            continue;
        }
        EXPECT_EQ(result.exitCode, 255);
        const std::string expected = std::string("Assertion condition (") + c.condition + ") failed in the file \"";
        // rfind(expected, 0) == 0 holds only when the output begins with expected.
        EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
        EXPECT_NE(result.out.find("CustomSkinDialog.cpp\" at line "), std::string::npos) << result.out;
    }
}

}  // namespace
