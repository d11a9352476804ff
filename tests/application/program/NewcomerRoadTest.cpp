// A person's first days with the program on a fresh account without a
// removable drive, in this process and with the built program: the first
// password, a first Start that asks where to back up to, the target chosen
// again in the wizard, a folder added with the add-item dialog and backed up
// twice, the daily schedule, the restore page, an older version restored
// into another folder and the newest over deleted originals, the window
// closed without a tray and the notice telling so, the program ended by
// "-UnloadInvisible" and started again. Every box on the way is shown and
// answered by a click, none without a user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "application/ModalRun.h"
#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/pickers/AddNewItemDialog.h"
#include "application/pickers/ChooseVersionDialog.h"
#include "application/program/BrimvelApp.h"
#include "application/program/BrimvelAppBase.h"
#include "application/program/PrivateMessages.h"
#include "application/program/Program.h"
#include "application/settings/SettingsDialog.h"
#include "application/wizard/WizardBase.h"
#include "application/wizard/WizardPageOptions.h"
#include "application/wizard/WizardPageSource.h"
#include "application/wizard/WizardPageTarget.h"
#include "application/wizard/WizardRunner.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/StorageInfoOperation.h"
#include "platform/devices/Drives.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/process/Event.h"
#include "platform/registry/Registry.h"
#include "platform_gui/ui/CListCtrl.h"
#include "platform_gui/ui/HostWidget.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/Pretty2CheckTreeCtrl.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ProcessFlags.h"
#include "support/TestEnvironment.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CMainDialog;
using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cret";
const std::string kNonLatinName = "Привет мир.txt";
constexpr int kLooks = 6000;  // 60 s of looking every 10 ms

std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below `folder` with its size and a hash of its bytes, by
// relative path.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> all;
    if (!fs::is_directory(folder)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            all[name] = "folder";
            continue;
        }
        const std::string content = bytes(entry.path());
        all[name] =
            std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(content));
    }
    return all;
}

// The names the dictionary knows, which a window must never show as such.
std::set<std::string> dictionaryKeys() {
    std::ifstream in(BRIMVEL_SOURCE_DICTIONARY);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::set<std::string> keys;
    const std::regex name(R"re(<(?:Message|Control) Name="([^"]+)")re");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), name); it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1]);
    return keys;
}

// The first visible window below `root` with the control id.
HWND descendant(HWND root, int id) {
    for (HWND child = ::GetWindow(root, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id && ::IsWindowVisible(child)) return child;
        if (const HWND below = descendant(child, id)) return below;
    }
    return nullptr;
}

// The shown top-level window holding a visible control `id` anywhere below it.
HWND shownWindowWith(int id) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* host = dynamic_cast<platform::gui::HostWidget*>(widget);
        if (host && widget->isVisible() && descendant(host->window(), id)) return host->window();
    }
    return nullptr;
}

CString windowText(HWND window) {
    CString text;
    if (CWnd* wnd = CWnd::FromHandle(window)) wnd->GetWindowText(text);
    return text;
}

// A click on the control `id` below `root`, as its parent hears it.
void click(HWND root, int id) {
    const HWND control = descendant(root, id);
    ASSERT_NE(nullptr, control) << id;
    ::PostMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Chooses item `index` of the list `id` below `root`, ending the choice with OK.
void choose(HWND root, int id, int index) {
    const HWND list = descendant(root, id);
    ASSERT_NE(nullptr, list) << id;
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
}

// Types `text` into the skinned entry `id` below `root` and leaves it, which
// stores it.
void type(HWND root, int id, const CString& text, int next) {
    const HWND box = descendant(root, id);
    ASSERT_NE(nullptr, box) << id;
    const HWND inner = ::GetWindow(box, GW_CHILD);
    const HWND edit = inner ? inner : box;
    ::SetFocus(edit);
    ::SetWindowTextW(edit, text);
    ::SetFocus(descendant(root, next));
}

void screenshot(HWND window, const std::string& name) {
    const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR");
    if (!folder || !window) return;
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(nullptr, widget);
    fs::create_directories(folder);
    const char* language = std::getenv("BRIMVEL_SCREENSHOT_LANGUAGE_TAG");
    const std::string file = std::string(folder) + "/" + (language ? language : "english") + "-" + name + ".png";
    // A control that fits its size to its text on its first draw (a check
    // box) is drawn whole in the next round, as the shown window would be.
    for (int round = 0; round < 2; ++round)
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(file)));
}

