// Every language's texts on the windows a newcomer meets: each static,
// button and check box shows a dictionary text (never a key) and draws it
// whole, as do the lists' column titles and the combo boxes' faces,
// measured where the control draws it: the text's extent in the layer's
// fonts against the room the control gives it, in width and, for texts of
// several lines, in height; an HTML view's page fits the view, and a list's
// row texts keep as much room after them as the rows give before them. A
// control must also stay inside the window that
// holds it, and inside a framed panel where the window has one; a button
// inside its window's shape, clear of the edges. The windows
// are a table, one row set per window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/ModalRun.h"
#include "application/WizardRun.h"
#include "application/dialogs/MultidiskBackupDlg.h"
#include "application/dialogs/TempPasswordDlg.h"
#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/pickers/ChooseVersionDialog.h"
#include "application/pickers/DefaultFileTypesDlg.h"
#include "application/pickers/FileTypesDialog.h"
#include "application/program/Program.h"
#include "application/settings/LanguageLocale.h"
#include "application/settings/SettingsDialog.h"
#include "application/wizard/BrowseForStorage.h"
#include "application/wizard/WizardBase.h"
#include "application/wizard/WizardData.h"
#include "application/wizard/WizardPageBase.h"
#include "application/wizard/WizardPageOptions.h"
#include "application/wizard/WizardPageSource.h"
#include "application/wizard/WizardPageTarget.h"
#include "operations/DiscCountText.h"
#include "shared/StringUtils.h"
#include "platform/time/CTime.h"
#include "platform/time/FileTime.h"
#include "platform_gui/gdi/TextWatch.h"
#include "platform_gui/ui/CHtmlView.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/SkinButton.h"
#include "prettyui/SkinTabControl.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/MsgBox.h"
#include "xml/LangDictionary.h"

