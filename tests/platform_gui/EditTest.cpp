// Edits: notifications, typed characters against PreTranslateMessage and
// paste, password mode, colours from the parent, limits.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "WindowTestSupport.h"
#include "platform_gui/gdi/DeviceContext.h"
#include "platform_gui/ui/CEdit.h"

namespace {

using testsupport::RecordingWnd;

// The control id and notification code split out of a WM_COMMAND wParam.
struct Note {
    UINT id;
    WORD code;
    bool operator==(const Note&) const = default;
};

void recordCommands(RecordingWnd& parent, std::vector<Note>& notes) {
    parent.handlers[WM_COMMAND] = [&notes](WPARAM wParam, LPARAM, LRESULT&) {
        notes.push_back(Note{LOWORD(wParam), HIWORD(wParam)});
        return false;
    };
}

// The edit's widget hosts a QLineEdit child, and keys must go to that field to be typed.
QLineEdit* fieldOf(HWND edit) {
    QWidget* host = platform::gui::windowWidget(edit);
    return host ? host->findChild<QLineEdit*>() : nullptr;
}

// A key as the keyboard gives it to the focused field.
void press(HWND edit, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QLineEdit* field = fieldOf(edit);
    ASSERT_NE(field, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString());
    QCoreApplication::sendEvent(field, &up);
}

void typeText(HWND edit, const QString& text) {
    for (const QChar c : text)
        press(edit, c.isLetter() ? int{c.toUpper().unicode()} : int{Qt::Key_unknown}, QString(c));
}

CString textOf(CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text;
}

TEST(Edit, ChangesByTypingAndByCodeAreNotified) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 200, 100)));
    std::vector<Note> notes;
    recordCommands(parent, notes);
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 150, 30), &parent, 7));
    edit.SetFocus();
    // Notes from creation and focusing are dropped, so only the typing and SetWindowText count.
    notes.clear();

    typeText(edit, u"ab"_qs);
    edit.SetWindowText(u"xyz");
    EXPECT_EQ(textOf(edit), CString(u"xyz"));
    // One EN_CHANGE for each of the two typed characters and one for SetWindowText.
    EXPECT_EQ(notes, (std::vector<Note>{{7, EN_CHANGE}, {7, EN_CHANGE}, {7, EN_CHANGE}}));
}

TEST(Edit, SwallowedCharacterIsNotInsertedWhilePasteStillIs) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 200, 100)));
    RecordingWnd edit;
    ASSERT_TRUE(edit.createChild(parent, CRect(10, 10, 190, 30), 7, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, WC_EDIT));
    // A file-name filter: slashes typed are dropped.
    edit.preTranslate = [](const MSG& msg) { return msg.message == WM_CHAR && msg.wParam == u'/'; };
    edit.SetFocus();

    typeText(edit, u"a/b"_qs);
    EXPECT_EQ(textOf(edit), CString(u"ab"));
    QGuiApplication::clipboard()->setText(u"/c/"_qs);
    // Ctrl+V carries no text of its own, so the pasted "/c/" does not pass through the slash
    // filter.
    press(edit, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(textOf(edit), CString(u"ab/c/"));
    // "a", "b" and one Ctrl+V character: the pasted text came as no WM_CHAR.
    EXPECT_EQ(edit.only({WM_CHAR}).size(), 3u);
}

TEST(Edit, PasswordHidesTheTextAndRefusesCopyAndCut) {
    struct Case {
        const char* name;
        DWORD style;
        bool hidden;
    };
    // With a plain edit, copy and then cut leave "secret" on the clipboard and the field empty.
    // With a password edit, the display hides the text and both keys leave the clipboard and the
    // text unchanged.
    for (const Case& c : {Case{"plain", 0, false}, Case{"password", ES_PASSWORD, true}}) {
        SCOPED_TRACE(c.name);
        RecordingWnd parent;
        ASSERT_TRUE(parent.createPopup(CRect(0, 0, 200, 100)));
        CEdit edit;
        ASSERT_TRUE(
            edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | c.style, CRect(10, 10, 150, 30), &parent, 7));
        edit.SetWindowText(u"secret");
        edit.SetFocus();
        QGuiApplication::clipboard()->setText(u"before"_qs);

        EXPECT_EQ(fieldOf(edit)->displayText().contains(u"secret"_qs), !c.hidden);
        // An end of -1 selects the whole text.
        edit.SetSel(0, -1);
        press(edit, Qt::Key_C, QString(), Qt::ControlModifier);
        press(edit, Qt::Key_X, QString(), Qt::ControlModifier);

        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.hidden ? u"before"_qs : u"secret"_qs);
        EXPECT_EQ(textOf(edit), c.hidden ? CString(u"secret") : CString());
    }
}

