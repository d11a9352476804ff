// The file-type dialogs: what OK and Cancel leave in the filter's pair and in
// the default file types row, how the boxes and the free list open from
// them, the prompt of each filter mode, the category tips and the characters
// the free lists refuse, OK before Cancel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "application/ModalRun.h"
#include "application/pickers/DefaultFileTypesDlg.h"
#include "application/pickers/DialogChoosers.h"
#include "application/pickers/FileTypesDialog.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/Cursors.h"
#include "settings/FileCategories.h"
#include "xml/LangDictionary.h"

namespace {

// The dialogs' insides, for the tests.
class FileTypesProbe : public dialogs::CFileTypesDialog {
public:
    using CFileTypesDialog::CFileTypesDialog;
    using CFileTypesDialog::m_Boxes;
    using CFileTypesDialog::m_Edit;
    using CFileTypesDialog::m_strPrompt;
    using CFileTypesDialog::m_Tip;
};

// Like FileTypesProbe, this exposes the boxes and the free-list edit. Here the dialog is built
// from a row whose types are separated by bars.
class DefaultTypesProbe : public dialogs::DefaultFileTypesDlg {
public:
    using DefaultFileTypesDlg::DefaultFileTypesDlg;
    using DefaultFileTypesDlg::m_Boxes;
    using DefaultFileTypesDlg::m_Edit;
};

using apptest::press;
using apptest::pressOnceShown;
using apptest::runModal;

CString textOf(const CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text;
}

// A character as the keyboard gives it to the focused field.
void type(CWnd& edit, const char16_t* text) {
    // The field may be a child of the widget behind the handle or the widget itself. The ASSERT
    // only leaves this helper, not the test.
    auto* field = platform::gui::windowWidget(edit)->findChild<QLineEdit*>();
    if (!field) field = qobject_cast<QLineEdit*>(platform::gui::windowWidget(edit));
    ASSERT_NE(field, nullptr);
    for (const char16_t* c = text; *c; ++c) {
        // Only a key press with the character as its text is sent, with no key code and no
        // release. What the field accepts is then decided by its own input handling.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(*c)));
        QCoreApplication::sendEvent(field, &down);
    }
}

class FileTypeDialogs : public ::testing::Test {
protected:
    // Fonts are installed before any dialog in these tests is built.
    FileTypeDialogs() { platform::gui::installDictionaryFonts(); }
};

TEST_F(FileTypeDialogs, OkGivesTheCategoriesAndTheNormalisedListTheFilterReads) {
    struct Case {
        const char* name;
        std::vector<int> boxes;
        const char16_t* typed;
        const char16_t* filter;
    } cases[] = {
        {"Word and PDF with iso", {0, 1}, u"iso", u",doc,rtf,docx,pdf,iso"},
        {"no box, two spellings", {}, u"*.iso, .img", u",iso,img"},
        {"nothing", {}, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTypesProbe dialog(1);
        // All categories and an old type list are set first, so the check shows that OK replaces
        // both.
        dialog.m_Categories = 0xFF;
        dialog.m_Types = u"old";
        EXPECT_EQ(runModal(dialog,
                           [&] {
                               // The dialog opens from 0xFF with every box ticked, so each one is
                               // cleared before the case's boxes are set.
                               for (auto& box : dialog.m_Boxes) box.checked = false;
                               for (int box : c.boxes) dialog.m_Boxes[box].checked = true;
                               dialog.m_Edit.m_Edit.SetWindowText(c.typed);
                               press(dialog, IDOK);
                           }),
                  IDOK);
        // Converts the pair OK left back into the filter's comma list.
        EXPECT_EQ(FileCategoriesToExtensions(dialog.m_Categories, dialog.m_Types), CString(c.filter));
    }
}

TEST_F(FileTypeDialogs, TheFilterDialogOpensFromItsPairAndCancelKeepsIt) {
    FileTypesProbe dialog(2);
    dialog.m_Categories = 0x02 | 0x80;
    dialog.m_Types = u"iso,img";
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           // Bit i of m_Categories ticks box i: 0x02 ticks box 1 and 0x80 ticks
                           // box 7.
                           for (int i = 0; i < 8; ++i) EXPECT_EQ(dialog.m_Boxes[i].checked, i == 1 || i == 7) << i;
                           EXPECT_EQ(textOf(dialog.m_Edit.m_Edit), CString(u"iso,img"));
                           dialog.m_Boxes[0].checked = true;
                           dialog.m_Edit.m_Edit.SetWindowText(u"zip");
                           press(dialog, IDCANCEL);
                       }),
              IDCANCEL);
    // Cancel discards both the extra box and the "zip" typed over the list.
    EXPECT_EQ(dialog.m_Categories, 0x82u);
    EXPECT_EQ(dialog.m_Types, CString(u"iso,img"));
}

