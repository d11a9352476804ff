// The mail item end to end: the mail of two identities and their accounts
// backed up twice by the real backup operation onto a disk storage with
// compression and AES, wiped, and brought back by the real restore.
//
// The suite needs the mail item's backup run; it is disabled until that
// run is in the tree (drop the DISABLED_ prefix then).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backup/StorableItemFactory.h"
#include "express/AccountLocations.h"
#include "express/ExpressRecords.h"
#include "operations/DiskBackupFixture.h"
#include "operations/OperationTestSupport.h"
#include "platform/ComObject.h"
#include "platform/FileTime.h"
#include "platform/Registry.h"
#include "shared/OEFolderPath.h"
#include "shared/TempFiles.h"
#include "support/ExpressTestTools.h"
#include "support/ScopedOsProfile.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using OutlookX::OEFolderPath;
using testsupport::MailSnapshot;
using testsupport::MessageBuilder;
namespace fs = std::filesystem;

const platform::OsProfile kWindowsXp{5, 1, 2600, true};
const platform::OsProfile kVista{6, 0, 6000, true};

// Store flags as the client keeps them.
constexpr uint32_t kRead = 0x0001;
constexpr uint32_t kFlagged = 0x0020;

OEFolderPath pathOf(const std::string& user, const std::string& folders, bool accounts = false) {
    OEFolderPath path(accounts);
    path.Append(CString::fromUtf8(user));
    for (size_t from = 0; !folders.empty() && from <= folders.size();) {
        const size_t slash = std::min(folders.find('/', from), folders.size());
        path.Append(CString::fromUtf8(folders.substr(from, slash - from)));
        from = slash + 1;
    }
    return path;
}

std::string messageOf(const std::string& subject, bool withId) {
    MessageBuilder message;
    message.subject(subject).date("Mon, 1 Dec 2025 10:00:00 +0000").body("text of " + subject + "\r\n");
    if (withId) message.messageId("<" + subject + "@example.com>");
    return message.build();
}