namespace {

using dialogs::CMainDialog;

// A list row's text starts this far into its row, and keeps as much room
// before the row's end (where the next column or the scroll bar begins).
constexpr int kRowTextIndent = 5;

// A button keeps at least this much room from its window's edges: one
// against an edge, or beyond a rounded corner, reads as cut by it.
constexpr int kButtonEdgeGap = 4;

// The corners of the minimize box in the tab strip's picture.
constexpr POINT kMinimizeBoxCorners[] = {{470, 8}, {482, 8}, {470, 20}, {482, 20}};

// The names the dictionary knows, which a window must never show as such.
const std::set<CString>& dictionaryKeys() {
    static const std::set<CString> keys = [] {
        std::ifstream in(BRIMVEL_SOURCE_DICTIONARY);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        std::set<CString> names;
        const std::regex name(R"re(<(?:Message|Control) Name="([^"]+)")re");
        for (auto it = std::sregex_iterator(all.begin(), all.end(), name); it != std::sregex_iterator(); ++it)
            names.insert(CString::fromUtf8((*it)[1].str()));
        return names;
    }();
    return keys;
}

// Whether the window is a static, a button or a check box of any family.
bool showsItsText(HWND window) {
    const auto kind = platform::gui::windowKind(window);
    if (kind == platform::gui::WindowKind::Button || kind == platform::gui::WindowKind::Static) return true;
    return dynamic_cast<PrettyUI::Controls::CTransparentStatic*>(CWnd::FromHandlePermanent(window)) != nullptr;
}

// Whether the window draws texts of its items rather than its own: a
// list's column titles, a combo box's face.
bool showsItsItems(HWND window) {
    const auto kind = platform::gui::windowKind(window);
    return kind == platform::gui::WindowKind::Header || kind == platform::gui::WindowKind::ComboBox;
}

bool showsAPage(HWND window) {
    return platform::gui::windowKind(window) == platform::gui::WindowKind::HtmlView;
}

void collect(HWND root, std::vector<HWND>& controls) {
    for (HWND child = ::GetWindow(root, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) continue;
        if (showsItsText(child) || showsItsItems(child) || showsAPage(child)) controls.push_back(child);
        collect(child, controls);
    }
}

CString textOf(HWND window) {
    CString text;
    if (CWnd* wnd = CWnd::FromHandle(window)) wnd->GetWindowText(text);
    return text;
}

// Checks the controls of one window in one language; each failure names
// the language, the window, the control and its text.
class FitCheck {
public:
    explicit FitCheck(CString language) : language_(std::move(language)) {}

    void window(const char* name, HWND root) {
        ASSERT_NE(nullptr, root) << name;
        // An HTML view's page is written once its blank document has
        // completed, and its window may lay itself out by it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        std::vector<HWND> controls;
        collect(root, controls);
        EXPECT_FALSE(controls.empty()) << name;
        for (const HWND control : controls) check(name, control);
        for (const HWND control : controls)
            if (isPushButton(control)) buttonInside(name, root, control);
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) apart(name, controls[i], controls[j]);
    }

private:
    static bool isPushButton(HWND control) {
        return dynamic_cast<PrettyUI::Controls::CSkinButton*>(CWnd::FromHandlePermanent(control)) != nullptr;
    }

    // The button lies inside the window's shape, clear of its edges.
    void buttonInside(const char* window, HWND root, HWND button) {
        RECT frame{};
        ::GetWindowRect(root, &frame);
        RECT placed{};
        ::GetWindowRect(button, &placed);
        ::OffsetRect(&placed, -frame.left, -frame.top);
        const std::string where =
            language_.toUtf8() + " / " + window + " / button " + std::to_string(::GetDlgCtrlID(button)) + " \"" +
            textOf(button).toUtf8() + "\" (" + std::to_string(placed.left) + "," + std::to_string(placed.top) + "-" +
            std::to_string(placed.right) + "," + std::to_string(placed.bottom) + " in " +
            std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) + ")";
        EXPECT_TRUE(placed.left >= kButtonEdgeGap && placed.top >= kButtonEdgeGap &&
                    placed.right <= frame.right - frame.left - kButtonEdgeGap &&
                    placed.bottom <= frame.bottom - frame.top - kButtonEdgeGap)
            << where << ": closer than " << kButtonEdgeGap << " pixels to the window's edge";
        CRgn shape;
        shape.CreateRectRgn(0, 0, 0, 0);
        if (::GetWindowRgn(root, shape) == ERROR) return;
        CRgn outside;
        outside.CreateRectRgnIndirect(&placed);
        EXPECT_EQ(NULLREGION, outside.CombineRgn(&outside, &shape, RGN_DIFF)) << where << ": cut by the window's shape";
    }

    // Every text a header or a combo box draws (titles, the face with the
    // drive's label) fits where it is drawn.
    void items(const char* window, HWND control) {
        const std::string where =
            language_.toUtf8() + " / " + window + " / control " + std::to_string(::GetDlgCtrlID(control)) + " / \"";
        std::vector<platform::gui::DrawnText> drawn;
        platform::gui::watchDrawnTexts([&](const platform::gui::DrawnText& d) {
            if (!d.text.empty() && !d.fromPoint) drawn.push_back(d);
        });
        ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        platform::gui::watchDrawnTexts({});
        for (const auto& d : drawn) {
            const std::string text = CString(d.text.c_str()).toUtf8();
            EXPECT_LE(d.neededWidth, d.width)
                << where << text << "\": " << d.neededWidth << " pixels wide in " << d.width;
            EXPECT_LE(d.neededHeight, d.height)
                << where << text << "\": " << d.neededHeight << " pixels high in " << d.height;
        }
    }

    // The whole page shows: nothing of it lies below or beside the view.
    void page(const char* window, HWND control) {
        auto* view = dynamic_cast<CHtmlView*>(CWnd::FromHandlePermanent(control));
        ASSERT_NE(nullptr, view) << window;
        const CSize content = view->GetContentSize();
        const CSize room = view->GetClientSize();
        const std::string where = language_.toUtf8() + " / " + window + " / page of control " +
                                  std::to_string(::GetDlgCtrlID(control)) + ": ";
        EXPECT_LE(content.cy, room.cy) << where << content.cy << " pixels high in " << room.cy;
        EXPECT_LE(content.cx, room.cx) << where << content.cx << " pixels wide in " << room.cx;
    }

    void check(const char* window, HWND control) {
        if (showsItsItems(control)) return items(window, control);
        if (showsAPage(control)) return page(window, control);
        const CString text = textOf(control);
        if (text.IsEmpty()) return;
        const std::string where = language_.toUtf8() + " / " + window + " / control " +
                                  std::to_string(::GetDlgCtrlID(control)) + " / \"" + text.toUtf8() + "\"";
        EXPECT_FALSE(dictionaryKeys().count(text) || text.Find(u"<undefined message>") >= 0)
            << where << ": a key, not its text";

        // A control fitting itself to its text does so when first drawn.
        ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        std::vector<platform::gui::DrawnText> drawn;
        platform::gui::watchDrawnTexts([&](const platform::gui::DrawnText& d) {
            if (d.text == text.GetString()) drawn.push_back(d);
        });
        ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        platform::gui::watchDrawnTexts({});
        for (const auto& d : drawn) {
            EXPECT_LE(d.neededWidth, d.width) << where << ": " << d.neededWidth << " pixels wide in " << d.width;
            EXPECT_LE(d.neededHeight, d.height) << where << ": " << d.neededHeight << " pixels high in " << d.height;
        }

        const HWND parent = ::GetParent(control);
        RECT room{};
        ::GetClientRect(parent, &room);
        RECT placed{};
        ::GetWindowRect(control, &placed);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&placed), 2);
        EXPECT_TRUE(placed.left >= room.left && placed.right <= room.right && placed.top >= room.top &&
                    placed.bottom <= room.bottom)
            << where << ": runs out of its window (" << placed.left << "," << placed.top << "-" << placed.right << ","
            << placed.bottom << " in " << room.right << "x" << room.bottom << ")";
    }