TEST_F(FileTypeDialogs, ThePromptFollowsTheModeBeingEdited) {
    for (const auto& [mode, key] :
         {std::pair{1, u"PromptEnterExtensions"}, std::pair{2, u"PromptEnterExtensionsExclude"}}) {
        FileTypesProbe dialog(mode);
        runModal(dialog, [&] { press(dialog, IDCANCEL); });
        // The prompt is the mode's dictionary text wrapped in a fixed font tag. Mode 1 uses the
        // include key and mode 2 the exclude key.
        EXPECT_EQ(dialog.m_strPrompt, u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; COLOR:#696969;'>" +
                                          CLangDictionary::Instance().GetText(key) + u"</font>");
    }
}

TEST_F(FileTypeDialogs, ACategoryTipShowsItsExtensionsBesideTheCursorUntilItGoes) {
    FileTypesProbe dialog(1);
    runModal(dialog, [&] {
        // The notification a tooltip would send for box 2 is built by hand and sent straight to
        // the dialog.
        NMHDR header;
        header.hwndFrom = dialog.m_Boxes[2];
        header.idFrom = 4134;
        header.code = TTN_SHOW;
        EXPECT_EQ(dialog.SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)), 0);
        CPoint cursor;
        ::GetCursorPos(&cursor);
        EXPECT_EQ(textOf(dialog.m_Tip), CString(u"jpg,jpeg,gif,bmp,tif,tiff,png,psd"));
        CRect tip;
        dialog.m_Tip.GetWindowRect(&tip);
        // The tip's top-left is 20 pixels right of the cursor, at the cursor's height. The cursor
        // is read after the show and assumed not to move in between.
        EXPECT_EQ(tip.TopLeft(), CPoint(cursor.x + 20, cursor.y));
        EXPECT_TRUE(dialog.m_Tip.GetStyle() & WS_VISIBLE);
        // The same header, now popping, hides the tip again.
        header.code = TTN_POP;
        EXPECT_EQ(dialog.SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)), 0);
        EXPECT_FALSE(dialog.m_Tip.GetStyle() & WS_VISIBLE);
        press(dialog, IDCANCEL);
    });
}

TEST_F(FileTypeDialogs, TheDefaultTypesOpenFromTheRowAndGiveItBack) {
    struct Case {
        const char16_t* row;
        std::vector<int> checked;
        const char16_t* edit;
        const char16_t* result;
    } cases[] = {
        {u"doc|docx|zip", {0, 7}, u"", u"doc|docx|zip"},
        {u"ZIP", {7}, u"", u"zip"},
        {u"doc|zip", {7}, u"doc", u"doc|zip"},
        {u"", {}, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.row).toUtf8());
        DefaultTypesProbe dialog(c.row);
        EXPECT_EQ(runModal(dialog,
                           [&] {
                               for (int i = 0; i < 8; ++i) {
                                   const bool expected =
                                       std::find(c.checked.begin(), c.checked.end(), i) != c.checked.end();
                                   EXPECT_EQ(dialog.m_Boxes[i].checked, expected) << i;
                               }
                               EXPECT_EQ(textOf(dialog.m_Edit.m_Edit), CString(c.edit));
                               press(dialog, IDOK);
                           }),
                  IDOK);
        // The dialog is gone: the set taken on OK stays.
        EXPECT_EQ(dialog.GetExtensions(), CString(c.result));
    }
}