TEST(Edit, ParentColoursFillTheFieldAndColourTheText) {
    struct Case {
        const char* name;
        DWORD style;
        bool enabled;
        UINT asked;
    };
    // An enabled edit asks its parent with WM_CTLCOLOREDIT, while a disabled or read-only one asks
    // with WM_CTLCOLORSTATIC. Either way the parent is asked exactly once per repaint, and the
    // blue brush and red text colour it returns are used.
    for (const Case& c : {Case{"enabled", 0, true, WM_CTLCOLOREDIT}, Case{"disabled", 0, false, WM_CTLCOLORSTATIC},
                          Case{"read-only", ES_READONLY, true, WM_CTLCOLORSTATIC}}) {
        SCOPED_TRACE(c.name);
        RecordingWnd parent;
        ASSERT_TRUE(parent.createPopup(CRect(0, 0, 200, 100)));
        CBrush blue;
        blue.CreateSolidBrush(RGB(0, 0, 255));
        for (const UINT m : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) {
            parent.handlers[m] = [&blue](WPARAM wParam, LPARAM, LRESULT& result) {
                SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
                result = reinterpret_cast<LRESULT>(HBRUSH(blue));
                return true;
            };
        }
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | c.style, CRect(10, 10, 190, 40), &parent, 7));
        CFont font;
        font.CreatePointFont(140, u"Tahoma");
        edit.SetFont(&font);
        edit.SetWindowText(u"HHHH");
        edit.EnableWindow(c.enabled);
        // Cleared so that only the messages from this repaint are counted.
        parent.messages.clear();
        edit.Invalidate();
        edit.UpdateWindow();
        EXPECT_EQ(parent.only({WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}), std::vector<UINT>{c.asked});

        const QImage shown = platform::gui::windowWidget(edit)->grab().toImage();
        // Near the right edge at row 1, clear of the left-placed text, only the field's fill
        // shows.
        EXPECT_EQ(shown.pixelColor(shown.width() - 2, 1), QColor(0, 0, 255)) << "the field";
        bool red = false;
        for (int y = 0; y < shown.height() && !red; ++y) {
            for (int x = 0; x < shown.width() && !red; ++x) red = shown.pixelColor(x, y) == QColor(255, 0, 0);
        }
        EXPECT_TRUE(red) << "the text";
    }
}

TEST(Edit, FocusMovingOnGivesKillFocusAfterSetFocus) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 200, 100)));
    std::vector<Note> notes;
    recordCommands(parent, notes);
    CEdit first, second;
    ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 30), &parent, 1));
    ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 150, 60), &parent, 2));

    first.SetFocus();
    second.SetFocus();
    // The second edit's SetFocus makes the first report EN_KILLFOCUS before the second reports
    // EN_SETFOCUS.
    EXPECT_EQ(notes, (std::vector<Note>{{1, EN_SETFOCUS}, {1, EN_KILLFOCUS}, {2, EN_SETFOCUS}}));
    EXPECT_EQ(GetFocus(), second.m_hWnd);
}

TEST(Edit, SelectionLimitAndFieldWidthBoundWhatTypingAdds) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 300, 100)));
    CEdit limited, narrow;
    ASSERT_TRUE(limited.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 290, 30), &parent, 1));
    ASSERT_TRUE(narrow.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 40, 60), &parent, 2));

    limited.SetWindowText(u"abcdef");
    limited.SetFocus();
    // Selects "bc", so the typed X replaces it: "abcdef" becomes "aXdef", with the caret after X.
    limited.SetSel(1, 3);
    typeText(limited, u"X"_qs);
    EXPECT_EQ(textOf(limited), CString(u"aXdef"));
    // The 5 characters leave room for one more under a limit of 6, so Y goes in after X and Z is
    // dropped.
    limited.LimitText(6);
    typeText(limited, u"YZ"_qs);
    EXPECT_EQ(textOf(limited), CString(u"aXYdef"));

    // Without ES_AUTOHSCROLL only what fits the 30-pixel field goes in.
    narrow.SetFocus();
    typeText(narrow, u"MMMMMMMMMM"_qs);
    const int kept = textOf(narrow).GetLength();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 10);
}

}  // namespace