// Runs `act` on the top-level window holding control `id` once it is shown,
// looking every 10 ms for at most a minute.
void whenShown(int id, std::function<void(HWND)> act) {
    auto* timer = new QTimer;
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, looks, id, act = std::move(act)] {
        const HWND window = shownWindowWith(id);
        if (!window && ++*looks <= kLooks) return;
        timer->stop();
        timer->deleteLater();
        if (!window) {
            ADD_FAILURE() << "no window with control " << id << " was shown";
            return;
        }
        act(window);
        // A window the road could not go through is left, not waited on.
        if (::testing::Test::HasFailure() && ::IsWindow(window)) ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    timer->start(10);
}

// Pumps the UI thread until `done`, at most a minute.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The message boxes a person sees: each one's text is kept and its first
// button clicked, unless the test says which.
class BoxReader {
public:
    BoxReader() {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(10);
    }
    // The next box is answered with its button `id` (CMsg::IDC_BTN_*).
    void answerNextWith(int id) { next_ = id; }

    std::vector<std::string> texts;
    std::function<void(HWND)> onShown;

private:
    void look() {
        dialogs::CMsg* box = dialogs::CMsg::GetActive();
        if (!box || !box->IsWindowVisible() || box->m_hWnd == answered_) return;
        QWidget* view = platform::gui::windowWidget(::GetDlgItem(box->m_hWnd, dialogs::CMsg::IDC_BROWSER));
        auto* browser = qobject_cast<QTextBrowser*>(view);
        if (!browser && view) browser = view->findChild<QTextBrowser*>();
        if (!browser) return;
        answered_ = box->m_hWnd;
        // The icon beside the text is an object character of the page.
        texts.push_back(browser->toPlainText().remove(QChar(0xFFFC)).trimmed().toStdString());
        // The watcher may drop itself.
        if (const std::function<void(HWND)> shown = onShown) shown(box->m_hWnd);
        const int button = next_;
        next_ = dialogs::CMsg::IDC_BTN_1;
        click(box->m_hWnd, button);
    }

    QTimer poll_;
    HWND answered_ = nullptr;
    int next_ = dialogs::CMsg::IDC_BTN_1;
};