TEST_F(FileTypeDialogs, TheFreeListAddsEachTypeOnceAsFirstSpelled) {
    struct Case {
        bool textBox;
        const char16_t* typed;
        const char16_t* result;
    } cases[] = {
        {false, u"TXT, txt", u"TXT"},
        {false, u"txt,TXT,*.Txt", u"txt"},
        {true, u"TXT, txt", u"txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.typed).toUtf8());
        DefaultTypesProbe dialog(u"");
        runModal(dialog, [&] {
            dialog.m_Boxes[6].checked = c.textBox;
            dialog.m_Edit.m_Edit.SetWindowText(c.typed);
            // GetExtensions also reads the live controls while the dialog is open.
            EXPECT_EQ(dialog.GetExtensions(), CString(c.result)) << "while open";
            press(dialog, IDOK);
        });
        EXPECT_EQ(dialog.GetExtensions(), CString(c.result));
    }
}

TEST_F(FileTypeDialogs, NeitherFreeListTakesAColonOrABar) {
    FileTypesProbe filter(1);
    runModal(filter, [&] {
        filter.m_Edit.m_Edit.SetFocus();
        // The bar separates types in the row, so the field drops it as typed, along with the
        // colon.
        type(filter.m_Edit.m_Edit, u"a:b|c");
        EXPECT_EQ(textOf(filter.m_Edit.m_Edit), CString(u"abc"));
        press(filter, IDCANCEL);
    });
    DefaultTypesProbe defaults(u"");
    runModal(defaults, [&] {
        defaults.m_Edit.m_Edit.SetFocus();
        type(defaults.m_Edit.m_Edit, u"x|y:z");
        EXPECT_EQ(textOf(defaults.m_Edit.m_Edit), CString(u"xyz"));
        press(defaults, IDCANCEL);
    });
}

// The backup page's chooser for its default file types row: the row's list
// after OK, nothing after Cancel, installed while it lives.
TEST_F(FileTypeDialogs, TheChooserGivesTheRowsListOrNothingOnCancel) {
    // pressOnceShown arms a press for the next dialog that shows this control. choose then runs
    // that dialog modally, and the armed button ends it.
    constexpr int kEdit = dialogs::DefaultFileTypesDlg::IDC_EXTENSIONS;
    {
        dialogs::FileTypesDialogChooser chooser;
        EXPECT_EQ(dialogs::installedFileTypesChooser(), &chooser);
        pressOnceShown(kEdit, IDOK);
        // The row comes back lower-cased, as "doc|zip".
        EXPECT_EQ(chooser.choose(u"ZIP|doc", nullptr), std::optional<CString>(u"doc|zip"));
        pressOnceShown(kEdit, IDCANCEL);
        EXPECT_EQ(chooser.choose(u"doc", nullptr), std::nullopt);
    }
    // The chooser leaves the scope here and uninstalls itself.
    EXPECT_EQ(dialogs::installedFileTypesChooser(), nullptr);
}

// Each box fits its text once drawn; in every language the text has to stay
// inside its half of the body, or the left column runs into the right one.
TEST_F(FileTypeDialogs, EveryLanguagesBoxTextsFitTheirColumn) {
    auto& dictionary = CLangDictionary::Instance();
    for (const CString& language : dictionary.GetLangNames()) {
        SCOPED_TRACE(language.toUtf8());
        dictionary.SetLanguage(language);
        dictionary.LoadLanguage();
        auto check = [](CDialog& dialog, auto& boxes) {
            CRect first;
            boxes[0].GetWindowRect(&first);
            CRect second;
            boxes[4].GetWindowRect(&second);
            // The column's width is the distance between the left edges of box 0 and box 4, less 4
            // pixels.
            const int column = second.left - first.left - 4;
            for (auto& box : boxes) {
                // The box is redrawn first, so it has resized to its text before it is measured.
                box.RedrawWindow();
                CRect rect;
                box.GetWindowRect(&rect);
                CString text;
                box.GetWindowText(text);
                EXPECT_LE(rect.Width(), column) << text.toUtf8();
            }
            press(dialog, IDCANCEL);
        };
        FileTypesProbe filter(1);
        runModal(filter, [&] { check(filter, filter.m_Boxes); });
        DefaultTypesProbe defaults(u"");
        runModal(defaults, [&] { check(defaults, defaults.m_Boxes); });
    }
    // English is loaded back, so later tests do not run in the last language of the loop.
    dictionary.SetLanguage(u"English");
    dictionary.LoadLanguage();
}

TEST_F(FileTypeDialogs, OkStandsBeforeCancelInBoth) {
    FileTypesProbe types(1);
    DefaultTypesProbe defaults(u"doc");
    for (CDialog* dialog : {static_cast<CDialog*>(&types), static_cast<CDialog*>(&defaults)}) {
        runModal(*dialog, [&] {
            CRect ok, cancel;
            dialog->GetDlgItem(IDOK)->GetWindowRect(&ok);
            dialog->GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
            // OK's right edge must lie left of Cancel's left edge.
            EXPECT_LT(ok.right, cancel.left);
            press(*dialog, IDCANCEL);
        });
    }
}

}  // namespace