public:
    // Texts drawn from a point (titles, tab captions) while `act` runs must
    // end, descenders included, before the right and bottom edges of the
    // area being drawn, which for a partial repaint is the area the window
    // invalidated and for a clipped shape its box; `act` must draw some.
    void fromPoints(const char* window, const std::function<void()>& act) {
        std::vector<platform::gui::DrawnText> drawn;
        platform::gui::watchDrawnTexts([&](const platform::gui::DrawnText& d) {
            if (d.fromPoint && !d.text.empty()) drawn.push_back(d);
        });
        act();
        platform::gui::watchDrawnTexts({});
        EXPECT_FALSE(drawn.empty()) << language_.toUtf8() << " / " << window << ": no text drawn from a point";
        for (const auto& d : drawn) {
            const std::string where =
                language_.toUtf8() + " / " + window + " / \"" + CString(d.text.c_str()).toUtf8() + "\": ";
            EXPECT_LE(d.neededWidth, d.width)
                << where << d.neededWidth << " pixels wide in " << d.width << " to the edge";
            EXPECT_LE(d.neededHeight, d.height)
                << where << d.neededHeight << " pixels high in " << d.height << " to the bottom edge";
        }
    }

    // The controls lie inside the panel, whose edge must not run through
    // them.
    void inside(const char* window, const std::vector<CWnd*>& controls, CRect panel) {
        panel.DeflateRect(1, 1);
        for (CWnd* control : controls) {
            CRect placed;
            control->GetWindowRect(&placed);
            control->GetParent()->ScreenToClient(&placed);
            CRect within;
            within.IntersectRect(placed, panel);
            EXPECT_TRUE(placed.EqualRect(within))
                << language_.toUtf8() << " / " << window << " / control " << control->GetDlgCtrlID() << " ("
                << placed.left << "," << placed.top << "-" << placed.right << "," << placed.bottom
                << ") crosses the panel's edge (" << panel.left << "," << panel.top << "-" << panel.right << ","
                << panel.bottom << ")";
        }
    }

    // Every row text of the list ends at least the rows' indent before its
    // cell's end: a text running on to the scroll bar reads as cut.
    void rows(const char* window, CListCtrl& list) {
        std::set<CString> texts;
        for (int row = 0; row < list.GetItemCount(); ++row) texts.insert(list.GetItemText(row, 0));
        std::vector<platform::gui::DrawnText> drawn;
        platform::gui::watchDrawnTexts([&](const platform::gui::DrawnText& d) {
            if (texts.count(CString(d.text.c_str()))) drawn.push_back(d);
        });
        list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        platform::gui::watchDrawnTexts({});
        EXPECT_EQ(texts.size(), drawn.size()) << language_.toUtf8() << " / " << window << ": rows not drawn";
        for (const auto& d : drawn) {
            EXPECT_LE(d.neededWidth + kRowTextIndent, d.width)
                << language_.toUtf8() << " / " << window << " / row \"" << CString(d.text.c_str()).toUtf8()
                << "\": " << d.neededWidth << " pixels wide in " << d.width;
        }
    }

