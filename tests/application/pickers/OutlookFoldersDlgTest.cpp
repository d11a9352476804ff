// The mail folder chooser: the rows it offers from a given item path and from
// the mail clients (through their test hooks), which rows start ticked, the
// item path OK gives, its title per mode and mail client, how a failure to
// read the folders is shown, and the shading of its rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "application/ModalRun.h"
#include "application/pickers/DialogChoosers.h"
#include "application/pickers/OutlookFoldersDlg.h"
#include "express/MailFolderList.h"
#include "outlook/OutlookData.h"
#include "platform/com/Com.h"
#include "platform/com/ComError.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/OsProfile.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/HostWidget.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/ListRowHelpers.h"
#include "shared/OEFolderPath.h"
#include "shared/SEException.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/expressmail/ExpressMailSim.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using apptest::pressOnceShown;
using apptest::runModal;
using dialogs::COutlookFoldersDlg;
using OutlookX::OEFolderPath;

// rows() reads column 0 of every row. A row counts as ticked when its state image is 2, the same
// index tick() sets.
class FoldersProbe : public COutlookFoldersDlg {
public:
    using COutlookFoldersDlg::GetTitle;
    using COutlookFoldersDlg::m_list;

    std::vector<CString> rows() const {
        std::vector<CString> texts;
        for (int row = 0; row < m_list.GetItemCount(); ++row) texts.push_back(m_list.GetItemText(row, 0));
        return texts;
    }
    std::vector<bool> ticks() const {
        std::vector<bool> ticked;
        for (int row = 0; row < m_list.GetItemCount(); ++row)
            ticked.push_back(PrettyUI::Helpers::CheckStateImage(m_list, row) == 2);
        return ticked;
    }
    void tick(int row) { m_list.SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK); }
};

OEFolderPath folder(std::initializer_list<const char16_t*> components) {
    OEFolderPath path;
    for (const char16_t* component : components) path.Append(CString(component));
    return path;
}

// Builds a translated fault from an access-violation record. It is both thrown and used to compute
// the report the box is expected to carry.
CSE accessViolation() {
    EXCEPTION_RECORD record;
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = 0x10;
    return CSE(record, CONTEXT{});
}

class OutlookFoldersDialog : public ::testing::Test {
protected:
    OutlookFoldersDialog() { platform::gui::installDictionaryFonts(); }
    void SetUp() override { platform::setMessageBoxService(&boxes); }
    // Both lister hooks and the OS profile are reset, so neither leaks into the next test.
    void TearDown() override {
        platform::setMessageBoxService(nullptr);
        setOutlookFolderListerForTesting({});
        setMailStoreFolderListerForTesting({});
        platform::resetOsProfile();
    }

    // Outlook lists these folders, counting the calls.
    void outlookHas(std::vector<CString> names) {
        // Each name becomes a folder reference whose id is "id-" plus the name, in store "store".
        // Each call is counted, and the last cleanup flag is kept.
        setOutlookFolderListerForTesting([this, names](std::vector<OutlookFolderRef>& folders, bool cleanup) {
            ++outlookCalls;
            cleanupAsked = cleanup;
            for (const CString& name : names) folders.push_back(OutlookFolderRef{u"id-" + name, u"store", name});
        });
    }

    // The boxes reach the service instead of being answered without a user.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    // Clearing the script variable too keeps the boxes going to the scripted service set in SetUp.
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    int outlookCalls = 0;
    bool cleanupAsked = false;
};

TEST_F(OutlookFoldersDialog, AGivenOutlookListShowsExactlyItsFoldersAndIsAllThatIsRead) {
    outlookHas({u"Calendar"});
    FoldersProbe dialog;
    dialog.m_nMode = 0;
    dialog.m_bUseGivenList = true;
    // A given list is the "///O/" prefix followed by bar-separated folder names.
    dialog.m_strList = u"///O/|Inbox|Sent Items";
    ASSERT_TRUE(dialog.InitFoldersData());
    runModal(dialog, [&] {
        EXPECT_EQ(dialog.rows(), (std::vector<CString>{u"Inbox", u"Sent Items"}));
        press(dialog, IDCANCEL);
    });
    // With a given list, the Outlook hook is never called, so its Calendar never appears.
    EXPECT_EQ(outlookCalls, 0);
}