class NewcomerRoad : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"home/Projects/nested/deeper", "home/Documents", "system", "tmp", "program", "runtime"})
            fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The home volume and nothing removable.
        std::ofstream(root_ / "drives") << "C\t" << home().string() << "\tfixed\tSYSTEM\t\t100000000000\t50000000000\n";
        fs::copy_file(BRIMVEL_SOURCE_DICTIONARY, root_ / "program/brimvel.xml");
        fs::copy_file(BRIMVEL_EXTENSION, root_ / "program/libbrimext.so");
        // An installation that keeps several versions of each item.
        std::ofstream(root_ / "system/config.ini") << "[Modes support]\nIncremental=2\n";
        root_.write("home/Projects/nested/deeper/note.txt", "a note in a nested folder\n");
        root_.write("home/Projects/empty.txt");
        root_.write("home/Documents/letter.txt", "Dear reader,\n");
        root_.write("home/Projects/" + kNonLatinName, "Здравствуй, мир\n");
        std::string big(20 * 1024 * 1024, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
        root_.write("home/Projects/big.bin", big);
        if (const char* language = std::getenv("BRIMVEL_SCREENSHOT_LANGUAGE")) installLanguage(language);
    }
    void TearDown() override {
        stopOperationThread();
        StorageInfoOperation::DropCached();
        platform::pst::OutlookHost::instance().shutdown();
        dialogs::g_appClosing.clearForNextRun();
        CMainDialog::ForgetFirstTickForNextRun();
        CMainDialog::ForgetFirstTargetCheckForNextRun();
    }

    // What a localised installation leaves for the first start.
    static void installLanguage(const char* language) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brimvel\\1.9", 0, nullptr, 0, 0x2001F,
                                                 nullptr, &key, nullptr));
        const CString name = CString::fromUtf8(language);
        RegSetValueExW(key, u"Install Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.GetString()),
                       static_cast<DWORD>((name.GetLength() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }

    fs::path home() const { return root_ / "home"; }
    fs::path projects() const { return home() / "Projects"; }
    CString projectsPath() const { return CString::fromUtf8(projects().string()); }

    // Runs the program as its main() does, after Qt's start.
    int runTheProgram() {
        application::AppEnvironment environment;
        environment.programFolder = CString::fromUtf8((root_ / "program").string());
        environment.makeMainWindow = dialogs::makeMainDialog;
        return application::runApplication(std::move(environment), nullptr, false);
    }

    // The login dialog, once shown: the password (twice at the first start)
    // and OK.
    void answerThePassword(bool& firstPassword) {
        whenShown(dialogs::CUserLoginDialog::IDC_PASSWORD, [this, &firstPassword](HWND login) {
            firstPassword = ::IsWindowVisible(::GetDlgItem(login, dialogs::CUserLoginDialog::IDC_CONFIRM)) != FALSE;
            for (const UINT entry : {dialogs::CUserLoginDialog::IDC_PASSWORD, dialogs::CUserLoginDialog::IDC_CONFIRM}) {
                const HWND box = ::GetDlgItem(login, static_cast<int>(entry));
                const HWND edit = ::GetWindow(box, GW_CHILD);
                ::SetWindowTextW(edit ? edit : box, CString::fromUtf8(kPassword));
            }
            ::PostMessageW(login, WM_COMMAND, IDOK, 0);
        });
    }

    // Once the main window is up and idle: `inside` in its loop.
    void onceTheWindowIsUp(std::function<void(CMainDialog&)> inside) {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, inside = std::move(inside)] {
            CMainDialog* dialog = dialogs::GetMainDialog();
            if (!dialog || !dialog->IsInitialized() || !dialog->IsWindowVisible() || dialogs::g_wizardRunning) return;
            timer->stop();
            timer->deleteLater();
            inside(*dialog);
            // A road that could not go on ends the program.
            if (::testing::Test::HasFatalFailure()) dialog->EndDialog(IDCANCEL);
        });
        timer->start(10);
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            if (CMainDialog* dialog = dialogs::GetMainDialog()) dialog->EndDialog(IDCANCEL);
        });
        guard_.start(240'000);
    }

    // While the program reads the storage, Start stops that: a person waits
    // until it is idle.
    static void waitUntilIdle() { EXPECT_TRUE(pumpUntil([] { return !nonScanOperationPending(); })); }

    // Presses Start once the program is idle and pumps until a run of
    // `type` reached the window.
    static void start(CMainDialog& dialog, int type) {
        waitUntilIdle();
        dialog.m_lastOperationType = -1;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0);
        EXPECT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == type; })) << "type " << type;
    }

    // The wizard, opened by its button: the target is the folder `target`
    // given as a share without a user, the backup daily at 20:00.
    void runTheWizard(CMainDialog& dialog, const CString& target) {
        waitUntilIdle();
        whenShown(Wizard::CWizardBase::IDC_NEXT, [this, target](HWND wizard) {
            // The documents, ticked if the page does not show them so.
            auto* documents = dynamic_cast<PrettyUI::CPrettyCheckBox*>(
                CWnd::FromHandlePermanent(descendant(wizard, Wizard::CWizardPageSource::IDC_MY_DOCUMENTS)));
            ASSERT_NE(nullptr, documents);
            if (!documents->checked) {
                documents->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
                documents->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
            }
            screenshot(wizard, "wizard-source-page");
            ::SendMessageW(wizard, WM_COMMAND, Wizard::CWizardBase::IDC_NEXT, 0);
            QCoreApplication::processEvents();
            const HWND page = ::GetParent(descendant(wizard, Wizard::CWizardPageTarget::IDC_TO_SHARE));
            ASSERT_NE(nullptr, page);
            click(page, Wizard::CWizardPageTarget::IDC_TO_SHARE);
            QCoreApplication::processEvents();
            type(page, Wizard::CWizardPageTarget::IDC_SHARE_PATH, target, Wizard::CWizardPageTarget::IDC_TO_SHARE);
            screenshot(wizard, "wizard-target-page");
            ::SendMessageW(wizard, WM_COMMAND, Wizard::CWizardBase::IDC_NEXT, 0);
            QCoreApplication::processEvents();
            const HWND options = ::GetParent(descendant(wizard, Wizard::CWizardPageOptions::IDC_MODE));
            ASSERT_NE(nullptr, options);
            choose(options, Wizard::CWizardPageOptions::IDC_MODE, settings::BACKUP_SCHEDULED);
            choose(options, Wizard::CWizardPageOptions::IDC_CHOICE, 0);
            choose(options, Wizard::CWizardPageOptions::IDC_TIME, 40);
            scheduleShown_ = windowText(descendant(options, Wizard::CWizardPageOptions::IDC_CHOICE)).toUtf8() + " " +
                             windowText(descendant(options, Wizard::CWizardPageOptions::IDC_TIME)).toUtf8();
            screenshot(wizard, "wizard-options-page");
            ::PostMessageW(wizard, WM_COMMAND, Wizard::CWizardBase::IDC_NEXT, 0);
        });
        dialog.m_lastOperationType = -1;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_WIZARD, BN_CLICKED), 0);
        pumpUntil([] { return !dialogs::g_wizardRunning; });
        // The wizard ends with a backup of what it ticked.
        EXPECT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == OperationBackup; }));
    }

    // The storage location chooser, once shown: the folder `target` given as
    // a share without a user and OK, or Cancel when `target` is empty. The
    // chooser is saved as `picture` when one is named: a test saves its
    // pictures under names of its own, or the last one run would show its
    // window under another test's name.
    void answerTheChooser(const CString& target, bool& shown, const std::string& picture = {}) {
        whenShown(Wizard::CWizardPageTarget::IDC_TO_SHARE, [target, &shown, picture](HWND chooser) {
            shown = true;
            if (target.IsEmpty()) {
                ::PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            const HWND page = ::GetParent(descendant(chooser, Wizard::CWizardPageTarget::IDC_TO_SHARE));
            click(page, Wizard::CWizardPageTarget::IDC_TO_SHARE);
            QCoreApplication::processEvents();
            type(page, Wizard::CWizardPageTarget::IDC_SHARE_PATH, target, Wizard::CWizardPageTarget::IDC_TO_SHARE);
            if (!picture.empty()) screenshot(chooser, picture);
            ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
        });
    }

    // The add-item dialog, opened by its button: the projects folder found
    // through the drives and checked.
    void addTheProjects(CMainDialog& dialog) {
        const CString homeDrive = u"(" + CString::fromUtf8(home().string()) + u")";
        whenShown(dialogs::CAddNewItemDialog::IDC_TREE, [this, homeDrive](HWND adder) {
            auto* tree = dynamic_cast<PrettyUI::CPretty2CheckTreeCtrl*>(
                CWnd::FromHandlePermanent(::GetDlgItem(adder, dialogs::CAddNewItemDialog::IDC_TREE)));
            ASSERT_NE(nullptr, tree);
            // The home drive, shown below the computer, then the folder by name.
            HTREEITEM at = nullptr;
            for (HTREEITEM top = tree->GetChildItem(tree->GetRootItem()); top && !at;
                 top = tree->GetNextSiblingItem(top)) {
                for (HTREEITEM drive = tree->GetChildItem(top); drive && !at; drive = tree->GetNextSiblingItem(drive))
                    if (tree->GetItemText(drive).Find(homeDrive) >= 0) at = drive;
            }
            std::string shown;
            for (HTREEITEM top = tree->GetChildItem(tree->GetRootItem()); top; top = tree->GetNextSiblingItem(top)) {
                shown += "[" + tree->GetItemText(top).toUtf8() + ":";
                for (HTREEITEM d = tree->GetChildItem(top); d; d = tree->GetNextSiblingItem(d))
                    shown += " " + tree->GetItemText(d).toUtf8();
                shown += "]";
            }
            ASSERT_NE(nullptr, at) << "no home drive in the tree " << shown;
            tree->Expand(at, TVE_EXPAND);
            HTREEITEM folder = tree->GetChildItem(at);
            while (folder && tree->GetItemText(folder) != u"Projects") folder = tree->GetNextSiblingItem(folder);
            ASSERT_NE(nullptr, folder) << "no Projects folder below the home drive";
            const int toggle = PrettyUI::CPretty2CheckTreeCtrl::kToggle;
            ASSERT_TRUE(tree->UpdateItemCheck(folder, &toggle));
            ::SendMessageW(adder, PrettyUI::WM_CHECK_TREE_CHANGED, static_cast<WPARAM>(tree->GetCheckState(folder)),
                           reinterpret_cast<LPARAM>(folder));
            screenshot(adder, "add-item-dialog");
            ::PostMessageW(adder, WM_COMMAND, IDOK, 0);
        });
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_ADD_ITEM, BN_CLICKED), 0);
    }

    testsupport::TempTree root_;
    testsupport::ScopedEnv home_{"HOME", (root_ / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "home/.config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (root_ / "home/.local/share").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "home/.cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (root_ / "home/.local/state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (root_ / "runtime").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").string()};
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (root_ / "drives").string()};
    testsupport::ScopedEnv tmp_{"TMPDIR", (root_ / "tmp").string()};
    testsupport::ScopedEnv interactive_{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script_{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    // The real wizard, not the closed one every other test gets.
    struct RealWizard {
        dialogs::WizardRunner* previous = dialogs::installedWizardRunner();
        RealWizard() { dialogs::installWizardRunner(nullptr); }
        ~RealWizard() { dialogs::installWizardRunner(previous); }
    } realWizard_;
    QTimer guard_;
    std::string scheduleShown_;
};

}  // namespace