private:
    // Two controls with texts side by side must not cover each other.
    void apart(const char* window, HWND first, HWND second) {
        if (::GetParent(first) != ::GetParent(second) || textOf(first).IsEmpty() || textOf(second).IsEmpty()) return;
        RECT a{};
        RECT b{};
        ::GetWindowRect(first, &a);
        ::GetWindowRect(second, &b);
        // A frame holds the controls of its group.
        const auto holds = [](const RECT& outer, const RECT& inner) {
            return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
                   inner.bottom <= outer.bottom;
        };
        const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
                             !holds(a, b) && !holds(b, a);
        EXPECT_FALSE(overlap) << language_.toUtf8() << " / " << window << " / controls " << ::GetDlgCtrlID(first)
                              << " \"" << textOf(first).toUtf8() << "\" and " << ::GetDlgCtrlID(second) << " \""
                              << textOf(second).toUtf8() << "\" cover each other";
    }

    CString language_;
};

class TextFit : public apptest::QuietWindowFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // The fonts the program's own start sets up, so that the table
        // measures what the user sees.
        ASSERT_TRUE(application::installProgramFonts());
        ASSERT_NO_FATAL_FAILURE(QuietWindowFixture::SetUp());
        const std::vector<CString> names = CLangDictionary::Instance().GetLangNames();
        ASSERT_EQ(12u, names.size());
        name = names[static_cast<size_t>(GetParam())];
        language(name);
        // Dates and numbers in the language's forms, as the program shows them.
        dialogs::followLanguageConventions();
        CLangDictionary::Instance().SetLanguage(name);
        CLangDictionary::Instance().LoadLanguage();
    }

    void TearDown() override {
        QuietWindowFixture::TearDown();
        CLangDictionary::SetFontRealiser(nullptr);
    }

    // One row set per window, each checking its window's controls; a window
    // added to the program (the settings dialog) is one more row set.
    void MainWindow(FitCheck& fit);
    void SettingsDialog(FitCheck& fit);
    void WizardPages(FitCheck& fit);
    void StorageChooserDialog(FitCheck& fit);
    void LoginDialog(FitCheck& fit);
    void MessageBox(FitCheck& fit);
    void FileTypeDialogs(FitCheck& fit);
    void NextDiscDialog(FitCheck& fit);
    void TempPasswordDialog(FitCheck& fit);
    void VersionChooser(FitCheck& fit);

    CString name;
    apptest::IdleMainDialogServices services;
    testsupport::TestToolkitHost host;
};

// Measuring every page of the main window in one language takes its time
// under the sanitizers on a busy two-core machine; the bound is only there to
// end a window whose loop hangs.
constexpr std::chrono::minutes kWholeWindowBound{3};