TEST_F(OutlookFoldersDialog, OkGivesTheTickedFoldersAsTheItemPath) {
    const CString mailFolders = u"///E/" + OutlookX::JoinOEFolderPaths({folder({u"Main Identity", u"Inbox"}),
                                                                        folder({u"Main Identity", u"Sent Items"})});
    struct Case {
        const char* name;
        int mode;
        CString given;
        CString selection;
        std::vector<bool> ticked;
        std::vector<int> tickedByUser;
        CString result;
    } cases[] = {
        {"Outlook, nothing ticked", 0, u"///O/|Inbox|Sent Items", u"///O/", {false, false}, {}, u"///O/"},
        {"Outlook, a selection of one known and one unknown folder",
         0,
         u"///O/|Inbox|Sent Items",
         u"///O/|Archive|Sent Items",
         {false, true},
         {},
         u"///O/|Sent Items"},
        {"Outlook, exact names only", 0, u"///O/|Inbox|Sent Items", u"///O/|inbox", {false, false}, {}, u"///O/"},
        {"Outlook, ticked in row order",
         0,
         u"///O/|Inbox|Sent Items",
         u"///O/|Sent Items",
         {false, true},
         {0},
         u"///O/|Inbox|Sent Items"},
        {"mail store, nothing ticked",
         1,
         mailFolders,
         u"///E/",
         {false, false},
         {},
         u"///E/" + OutlookX::JoinOEFolderPaths({})},
        {"mail store, a path spelled in other A-Z case",
         1,
         mailFolders,
         u"///E/" + OutlookX::JoinOEFolderPaths({folder({u"MAIN IDENTITY", u"inbox"}), folder({u"Other", u"Inbox"})}),
         {true, false},
         {},
         u"///E/" + OutlookX::JoinOEFolderPaths({folder({u"Main Identity", u"Inbox"})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FoldersProbe dialog;
        dialog.m_nMode = c.mode;
        dialog.m_bUseGivenList = true;
        dialog.m_strList = c.given;
        dialog.m_strSelection = c.selection;
        ASSERT_TRUE(dialog.InitFoldersData());
        EXPECT_EQ(runModal(dialog,
                           [&] {
                               // Ticks are checked as the dialog opens, before the user's ticks
                               // are added.
                               EXPECT_EQ(dialog.ticks(), c.ticked);
                               for (int row : c.tickedByUser) dialog.tick(row);
                               press(dialog, IDOK);
                           }),
                  IDOK);
        EXPECT_EQ(dialog.m_strList, c.result);
    }
}

TEST_F(OutlookFoldersDialog, TheMailClientsFoldersAreListedInTheirOrder) {
    outlookHas({u"Inbox", u"Calendar", u"Projects"});
    FoldersProbe outlook;
    outlook.m_nMode = 0;
    outlook.m_strSelection = u"///O/|Projects";
    ASSERT_TRUE(outlook.InitFoldersData());
    // InitFoldersData reads Outlook once, asking for cleanup.
    EXPECT_EQ(outlookCalls, 1);
    EXPECT_TRUE(cleanupAsked);
    runModal(outlook, [&] {
        EXPECT_EQ(outlook.rows(), (std::vector<CString>{u"Inbox", u"Calendar", u"Projects"}));
        // Projects starts ticked from the selection; the rows keep the hook's order.
        EXPECT_EQ(outlook.ticks(), (std::vector<bool>{false, false, true}));
        press(outlook, IDCANCEL);
    });

    const OEFolderPath accounts = [] {
        OEFolderPath path(true);
        path.Append(CString(u"Main Identity"));
        path.Append(CString(u"Accounts"));
        return path;
    }();
    const std::vector<OEFolderPath> listed = {accounts, folder({u"Main Identity", u"Inbox"}),
                                              folder({u"Main Identity", u"Inbox", u"Family"})};
    setMailStoreFolderListerForTesting(
        [&listed](std::vector<OEFolderPath>& folders) { folders.insert(folders.end(), listed.begin(), listed.end()); });
    FoldersProbe mail;
    mail.m_nMode = 1;
    ASSERT_TRUE(mail.InitFoldersData());
    EXPECT_EQ(outlookCalls, 1) << "only Outlook is read beforehand";
    runModal(mail, [&] {
        std::vector<CString> shown;
        for (const OEFolderPath& path : listed) shown.push_back(path.GetDisplayPath());
        EXPECT_EQ(mail.rows(), shown);
        mail.tick(2);
        press(mail, IDOK);
    });
    // Only the ticked third path is returned, after the mail prefix.
    EXPECT_EQ(mail.m_strList, u"///E/" + OutlookX::JoinOEFolderPaths({listed[2]}));
    EXPECT_TRUE(boxes.shown().empty());
}

// With no lister the chooser reads the mail client's stores. With
// BRIMVEL_SCREENSHOT_DIR set the ticked list is saved as mail-folders.png.
TEST_F(OutlookFoldersDialog, TheMailChooserListsEveryIdentitysStore) {
    // Two identities: Main with Inbox\Projects and Second with Sent. No lister is set, so the
    // simulated stores are read.
    testsupport::ExpressMailSim sim;
    sim.addFolder(sim.addIdentity("Main"), "Inbox/Projects");
    sim.addFolder(sim.addIdentity("Second"), "Sent");
    // The store is reached through COM, so the apartment is opened before InitFoldersData and
    // closed after the dialog.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const auto accounts = [](const char16_t* identity) {
        OEFolderPath path(true);
        path.Append(CString(identity));
        path.Append(CString(u"Accounts"));
        return path.GetDisplayPath();
    };
    FoldersProbe mail;
    mail.m_nMode = 1;
    ASSERT_TRUE(mail.InitFoldersData());
    runModal(mail, [&] {
        // Each identity gets an Accounts row first. A nested folder also brings a row for its
        // parent, as Main\Inbox shows.
        EXPECT_EQ(mail.rows(), (std::vector<CString>{accounts(u"Main"), u"Main\\Inbox", u"Main\\Inbox\\Projects",
                                                     accounts(u"Second"), u"Second\\Sent"}));
        mail.tick(2);
        mail.tick(4);
        if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
            mail.UpdateWindow();
            QWidget* widget = platform::gui::windowWidget(mail.GetSafeHwnd());
            ASSERT_NE(nullptr, widget);
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/mail-folders.png"));
        }
        press(mail, IDOK);
    });
    CoUninitialize();
    // Rows 2 and 4 come back as Main\Inbox\Projects and Second\Sent.
    EXPECT_EQ(mail.m_strList, u"///E/" + OutlookX::JoinOEFolderPaths(
                                             {folder({u"Main", u"Inbox", u"Projects"}), folder({u"Second", u"Sent"})}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(OutlookFoldersDialog, AFolderListThatCannotBeReadIsShownOnceAndNotOpened) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        CString key;
        CString text;
    } cases[] = {
        {"Outlook not installed", [] { throw _com_error(REGDB_E_CLASSNOTREG); }, CString(),
         platform::com::errorMessage(REGDB_E_CLASSNOTREG)},
        {"a COM error with a description", [] { throw _com_error(E_FAIL, _bstr_t(u"Outlook is busy")); }, CString(),
         u"Outlook is busy"},
        {"no default store", [] { throw std::runtime_error("failed to get outlook folders (no root folder found)"); },
         CString(), u"failed to get outlook folders (no root folder found)"},
        {"a translated fault", [] { throw accessViolation(); }, u"ErrSystem",
         CLangDictionary::Instance().GetText(u"ErrSystem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook throws the case's failure the first time the folders are read.
        setOutlookFolderListerForTesting([&c](std::vector<OutlookFolderRef>&, bool) { c.fail(); });
        const size_t before = boxes.shown().size();
        dialogs::FoldersDialogChooser chooser;
        EXPECT_EQ(chooser.choose(dialogs::OutlookFoldersChooser::Mode::Outlook, u"///O/|Inbox", nullptr).result,
                  dialogs::OutlookFoldersChooser::Choice::Result::Unavailable);
        const auto shown = boxes.shown();
        ASSERT_EQ(shown.size(), before + 1);
        // COM and runtime errors are shown as plain text with an empty key. The translated fault
        // is shown by the ErrSystem key.
        EXPECT_EQ(shown.back().key, c.key);
        EXPECT_EQ(shown.back().style, 0x101u);
        EXPECT_EQ(shown.back().owner, nullptr);
        if (c.key.IsEmpty()) {
            EXPECT_EQ(shown.back().text, c.text);
        } else {
            // The fault's report goes in as the box's argument, and is compared with one built
            // from the same record.
            EXPECT_EQ(shown.back().argument, accessViolation().GetReport());
        }
    }
}

TEST_F(OutlookFoldersDialog, AMailStoreListingThatFailsIsShownAndTheDialogOpensEmpty) {
    // The hook adds a folder and then throws.
    setMailStoreFolderListerForTesting([](std::vector<OEFolderPath>& folders) {
        folders.push_back(folder({u"Main Identity", u"Inbox"}));
        throw std::runtime_error("the store cannot be opened");
    });
    FoldersProbe dialog;
    dialog.m_nMode = 1;
    ASSERT_TRUE(dialog.InitFoldersData());
    runModal(dialog, [&] {
        // The folder added before the failure is not shown.
        EXPECT_TRUE(dialog.rows().empty());
        press(dialog, IDOK);
    });
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, u"the store cannot be opened");
    EXPECT_EQ(boxes.shown()[0].style, 0x101u);
    // OK on the empty list gives only the mail prefix.
    EXPECT_EQ(dialog.m_strList, u"///E/");
}

// The backup page's chooser: the folders chosen after OK, nothing after
// Cancel, and it installs itself while it lives.
TEST_F(OutlookFoldersDialog, TheChooserAnswersTheChosenItemPathOrACancel) {
    using Mode = dialogs::OutlookFoldersChooser::Mode;
    using Result = dialogs::OutlookFoldersChooser::Choice::Result;
    outlookHas({u"Inbox", u"Sent Items"});
    {
        dialogs::FoldersDialogChooser chooser;
        EXPECT_EQ(dialogs::installedOutlookFoldersChooser(), &chooser);
        pressOnceShown(COutlookFoldersDlg::IDC_FOLDERS, IDOK);
        // Archive is not among Outlook's folders, so it drops out of the path.
        auto choice = chooser.choose(Mode::Outlook, u"///O/|Sent Items|Archive", nullptr);
        EXPECT_EQ(choice.result, Result::Chosen);
        EXPECT_EQ(choice.path, u"///O/|Sent Items");
        pressOnceShown(COutlookFoldersDlg::IDC_FOLDERS, IDCANCEL);
        EXPECT_EQ(chooser.choose(Mode::Outlook, u"///O/|Sent Items", nullptr).result, Result::Cancelled);
        pressOnceShown(COutlookFoldersDlg::IDC_FOLDERS, IDOK);
        // Mail mode with an empty list still ends Chosen with just the prefix.
        choice = chooser.choose(Mode::OutlookExpress, u"///E/", nullptr);
        EXPECT_EQ(choice.result, Result::Chosen);
        EXPECT_EQ(choice.path, u"///E/");
    }
    EXPECT_EQ(dialogs::installedOutlookFoldersChooser(), nullptr);
    // The two Outlook-mode calls read Outlook once each; the mail-mode call does not.
    EXPECT_EQ(outlookCalls, 2);
}

TEST_F(OutlookFoldersDialog, TheTitleNamesTheMailClientOfTheMode) {
    FoldersProbe dialog;
    dialog.m_nMode = 0;
    EXPECT_EQ(dialog.GetTitle(), CLangDictionary::Instance().GetText(u"MsgOutlookFolders"));
    dialog.m_nMode = 1;
    EXPECT_EQ(dialog.GetTitle(), CLangDictionary::Instance().GetText(u"MsgWindowsMailFolders"));
    // With this OS profile set, mode 1's title names Outlook Express instead.
    platform::setOsProfile(platform::OsProfile{5, 1, 2600, true});
    EXPECT_EQ(dialog.GetTitle(), CLangDictionary::Instance().GetText(u"MsgOutlookExpressFolders"));
    dialog.m_nMode = 2;
    // Any mode other than 0 or 1 gets this fixed title.
    EXPECT_EQ(dialog.GetTitle(), u"WRONG MODE");
}

// RowColor takes the row, its top and 56. The cases show even rows kept in 199 to 230 and odd rows
// in 237 to 255, so neighbouring rows never share a shade.
TEST(OutlookFoldersList, RowsGrowLighterDownTheListWithinTheirBands) {
    struct Case {
        int row;
        int top;
        int grey;
    } cases[] = {
        {0, 0, 199},   // 194 raised to the even rows' floor
        {1, 0, 237},   // 204 raised to the odd rows' floor
        {0, 20, 214},  // level 219
        {1, 40, 244},  // level 239
        {2, 56, 230},  // 250 held at the even rows' ceiling
        {3, 56, 255},  // 260 held at the odd rows' ceiling
    };
    for (const Case& c : cases) {
        EXPECT_EQ(COutlookFoldersDlg::CFoldersList::RowColor(c.row, c.top, 56), RGB(c.grey, c.grey, c.grey))
            << c.row << " at " << c.top;
    }
}

}  // namespace