TEST_F(NewcomerRoad, FromTheFirstPasswordToTheSecondStart) {
    const std::set<std::string> keys = dictionaryKeys();
    const fs::path target = home() / "Backups";
    const fs::path elsewhere = home() / "Restored";
    fs::create_directories(target);
    fs::create_directories(elsewhere);
    std::map<std::string, std::string> firstState, secondState;
    bool firstPassword = false;
    bool chooserShown = false;
    std::vector<CString> restoreRows;
    BoxReader boxes;
    QProcess unload;

    answerThePassword(firstPassword);
    // The wizard a first start opens is closed at once: the person looks
    // around first.
    whenShown(Wizard::CWizardBase::IDC_NEXT,
              [](HWND wizard) { ::PostMessageW(wizard, WM_COMMAND, Wizard::CWizardBase::IDC_CLOSE, 0); });
    std::string finished, restored, notice;
    onceTheWindowIsUp([&](CMainDialog& dialog) {
        // What the boxes say in the program's language.
        finished = CLangDictionary::Translate(u"MsgBackupFinished").toUtf8();
        restored = CLangDictionary::Translate(u"MsgRestoreFinished").toUtf8();
        notice = FormatString(CLangDictionary::Translate(u"MsgRunningWithoutTray"),
                              CLangDictionary::Translate(u"MsgCloseProgramMenu"))
                     .toUtf8();
        // 1. Start with the documents checked but no target chosen yet: the
        // chooser asks for one, and the folder is chosen.
        PrettyUI::CBackupItemsList& backupList = dialog.m_tabs.m_BackupTab.m_BackupList;
        const int documents = backupList.FindItem(u"%USERPROFILE%", true);
        ASSERT_GE(documents, 0);
        backupList.SetItemCheck(documents, true);
        boxes.onShown = [&boxes](HWND box) {
            screenshot(box, "message-box");
            boxes.onShown = nullptr;
        };
        answerTheChooser(CString::fromUtf8(target.string()), chooserShown, "storage-chooser");
        start(dialog, OperationBackup);

        // 2. The target again, through the wizard, with the documents.
        runTheWizard(dialog, CString::fromUtf8(target.string()));

        // 3. The projects folder added and backed up, changed, backed up.
        addTheProjects(dialog);
        EXPECT_GE(backupList.FindItem(projectsPath(), true), 0);
        start(dialog, OperationBackup);
        firstState = contents(projects());
        root_.write("home/Projects/nested/deeper/note.txt", "the note, changed\n");
        start(dialog, OperationBackup);
        secondState = contents(projects());
        screenshot(dialog.GetSafeHwnd(), "main-window");

        // 4. The restore page lists it; the first version goes elsewhere.
        PrettyUI::CBackupItemsList& restoreList = dialog.m_tabs.m_RestoreTab.m_RestoreList;
        dialog.m_tabs.SelectTab(1);
        // The page fills its rows once the storage's list has come.
        pumpUntil([&] { return restoreList.FindItem(projectsPath(), true) >= 0 && !nonScanOperationPending(); });
        for (int row = 0; row < restoreList.GetItemCount(); ++row)
            restoreRows.push_back(restoreList.GetItemFullName(row));
        screenshot(dialog.GetSafeHwnd(), "restore-page");
        const int row = restoreList.FindItem(projectsPath(), true);
        ASSERT_GE(row, 0);
        whenShown(dialogs::ChooseVersionDialog::IDC_VERSIONS, [](HWND chooser) {
            auto* list = dynamic_cast<CListCtrl*>(
                CWnd::FromHandlePermanent(::GetDlgItem(chooser, dialogs::ChooseVersionDialog::IDC_VERSIONS)));
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(2, list->GetItemCount());
            list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            screenshot(chooser, "version-chooser");
            ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
        });
        dialog.m_tabs.m_RestoreTab.m_dropName = CString::fromUtf8(elsewhere.string());
        dialog.m_lastOperationType = -1;
        dialog.SendMessage(dialogs::WM_RESTORE_TO_DROP_TARGET, static_cast<WPARAM>(row), 0);
        pumpUntil([&] { return dialog.m_lastOperationType == OperationRestore; });
        dialog.m_tabs.m_RestoreTab.m_dropName.Empty();

        // The newest state over deleted originals.
        fs::remove_all(projects());
        restoreList.SetItemCheck(row, true);
        whenShown(dialogs::ChooseVersionDialog::IDC_VERSIONS,
                  [](HWND chooser) { ::PostMessageW(chooser, WM_COMMAND, IDOK, 0); });
        start(dialog, OperationRestore);

        // The chosen target as the settings tab's destination page shows it.
        dialogs::CSettingsDialog& settingsTab = dialog.m_tabs.m_SettingsTab;
        dialog.m_tabs.SelectTab(2);
        settingsTab.m_PageCombo.SetCurSel(0);
        settingsTab.OnPageComboSelChange();
        EXPECT_TRUE(settingsTab.m_PathSettings.IsWindowVisible());
        CString shownTarget;
        const HWND pathBox = ::GetDlgItem(settingsTab.m_PathSettings.GetSafeHwnd(), dialogs::CPathSettings::IDC_PATH);
        ASSERT_NE(nullptr, pathBox);
        CWnd::FromHandle(::GetWindow(pathBox, GW_CHILD))->GetWindowText(shownTarget);
        EXPECT_EQ(CString::fromUtf8(target.string()).TrimRight(u"/\\"), CString(shownTarget).TrimRight(u"/\\"));
        screenshot(dialog.GetSafeHwnd(), "settings-destination-page");
        dialog.m_tabs.SelectTab(0);

        // 5. Closed with the window's close: hidden, still running.
        dialog.SendMessage(WM_CLOSE, 0, 0);
        EXPECT_FALSE(dialog.IsWindowVisible());
        unload.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        unload.start(BRIMVEL_PROGRAM, {"-UnloadInvisible"});
    });
    EXPECT_EQ(0, runTheProgram());
    EXPECT_TRUE(unload.waitForFinished(30'000));
    EXPECT_EQ(0, unload.exitCode()) << unload.readAllStandardError().toStdString();

    EXPECT_TRUE(firstPassword);
    EXPECT_TRUE(chooserShown) << "the first Start did not ask where to back up to";
    EXPECT_EQ((std::vector<CString>{u"%USERPROFILE%", projectsPath()}), restoreRows);
    EXPECT_EQ(firstState, contents(elsewhere));
    EXPECT_EQ(secondState, contents(projects()));
    EXPECT_TRUE(fs::is_directory(target / "Brimvel.Storage"));
    // The daily schedule as the wizard shows it once chosen.
    if (!std::getenv("BRIMVEL_SCREENSHOT_LANGUAGE")) {
        EXPECT_EQ("Every day 20:00", scheduleShown_);
    }
    for (const std::string& text : boxes.texts) EXPECT_EQ(0u, keys.count(text)) << "a box showed its key " << text;
    // In every language: the first backup, the wizard's, the two of the
    // projects and the restore over the originals end as they should (the
    // restore into another folder is a quiet one), and the close without a
    // tray tells how to get the window back. No error on the way.
    EXPECT_EQ((std::vector<std::string>{finished, finished, finished, finished, restored, notice}), boxes.texts);

    // The second start: the same items, and when they were backed up.
    // What a new process would start with.
    dialogs::g_appClosing.clearForNextRun();
    setInvisibleMode(false);
    CMainDialog::ForgetFirstTickForNextRun();
    CMainDialog::ForgetFirstTargetCheckForNextRun();
    std::vector<CString> backupRows;
    CTime lastBackup;
    onceTheWindowIsUp([&](CMainDialog& dialog) {
        PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        for (int row = 0; row < list.GetItemCount(); ++row) backupRows.push_back(list.GetItemFullName(row));
        const int row = list.FindItem(projectsPath(), true);
        if (row >= 0) lastBackup = list.GetItemBackupDate(row);
        HANDLE exit = OpenEventW(EVENT_MODIFY_STATE, FALSE, application::kExitEventName);
        ASSERT_NE(nullptr, exit);
        SetEvent(exit);
        CloseHandle(exit);
    });
    EXPECT_EQ(0, runTheProgram());
    EXPECT_NE(backupRows.end(), std::find(backupRows.begin(), backupRows.end(), projectsPath()));
    EXPECT_NE(0, lastBackup.GetTime());
}

// A German installation's first backup: its "Last backup" cell is the German
// short date, day first, with the 24-hour time.
TEST_F(NewcomerRoad, InGermanTheLastBackupColumnShowsTheGermanDate) {
    installLanguage("Deutsch");
    bool firstPassword = false;
    bool chooserShown = false;
    BoxReader boxes;
    answerThePassword(firstPassword);
    whenShown(Wizard::CWizardBase::IDC_NEXT,
              [](HWND wizard) { ::PostMessageW(wizard, WM_COMMAND, Wizard::CWizardBase::IDC_CLOSE, 0); });
    CTime backedUp;
    CString shown;
    onceTheWindowIsUp([&](CMainDialog& dialog) {
        PrettyUI::CBackupItemsList& list = dialog.m_tabs.m_BackupTab.m_BackupList;
        const int documents = list.FindItem(u"%USERPROFILE%", true);
        ASSERT_GE(documents, 0);
        list.SetItemCheck(documents, true);
        answerTheChooser(CString::fromUtf8((home() / "Backups").string()), chooserShown);
        start(dialog, OperationBackup);
        backedUp = list.GetItemBackupDate(documents);
        shown = list.GetItemText(documents, 1);
        HANDLE exit = OpenEventW(EVENT_MODIFY_STATE, FALSE, application::kExitEventName);
        ASSERT_NE(nullptr, exit);
        SetEvent(exit);
        CloseHandle(exit);
    });
    fs::create_directories(home() / "Backups");
    EXPECT_EQ(0, runTheProgram());
    EXPECT_TRUE(chooserShown);
    ASSERT_NE(0, backedUp.GetTime());
    EXPECT_EQ(FormatString(u"%02d.%02d.%02d %02d:%02d:%02d", backedUp.GetDay(), backedUp.GetMonth(),
                           backedUp.GetYear() % 100, backedUp.GetHour(), backedUp.GetMinute(), backedUp.GetSecond()),
              shown);
}

TEST_F(NewcomerRoad, WithoutARemovableDriveTheFirstBackupAsksWhereToGoAndNeverGoesToAnAbsentLetter) {
    bool firstPassword = false;
    bool cancelledChooser = false;
    bool chosenChooser = false;
    CString firstTarget, homeLabel;
    std::vector<std::string> boxesAfterCancel;
    BoxReader boxes;
    answerThePassword(firstPassword);
    whenShown(Wizard::CWizardBase::IDC_NEXT,
              [](HWND wizard) { ::PostMessageW(wizard, WM_COMMAND, Wizard::CWizardBase::IDC_CLOSE, 0); });
    CString homeFolder;
    std::string finished;
    onceTheWindowIsUp([&](CMainDialog& dialog) {
        homeFolder = CLangDictionary::Translate(u"MsgHomeFolder");
        finished = CLangDictionary::Translate(u"MsgBackupFinished").toUtf8();
        // The letter the first removable drive will get.
        firstTarget = settings::tools::GetTargetPath(settings::kCurrentUserProfile);
        PrettyUI::CBackupItemsList& backupList = dialog.m_tabs.m_BackupTab.m_BackupList;
        const int documents = backupList.FindItem(u"%USERPROFILE%", true);
        ASSERT_GE(documents, 0);
        backupList.SetItemCheck(documents, true);
        // Cancelled: nothing runs and nothing is said.
        answerTheChooser(CString(), cancelledChooser);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CMainDialog::IDC_START, BN_CLICKED), 0);
        pumpUntil([&] { return cancelledChooser && !::IsWindow(shownWindowWith(Wizard::CWizardPageTarget::IDC_TO_SHARE)); });
        QCoreApplication::processEvents();
        EXPECT_FALSE(nonScanOperationPending());
        boxesAfterCancel = boxes.texts;
        // Asked again: drive C, which is the home folder.
        whenShown(Wizard::CWizardPageTarget::IDC_TO_DRIVE, [&chosenChooser, &homeLabel](HWND chooser) {
            chosenChooser = true;
            char16_t label[MAX_PATH + 1] = {};
            if (GetVolumeInformationW(u"C:\\", label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
                homeLabel = label;
            const HWND page = ::GetParent(descendant(chooser, Wizard::CWizardPageTarget::IDC_TO_DRIVE));
            click(page, Wizard::CWizardPageTarget::IDC_TO_DRIVE);
            QCoreApplication::processEvents();
            choose(page, Wizard::CWizardPageTarget::IDC_DRIVE, 2);
            ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
        });
        start(dialog, OperationBackup);
        HANDLE exit = OpenEventW(EVENT_MODIFY_STATE, FALSE, application::kExitEventName);
        ASSERT_NE(nullptr, exit);
        SetEvent(exit);
        CloseHandle(exit);
    });
    EXPECT_EQ(0, runTheProgram());
    EXPECT_EQ(CString(u"D:\\"), firstTarget);
    EXPECT_TRUE(cancelledChooser) << "the first Start did not ask where to back up to";
    EXPECT_EQ(std::vector<std::string>(), boxesAfterCancel);
    EXPECT_TRUE(chosenChooser) << "a Start after a cancelled choice did not ask again";
    EXPECT_EQ(homeFolder, homeLabel);
    EXPECT_EQ(std::vector<std::string>{finished}, boxes.texts);
    EXPECT_TRUE(fs::is_directory(home() / "Brimvel.Storage"));
}
