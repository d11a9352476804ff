// The skinned edit box: the file-name filter, notifications to the parent,
// the inner edit's place and font, and the face and text colours.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "ControlHosts.h"
#include "prettyui/PrettyEdit.h"

namespace {

using prettytest::RecordingParent;
using prettytest::Sent;
using PrettyUI::CPrettyEdit;

// Id given to the frame; every notification the parent receives carries it, not the inner edit's
// own id.
constexpr UINT kFrameId = 42;
const CRect kParentOnScreen(100, 100, 300, 200);
const CRect kFrame(10, 20, 130, 44);  // 120 x 24

// A character as the keyboard gives it to the focused field.
void type(CWnd& edit, char16_t c) {
    // The key press goes straight to the QLineEdit found under the window's widget, with
    // Key_unknown and the character as the event text, so only that text decides what is typed.
    auto* field = platform::gui::windowWidget(edit)->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
    QCoreApplication::sendEvent(field, &down);
}

// Puts the text on the clipboard and sends Ctrl+V with no text of its own to the field, a path the
// typed-character filter does not cover.
void paste(CWnd& edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    auto* field = platform::gui::windowWidget(edit)->findChild<QLineEdit*>();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString());
    QCoreApplication::sendEvent(field, &down);
}

CString textOf(const CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text;
}

// Moves the inner window's screen rectangle into the frame's client coordinates, so the expected
// insets compare directly with the frame's size.
CRect rectInFrame(const CWnd& inner, const CWnd& frame) {
    CRect rect;
    inner.GetWindowRect(&rect);
    frame.ScreenToClient(&rect);
    return rect;
}

struct EditFixture : ::testing::Test {
    prettytest::DictionaryFonts fonts;
    RecordingParent parent{kParentOnScreen, {PrettyUI::WM_EDIT_TEXT_CHANGED, WM_COMMAND}};

    void create(CPrettyEdit& edit) {
        // Each edit gets an empty caption, id 42 and kFrame on the recording parent; a failed
        // Create stops the test.
        ASSERT_TRUE(edit.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, kFrame, &parent, kFrameId));
    }
};