// The key below HKCU as an export shows it; "no key" when it is missing.
std::string keyText(const std::string& key) {
    const CString file = Util::GetTempFileName(u"tst");
    const LONG result = platform::registry::exportRegFile(file, CString::fromUtf8("HKEY_CURRENT_USER\\" + key));
    std::ifstream in(file.toUtf8(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    fs::remove(file.toUtf8());
    return result == ERROR_SUCCESS ? text : "no key";
}

class DISABLED_MailEndToEnd : public optest::DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        registerExpressRecords();
        useDisk("disk");
        // The fixture's own registry and folders replaced the simulator's.
        sim.install();
        main = sim.addIdentity("Main");
        work = sim.addIdentity("Work");
    }
    void TearDown() override {
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        CoUninitialize();
        DiskBackupFixture::TearDown();
    }

    // Nested folders of both identities, messages read, unread and flagged,
    // with and without Message-ID.
    void fillStores() {
        for (const auto& [identity, user] :
             {std::pair{main, std::string("Main")}, std::pair{work, std::string("Work")}}) {
            for (const std::string folder : {"Inbox", "Inbox/Projects", "Inbox/Projects/Old", "Sent"}) {
                sim.addFolder(identity, folder);
                folders.push_back(pathOf(user, folder));
            }
            sim.addMessage(identity, "Inbox", messageOf(user + " unread", true));
            sim.addMessage(identity, "Inbox", messageOf(user + " read", false), kRead);
            sim.addMessage(identity, "Inbox/Projects", messageOf(user + " flagged", true), kRead | kFlagged);
            sim.addMessage(identity, "Inbox/Projects/Old", messageOf(user + " old", false), kRead);
            sim.addMessage(identity, "Sent", messageOf(user + " sent", true), kRead);
        }
    }

    void addAccounts(const platform::OsProfile& profile) {
        if (profile.major > 5) {
            const fs::path folder(OutlookX::GetWindowsMailFolder().toUtf8());
            fs::create_directories(folder / "Local Folders");
            std::ofstream(folder / "account{1}.oeaccount", std::ios::binary) << "<MessageAccount>main</MessageAccount>";
            std::ofstream(folder / "Local Folders" / "news.oeaccount", std::ios::binary) << "<MessageAccount/>";
        } else {
            // The default identity keeps its accounts in the plain key.
            sim.setAccountString("", "Accounts\\00000001", "Account Name", "main's mail");
            sim.setAccountString(work, "Accounts\\00000001", "Account Name", "work's mail");
        }
    }

    std::map<std::string, std::string> accounts(const platform::OsProfile& profile) {
        if (profile.major > 5) return expresstest::filesBelow(OutlookX::GetWindowsMailFolder().toUtf8());
        return {{"main", keyText(testsupport::ExpressMailSim::accountsKey(""))},
                {"work", keyText(testsupport::ExpressMailSim::accountsKey(work))}};
    }

    void wipe(const platform::OsProfile& profile, bool withAccounts) {
        for (const std::string& identity : {main, work})
            for (const std::string folder : {"Inbox", "Sent"}) sim.deleteFolder(identity, folder);
        if (!withAccounts) return;
        if (profile.major > 5) {
            for (const auto& [file, bytes] : accounts(profile)) fs::remove(file);
        } else {
            for (const std::string& identity : {std::string(), work})
                testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(identity) + "\\Accounts");
        }
    }

    CString mailItem(bool withAccounts) const {
        std::vector<OEFolderPath> selected = folders;
        if (withAccounts) {
            selected.push_back(pathOf("Main", "", true));
            selected.push_back(pathOf("Work", "", true));
        }
        return CString(u"///E/") + OutlookX::JoinOEFolderPaths(selected);
    }

    std::string backupMail() {
        BackupOperation operation(disk, u"alice", {mailItem(true)}, true, true, u"AES", u"pw", nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        const std::string result = optest::outcome(operation);
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        return result;
    }

    // Asks nothing.
    std::string restoreMail(bool withAccounts) {
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        RestoreOperation operation(disk, u"alice", std::vector<CString>{mailItem(withAccounts)}, u"pw", false,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        const std::string result = optest::outcome(operation);
        EXPECT_EQ(boxes.shown().size(), 0u);
        StorageInfoOperation::DropCached();
        return result;
    }

    void roundTrip(const platform::OsProfile& profile) {
        const testsupport::ScopedOsProfile os(profile);
        fillStores();
        addAccounts(profile);
        ASSERT_EQ(backupMail(), "ok");
        sim.addMessage(main, "Inbox", messageOf("Main later", true));
        sim.addMessage(work, "Inbox/Projects/Old", messageOf("Work later", false), kRead | kFlagged);
        ASSERT_EQ(backupMail(), "ok");

        const MailSnapshot before = sim.snapshot();
        const std::map<std::string, std::string> accountsBefore = accounts(profile);
        wipe(profile, true);
        ASSERT_NE(testsupport::diff(before, sim.snapshot()), "");
        ASSERT_NE(accounts(profile), accountsBefore);
        ASSERT_EQ(restoreMail(true), "ok");
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
        EXPECT_EQ(accounts(profile), accountsBefore);
        ASSERT_EQ(restoreMail(true), "ok");
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");

        // Work's messages go to the default identity's folders of the same
        // names once Work is known by another name.
        sim.setUserName(work, "Job");
        wipe(profile, false);
        MailSnapshot expected = sim.snapshot();
        for (const auto& [user, identity] : before.identities)
            for (const auto& [folder, messages] : identity.folders)
                expected.identities["Main"].folders[folder].insert(messages.begin(), messages.end());
        ASSERT_EQ(restoreMail(false), "ok");
        EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
        EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
    }

    static std::vector<std::string> temporaryMailFiles() {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path((getTempFolder() + u"brimvel").toUtf8()), error))
            if (entry.path().filename().string().starts_with("OE")) names.push_back(entry.path().filename());
        return names;
    }

    testsupport::ExpressMailSim sim;
    std::string main, work;
    std::vector<OEFolderPath> folders;
};

TEST_F(DISABLED_MailEndToEnd, WindowsMailWithItsAccountFiles) {
    roundTrip(kVista);
}

TEST_F(DISABLED_MailEndToEnd, OutlookExpressWithItsAccountKeys) {
    roundTrip(kWindowsXp);
}

}  // namespace