// The main window: its backup, restore and log pages.
void TextFit::MainWindow(FitCheck& fit) {
    CMainDialog dialog(nullptr, &services);
    apptest::runMainWindow(
        dialog,
        [&] {
            dialog.OnLanguageChanged();
            for (const int page : {0, 1, 3}) {
                dialog.m_tabs.SelectTab(page);
                fit.window(page == 0   ? "main window, backup page"
                           : page == 1 ? "main window, restore page"
                                       : "main window, log page",
                           dialog.GetSafeHwnd());
            }
            // The page tabs draw their captions from a point, and with any page
            // current leave the minimize box, at the strip's right end, free: a
            // click there must not turn to a tab.
            PrettyUI::Controls::CSkinTabControl& strip = dialog.m_tabs.m_tabControl;
            for (const int page : {0, 1, 2, 3}) {
                dialog.m_tabs.SelectTab(page);
                fit.fromPoints("main window, page tabs", [&] {
                    ::RedrawWindow(dialog.GetSafeHwnd(), nullptr, nullptr,
                                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                });
                for (const POINT corner : kMinimizeBoxCorners) {
                    strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(corner.x, corner.y));
                    EXPECT_EQ(page, strip.GetCurSel())
                        << name.toUtf8() << " / main window, page tabs: a tab covers the minimize box at " << corner.x
                        << "," << corner.y << " with page " << page << " current";
                    dialog.m_tabs.SelectTab(page);
                }
            }
        },
        kWholeWindowBound);
}

// The settings tab of the main window, each of its five pages in turn.
void TextFit::SettingsDialog(FitCheck& fit) {
    // The user accounts page measures the storage when shown.
    startOperationThread();
    CMainDialog dialog(nullptr, &services);
    apptest::runMainWindow(
        dialog,
        [&] {
            dialog.OnLanguageChanged();
            dialog.m_tabs.SelectTab(2);
            dialogs::CSettingsDialog& tab = dialog.m_tabs.m_SettingsTab;
            const char* const pages[] = {"settings dialog, destination page", "settings dialog, user accounts page",
                                         "settings dialog, general page", "settings dialog, advanced page",
                                         "settings dialog, language page"};
            ASSERT_EQ(static_cast<int>(std::size(pages)), tab.m_PageCombo.GetCount());
            for (int item = 0; item < tab.m_PageCombo.GetCount(); ++item) {
                tab.m_PageCombo.SetCurSel(item);
                tab.OnPageComboSelChange();
                fit.window(pages[item], tab.GetSafeHwnd());
            }
            // A user who may not act for others sees the warning where the add
            // button would be.
            dialogs::CSettingsChooseUser& users = tab.m_ChooseUserAccountSettings;
            tab.m_PageCombo.SetCurSel(1);
            tab.OnPageComboSelChange();
            // The storage's place reads on its kind's line, right after it.
            CRect kind;
            CRect place;
            users.GetDlgItem(dialogs::CSettingsChooseUser::IDC_STORAGE_KIND)->GetWindowRect(&kind);
            users.GetDlgItem(dialogs::CSettingsChooseUser::IDC_STORAGE)->GetWindowRect(&place);
            EXPECT_EQ(kind.top, place.top) << name.toUtf8() << " / settings dialog, user accounts page";
            EXPECT_EQ(kind.bottom, place.bottom) << name.toUtf8() << " / settings dialog, user accounts page";
            EXPECT_LT(kind.right, place.left) << name.toUtf8() << " / settings dialog, user accounts page";
            users.GetDlgItem(dialogs::CSettingsChooseUser::IDC_ADD_USER)->ShowWindow(SW_HIDE);
            users.GetDlgItem(dialogs::CSettingsChooseUser::IDC_SECURITY_WARNING)->ShowWindow(SW_SHOW);
            fit.window("settings dialog, user accounts page without the right to act for others", tab.GetSafeHwnd());
        },
        kWholeWindowBound);
    stopOperationThread();
}