TEST_F(EditFixture, FileNameFilterSwallowsTypedCharactersNoNameMayHold) {
    struct Case {
        bool filter;
        const char16_t* typed;
        const char16_t* kept;
    };
    const Case cases[] = {
        {true, u"\"/:<>\\|", u""},
        {true, u"a*b?c", u"a*b?c"},
        {false, u"a:b\\c", u"a:b\\c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.typed).toUtf8());
        // A fresh edit for each case, so text typed in one case never adds to the next.
        CPrettyEdit edit(4);
        create(edit);
        // The flag is set after Create and still takes effect, so it is read when keys arrive.
        edit.m_Edit.m_bFileNameFilter = c.filter;
        // Focus given to the frame passes to the inner edit, which is where the typed keys must
        // land.
        edit.SetFocus();
        for (const char16_t* p = c.typed; *p; ++p) type(edit.m_Edit, *p);
        EXPECT_EQ(textOf(edit.m_Edit), CString(c.kept));
    }
    CPrettyEdit edit(4);
    create(edit);
    edit.m_Edit.m_bFileNameFilter = true;
    edit.SetFocus();
    paste(edit.m_Edit, u"C:\\a|b"_qs);
    EXPECT_EQ(textOf(edit.m_Edit), CString(u"C:\\a|b")) << "pasting is not filtered";
}

TEST_F(EditFixture, TextChangesAndLostFocusReachTheParentAsTheFrames) {
    CPrettyEdit edit(4);
    create(edit);
    CWnd other;
    // A plain edit with id 7 to take the focus away; its own WM_COMMAND notices are dropped by the
    // loop below.
    ASSERT_TRUE(other.Create(WC_EDIT, u"", WS_CHILD | WS_VISIBLE, CRect(10, 60, 100, 80), &parent, 7));
    edit.SetFocus();
    EXPECT_EQ(GetFocus(), edit.m_Edit.m_hWnd) << "the frame passes the focus on";
    // Clears what creation and the first focus change sent, so only the three steps below are
    // compared.
    parent.sent.clear();

    // Typing a character and SetWindowText each count as one text change; moving the focus to the
    // other edit ends the frame's focus.
    type(edit.m_Edit, u'x');
    edit.m_Edit.SetWindowText(u"set");
    other.SetFocus();

    const Sent changed{PrettyUI::WM_EDIT_TEXT_CHANGED, kFrameId, 0};
    // The kill-focus notice names the frame twice: id 42 in the low word of wParam and the frame's
    // window, not the inner edit's, in lParam.
    const Sent lostFocus{WM_COMMAND, MAKEWPARAM(kFrameId, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit.m_hWnd)};
    std::vector<Sent> fromFrame;
    for (const Sent& s : parent.sent) {
        // Keeps every WM_EDIT_TEXT_CHANGED and only those WM_COMMANDs whose low word is the
        // frame's id.
        if (s.message != WM_COMMAND || LOWORD(s.wParam) == kFrameId) fromFrame.push_back(s);
    }
    // Exactly two changes and then the loss of focus, in that order.
    EXPECT_EQ(fromFrame, (std::vector<Sent>{changed, changed, lostFocus}));
}

TEST_F(EditFixture, CompactEditSitsLowerAndShorterWithTheMediumFont) {
    struct Case {
        bool compact;
        CRect inner;
        CRect resized;  // after the frame grew to 150 x 30
        CFont* font;
    };
    // In the 120 x 24 frame the normal inner edit is inset 4 at each side, 2 at the top and 3 at
    // the bottom (24 - 3 = 21); the compact one 3 at the top and 4 at the bottom (24 - 4 = 20); at
    // 150 wide and 30 high the same insets give 146 and 27 or 26.
    const Case cases[] = {
        {false, CRect(4, 2, 116, 21), CRect(4, 2, 146, 27), CLangDictionary::Instance().GetBigFont()},
        {true, CRect(4, 3, 116, 20), CRect(4, 3, 146, 26), CLangDictionary::Instance().GetMediumFont()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compact ? "compact" : "normal");
        // The compact kind is created as a CPrettySEdit but used through a CPrettyEdit pointer.
        std::unique_ptr<CPrettyEdit> edit = c.compact ? std::make_unique<PrettyUI::CPrettySEdit>(4)
                                                      : std::make_unique<CPrettyEdit>(4);
        create(*edit);
        EXPECT_EQ(edit->m_Edit.GetDlgCtrlID(), 1807);
        EXPECT_EQ(rectInFrame(edit->m_Edit, *edit), c.inner);
        ASSERT_NE(c.font, nullptr);
        EXPECT_EQ(HFONT(*edit->m_Edit.GetFont()), HFONT(*c.font));
        // Keeps the frame's place but grows it, to check the inner edit is laid out again on a
        // resize.
        edit->MoveWindow(10, 20, 150, 30);
        EXPECT_EQ(rectInFrame(edit->m_Edit, *edit), c.resized);
    }
}

TEST_F(EditFixture, PasswordEditHidesItsText) {
    CPrettyEdit edit(4);
    // Set before Create, so the inner edit has ES_PASSWORD from the start.
    edit.m_bPassword = true;
    create(edit);
    edit.m_Edit.SetWindowText(u"secret");
    EXPECT_TRUE(edit.m_Edit.GetStyle() & ES_PASSWORD);
    auto* field = platform::gui::windowWidget(edit.m_Edit)->findChild<QLineEdit*>();
    // The display text holds mask characters, so the text set above never appears in it.
    EXPECT_FALSE(field->displayText().contains(u"secret"_qs));
}

TEST_F(EditFixture, FaceAndTextColoursFollowTheEnabledState) {
    struct Case {
        bool enabled;
        COLORREF field;
        COLORREF text;
    };
    // Enabled, a white field with the red text set below; disabled, a grey field and light text,
    // whatever text colour was set.
    for (const Case& c : {Case{true, 0xFFFFFF, RGB(255, 0, 0)}, Case{false, 0xC8C8C8, 0xF0F0F0}}) {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        CPrettyEdit edit(4);
        create(edit);
        edit.SetTextColor(RGB(255, 0, 0));
        edit.m_Edit.SetWindowText(u"WWWW");
        // Enabling or disabling the frame carries over to the inner edit.
        edit.EnableWindow(c.enabled);
        EXPECT_EQ(edit.m_Edit.IsWindowEnabled(), c.enabled ? TRUE : FALSE);
        const QImage face = prettytest::shown(edit);
        const int w = kFrame.Width(), h = kFrame.Height();
        struct Pixel {
            int x, y;
            COLORREF colour;
        };
        // Coordinates in the frame's picture, w = 120 and h = 24: the corners show the parent, the
        // field colour fills just inside the left and right edges, and the border is drawn in
        // several greys along the top, sides and bottom.
        const Pixel pixels[] = {
            {0, 0, prettytest::placeColour(kFrame.left, kFrame.top)},  // the parent shows through
            {3, 10, c.field},
            {w - 3, 10, c.field},
            {2, 0, 0x9E9E9E},
            {w - 2, 0, 0x9E9E9E},
            {1, 0, prettytest::placeColour(kFrame.left + 1, kFrame.top)},  // the line starts at 2
            {w - 1, 1, 0x9E9E9E},
            {w - 1, h - 3, 0x9E9E9E},
            {5, 1, 0xCFCFCF},
            {2, 5, 0xCFCFCF},
            {w - 2, 5, 0xCFCFCF},
            {0, 5, 0xCFCFCF},
            {5, h - 1, 0x707070},
            {1, h - 2, 0x888888},
            {2, h - 1, 0x888888},
            {w - 1, h - 2, 0x888888},
            {w - 2, h - 1, 0x888888},
            {0, h - 2, RGB(219, 219, 219)},
            {1, h - 1, RGB(195, 195, 195)},
        };
        for (const Pixel& p : pixels) {
            EXPECT_EQ(prettytest::colourAt(face, p.x, p.y), p.colour) << p.x << ", " << p.y;
        }
        const QImage inner = prettytest::shown(edit.m_Edit);
        // Two pixels in from the inner edit's right edge lies past the short text, so it shows the
        // field colour.
        EXPECT_EQ(prettytest::colourAt(inner, inner.width() - 2, inner.height() / 2), c.field);
        bool text = false;
        // Looks for any pixel of the expected text colour in the inner edit's picture; both loops
        // stop at the first one found.
        for (int y = 0; y < inner.height() && !text; ++y) {
            for (int x = 0; x < inner.width() && !text; ++x) text = prettytest::colourAt(inner, x, y) == c.text;
        }
        EXPECT_TRUE(text) << "the text colour";
    }
}

}  // namespace
