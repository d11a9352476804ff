// The prompts the operations ask, answered through the program's own
// dialogs as the test plays the user: the password prompt under its
// translated title, a restore of data stored under another password, a
// restore into a folder chosen in the folder browser, and a store that
// spans two discs, each asked for with the next-disc prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <set>
#include <vector>

#include "application/dialogs/MultidiskBackupDlg.h"
#include "application/dialogs/SkinnedPromptDialogs.h"
#include "application/dialogs/TempPasswordDlg.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "operations/StoreRestoreFixture.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/HostWidget.h"
#include "support/TestData.h"
#include "support/TestToolkitHost.h"

namespace {

using namespace optest;
using dialogs::CBrowseForFolderDlg;
using dialogs::CMultidiskBackupDlg;
using dialogs::CTempPasswordDlg;

constexpr ULONGLONG kDisc = 1024 * 1024;

// What the test reads and does inside the dialogs on screen, through their
// own members.
struct PasswordAccess : CTempPasswordDlg {
    static CString title(CTempPasswordDlg& dialog) { return (dialog.*(&PasswordAccess::GetTitle))(); }
    static CString prompt(CTempPasswordDlg& dialog) {
        CString text;
        (dialog.*(&PasswordAccess::m_Prompt)).GetWindowText(text);
        return text;
    }
    static void type(CTempPasswordDlg& dialog, const CString& text) {
        (dialog.*(&PasswordAccess::m_Password)).m_Edit.SetWindowText(text);
    }
};

struct BrowserAccess : CBrowseForFolderDlg {
    // Opens the computer's items down to the folder and selects it.
    static void select(CBrowseForFolderDlg& dialog, const CString& folder) {
        const HTREEITEM item = (dialog.*(&BrowserAccess::OpenDownTo))(dialog.*(&BrowserAccess::m_hComputer), folder);
        ASSERT_NE(item, nullptr) << folder.toUtf8();
        (dialog.*(&BrowserAccess::m_Tree)).SelectItem(item);
    }
};

struct DiscPromptAccess : CMultidiskBackupDlg {
    static const MultidiskBackupInfo& info(CMultidiskBackupDlg& dialog) {
        return dialog.*(&DiscPromptAccess::m_Info);
    }
};

// Acts once on every dialog of the kind that comes on screen, looking every
// 10 ms. A dialog the act leaves open is cancelled after 20 s, so no test
// can hang on it.
template <class Dialog>
class DialogPlayer {
public:
    explicit DialogPlayer(std::function<void(Dialog&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(10);
    }
    int count() const { return static_cast<int>(seen_.size()); }

private:
    void look() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* host = dynamic_cast<platform::gui::HostWidget*>(widget);
            if (!host || !widget->isVisible()) continue;
            const HWND window = host->window();
            auto* dialog = dynamic_cast<Dialog*>(CWnd::FromHandlePermanent(window));
            if (!dialog) continue;
            if (seen_.insert(window).second) {
                looks_ = 0;
                act_(*dialog);
            } else if (++looks_ > 2000) {
                dialog->SendMessage(WM_COMMAND, IDCANCEL);
            }
        }
    }

    std::function<void(Dialog&)> act_;
    QTimer timer_;
    std::set<HWND> seen_;
    int looks_ = 0;
};

class SkinnedPromptsTest : public StoreRestoreFixture {
protected:
    SkinnedPromptsTest() { platform::gui::installDictionaryFonts(); }

    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService boxScope{boxes};
    dialogs::SkinnedPromptDialogs prompts;
    dialogs::MultidiskBackupPrompt discPrompt;
    RecordingSink sink;
};

TEST_F(SkinnedPromptsTest, ThePasswordPromptShowsTheTranslationAndCancelKeepsThePassword) {
    for (const int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        CString title;
        CString prompt;
        DialogPlayer<CTempPasswordDlg> user([&](CTempPasswordDlg& dialog) {
            title = PasswordAccess::title(dialog);
            prompt = PasswordAccess::prompt(dialog);
            PasswordAccess::type(dialog, u"typed");
            dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(button));
        });
        CString password = u"before";
        EXPECT_EQ(dialogs::AskTempPassword(u"MsgPassword", password), button == IDOK);
        EXPECT_EQ(user.count(), 1);
        EXPECT_EQ(title, CLangDictionary::Translate(u"TempPasswordTitle"));
        EXPECT_EQ(prompt, CLangDictionary::Translate(u"MsgPassword"));
        EXPECT_NE(prompt, u"MsgPassword");
        EXPECT_EQ(password, button == IDOK ? u"typed" : u"before");
    }
}

TEST_F(SkinnedPromptsTest, DataStoredUnderAnotherPasswordRestoresOnceTheUserTypesIt) {
    ASSERT_EQ(store({fileItem("letters/old.txt", "written long ago")}, {false, false, u"AES", u"then"}), "ok");
    fs::remove(tree / "letters/old.txt");
    boxes.answer(MSG_RESULT_FIRST);  // OK: enter the other password
    DialogPlayer<CTempPasswordDlg> user([](CTempPasswordDlg& dialog) {
        PasswordAccess::type(dialog, u"then");
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(restore({path("letters/old.txt")}, u"now", true, &sink), "ok");
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(read(path("letters/old.txt")), "written long ago");
}

TEST_F(SkinnedPromptsTest, ARestoreIntoAnotherFolderTakesTheFolderChosenInTheBrowser) {
    ASSERT_EQ(store({{u"Q:\\docs\\f.txt", {{CString(), bytesSource("from windows")}}, 0}}), "ok");
    tree.write("mnt/usb/picked/.keep");
    boxes.answer(MSG_RESULT_FIRST);  // Yes: choose another folder
    DialogPlayer<CBrowseForFolderDlg> user([&](CBrowseForFolderDlg& dialog) {
        BrowserAccess::select(dialog, path("mnt/usb/picked"));
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(restore({u"Q:\\docs\\f.txt"}, {}, true, &sink), "ok");
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(read(path("mnt/usb/picked/f.txt")), "from windows");
}

TEST_F(SkinnedPromptsTest, AStoreSpanningTwoDiscsGoesOnWhenTheUserPressesContinue) {
    auto drive = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    services.target = drive;
    const int discs[] = {drive->addMedium({true, kDisc, kDisc}), drive->addMedium({true, kDisc, kDisc})};
    drive->loadOrder.assign(std::begin(discs), std::end(discs));
    std::vector<MultidiskBackupInfo> asked;
    DialogPlayer<CMultidiskBackupDlg> user([&](CMultidiskBackupDlg& dialog) {
        const MultidiskBackupInfo& info = DiscPromptAccess::info(dialog);
        asked.push_back(info);
        // A blank disc goes in when one is asked for; a label is written.
        if (info.kind == 1 && info.labelText.IsEmpty()) drive->insertNext();
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    const std::string data = testsupport::noise(1500000, 3);
    TestStoreRun run(drive, {fileItem("big.bin", data)}, false, false, CString(), CString());
    run.sink = &sink;
    ASSERT_EQ(outcome(run), "ok");
    // Each disc asked for, then its label; only the last says none follow.
    ASSERT_EQ(asked.size(), 4u);
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asked[i].kind, i == 3 ? 0 : 1);
        EXPECT_EQ(asked[i].labelText.IsEmpty(), i % 2 == 0);
    }
    for (const int disc : discs) EXPECT_FALSE(names(drive->folderOf(disc), {FilesFolder, u"alice"}).empty()) << disc;
}

}  // namespace