// The wizard's three steps.
void TextFit::WizardPages(FitCheck& fit) {
    Wizard::RegisterSourcePage();
    Wizard::RegisterTargetPage();
    Wizard::RegisterOptionsPage();
    Wizard::CWizardBase wizard;
    Wizard::WizardData data;
    // My Documents ticked: the source page lets the wizard go on.
    data.paths = {u"%USERPROFILE%"};
    // The home folder's drive, whose face shows the drive's label.
    data.driveName = u"C";
    // A step's titles are drawn when the step is turned to, into the part
    // of the header the turn repaints.
    const auto turn = [&](UINT button, const char* step) {
        fit.fromPoints(step, [&] {
            wizard.SendMessage(WM_COMMAND, button, 0);
            QCoreApplication::processEvents();
        });
    };
    apptest::runWizard(wizard, data, [&] {
        fit.window("wizard, source page", wizard.GetSafeHwnd());
        turn(Wizard::CWizardBase::IDC_NEXT, "wizard, target page header");
        fit.window("wizard, target page", wizard.GetSafeHwnd());
        turn(Wizard::CWizardBase::IDC_PREVIOUS, "wizard, source page header");
        turn(Wizard::CWizardBase::IDC_NEXT, "wizard, target page header");
        turn(Wizard::CWizardBase::IDC_NEXT, "wizard, options page header");
        fit.window("wizard, options page", wizard.GetSafeHwnd());
        wizard.EndDialog(Wizard::CWizardBase::kClosed);
    });
    for (int step = 0; step < Wizard::CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
}

// The storage chooser: the target page in the dialog's framed panel, whose
// edge must not run through the page's frames and their captions.
class StorageChooser : public dialogs::CBrowseForStorage {
public:
    using CBrowseForStorage::GetAreaRect;
    using CBrowseForStorage::m_Page;
};

void TextFit::StorageChooserDialog(FitCheck& fit) {
    StorageChooser chooser;
    apptest::runModal(chooser, [&] {
        fit.window("storage chooser", chooser.GetSafeHwnd());
        CRect panel = chooser.GetAreaRect(1);
        panel.DeflateRect(1, 1);
        for (CWnd* child = chooser.m_Page.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
            CRect placed;
            child->GetWindowRect(&placed);
            chooser.ScreenToClient(&placed);
            CRect inside;
            inside.IntersectRect(placed, panel);
            EXPECT_TRUE(placed.EqualRect(inside)) << name.toUtf8() << " / storage chooser / control "
                                                  << child->GetDlgCtrlID() << " crosses the panel's edge";
        }
        chooser.EndDialog(IDCANCEL);
    });
}

// The first-password dialog of a user without a password.
void TextFit::LoginDialog(FitCheck& fit) {
    dialogs::CUserLoginDialog login;
    login.userName = u"tester";
    apptest::runModal(login, [&] {
        fit.window("first-password dialog", login.GetSafeHwnd());
        login.EndDialog(IDCANCEL);
    });
}

// The message box with each of its button sets, the restore's overwrite
// question's four among them.
void TextFit::MessageBox(FitCheck& fit) {
    for (const UINT buttons :
         {MSG_BUTTONS_OK, MSG_BUTTONS_OKCANCEL, MSG_BUTTONS_YESNO, MSG_BUTTONS_RETRYCANCEL, MSG_BUTTONS_OVERWRITE}) {
        dialogs::CMsg box;
        box.SetParams({u"MsgBackupFinished", CString(), static_cast<int>(buttons | MSG_ICON_QUESTION), true, {}, {}});
        apptest::runModal(box, [&] {
            fit.window("message box", box.GetSafeHwnd());
            box.EndDialog(IDCANCEL);
        });
    }
}

// The two file-type dialogs: the prompt, the boxes and the free list inside
// the body's frame.
template <typename Dialog>
class FileTypesProbe : public Dialog {
public:
    using Dialog::Dialog;
    using Dialog::GetAreaRect;
    std::vector<CWnd*> framed() {
        std::vector<CWnd*> controls{&this->m_Prompt, &this->m_Edit};
        for (auto& box : this->m_Boxes) controls.push_back(&box);
        return controls;
    }
};

void TextFit::FileTypeDialogs(FitCheck& fit) {
    FileTypesProbe<dialogs::CFileTypesDialog> filter(1);
    apptest::runModal(filter, [&] {
        fit.window("file types dialog", filter.GetSafeHwnd());
        fit.inside("file types dialog", filter.framed(), filter.GetAreaRect(1));
        filter.EndDialog(IDCANCEL);
    });
    FileTypesProbe<dialogs::DefaultFileTypesDlg> defaults(u"");
    apptest::runModal(defaults, [&] {
        fit.window("default file types dialog", defaults.GetSafeHwnd());
        fit.inside("default file types dialog", defaults.framed(), defaults.GetAreaRect(1));
        defaults.EndDialog(IDCANCEL);
    });
}

// The request for the next disc of a set, with every line it can have: the
// set, the size, the estimate, the label to write and the blank disc to
// insert, in the program's words.
void TextFit::NextDiscDialog(FitCheck& fit) {
    MultidiskBackupInfo info;
    info.kind = 1;
    info.setNumber = 3;
    info.sizeText = formatByteSize(6'200'000'000, false);
    info.discsText = discCountText(9, CLangDictionary::Translate(u"CDMediaName")) + u" " +
                     CLangDictionary::Translate(u"or") + u" " +
                     discCountText(2, CLangDictionary::Translate(u"DVDMediaName"));
    info.labelText = u"BRIMVEL_Set3_Disk1";
    dialogs::CMultidiskBackupDlg dialog(info);
    apptest::runModal(dialog, [&] {
        fit.window("next disc dialog", dialog.GetSafeHwnd());
        dialog.EndDialog(IDCANCEL);
    });
}

// The question for the password of stored data, with its prompt above the
// entry.
void TextFit::TempPasswordDialog(FitCheck& fit) {
    dialogs::CTempPasswordDlg dialog(CLangDictionary::Translate(u"MsgPassword"));
    apptest::runModal(dialog, [&] {
        fit.window("temporary password dialog", dialog.GetSafeHwnd());
        dialog.EndDialog(IDCANCEL);
    });
}

// The version chooser: the list's title, and times whose digits are among
// the widest, late in the year and the day.
class VersionChooserProbe : public dialogs::ChooseVersionDialog {
public:
    explicit VersionChooserProbe(const backup::VersionTimes& versions) { m_versions = versions; }
    using ChooseVersionDialog::m_versionList;
};

void TextFit::VersionChooser(FitCheck& fit) {
    const backup::VersionTimes versions{platform::fileTimeFromTimeT(CTime(2026, 11, 28, 20, 48, 58).GetTime()),
                                        platform::fileTimeFromTimeT(CTime(2026, 12, 28, 22, 58, 48).GetTime())};
    VersionChooserProbe chooser(versions);
    apptest::runModal(chooser, [&] {
        fit.window("version chooser", chooser.GetSafeHwnd());
        fit.rows("version chooser", chooser.m_versionList);
        chooser.EndDialog(IDCANCEL);
    });
}

// Every window of the table in one language; a failure names the language,
// the window, the control and its text.
TEST_P(TextFit, EveryWindow) {
    FitCheck fit(name);
    MainWindow(fit);
    SettingsDialog(fit);
    WizardPages(fit);
    StorageChooserDialog(fit);
    LoginDialog(fit);
    MessageBox(fit);
    FileTypeDialogs(fit);
    NextDiscDialog(fit);
    TempPasswordDialog(fit);
    VersionChooser(fit);
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, TextFit, ::testing::Range(0, 12));

}  // namespace
