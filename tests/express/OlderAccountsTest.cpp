// The older Outlook Express item's accounts ("xacc"): its record, when the
// identities' key counts as changed, and how a restore puts the key back
// whole or not at all, leaving every mail folder as it is.
#include <gtest/gtest.h>

#include "OlderItemFixture.h"
#include "backup/FileChunk.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/OSerializer.h"
#include "operations/DeleteOperation.h"
#include "platform/errors/Faults.h"
#include "platform/registry/Registry.h"
#include "shared/BackupErrors.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace {

using namespace olderexpress;
using Outlook::OutlookExpressAccounts;
using OlderAccounts = OlderItemFixture;

// The key as an export shows it.
std::string identitiesKey() {
    // Exports HKCU\Identities to a temporary file, reads it whole and deletes it. A failed export
    // gives "no key", so an absent key also compares as a state.
    const CString file = Util::GetTempFileName(u"tst");
    const LONG result = platform::registry::exportRegFile(file, u"HKEY_CURRENT_USER\\Identities");
    std::ifstream in(file.toUtf8(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    fs::remove(file.toUtf8());
    return result == ERROR_SUCCESS ? text : "no key";
}

std::vector<std::string> exportFiles() {
    std::vector<std::string> names;
    std::error_code error;
    // An error, such as a missing folder, gives an empty list. The tests expect no files starting
    // with "oe_" to remain after a restore.
    for (const auto& entry : fs::directory_iterator(fs::path((getTempFolder() + u"brimvel").toUtf8()), error))
        if (entry.path().filename().string().starts_with("oe_")) names.push_back(entry.path().filename());
    return names;
}

// What restoring an export with these bytes gives: "ok" or the error.
std::string restoreExport(const std::string& bytes) {
    // The bytes go to a temporary file that is handed to restoreNotification. A BackupError turns
    // into its text followed by its code, and the temporary file is removed in every case.
    OutlookExpressAccounts accounts(u"Accounts", nullptr);
    FileOutputTarget target(Util::GetTempFileName(u"tst"), CString(), false);
    target.write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    std::string result = "ok";
    try {
        accounts.restoreNotification(nullptr, &target);
    } catch (const BackupError& error) {
        result = error.text.toUtf8() + " " + std::to_string(error.code);
    }
    fs::remove(target.fileName().toUtf8());
    return result;
}

TEST_F(OlderAccounts, RecordIsTheExportSizeAndTheChain) {
    OutlookExpressAccounts accounts(u"Accounts", nullptr);
    accounts.exportSize = 0x0102030405060708;
    accounts.chunk = std::make_unique<FileChunk>();
    accounts.chunk->location.fileName = u"B.c";
    std::string data;
    CString name;
    accounts.serialize(data, name);
    EXPECT_EQ(name, u"Accounts");
    // The record starts with exportSize as eight little-endian bytes, followed by a byte 1 when a
    // chunk is present.
    EXPECT_EQ(data.substr(0, 9), std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x01", 9));

    std::unique_ptr<OutlookExpressAccounts> read(
        createItemAs<OutlookExpressAccounts>(OutlookExpressAccountsType, nullptr, false));
    ASSERT_TRUE(read);
    // Reading the record back restores the size, the chunk's file name and the name. The read item
    // is not selected.
    read->setMetaData(data, name);
    EXPECT_EQ(read->exportSize, 0x0102030405060708);
    ASSERT_TRUE(read->chunk);
    EXPECT_EQ(read->chunk->location.fileName, u"B.c");
    EXPECT_EQ(read->GetSubitemName(), u"Accounts");
    EXPECT_EQ(read->MakeFullPath(), u"OutlookExpressAccountsPath");
    EXPECT_FALSE(read->isSelected());
    // Cutting the record to 0 bytes, 5 bytes, or one byte short makes setMetaData throw.
    for (size_t cut : {size_t{0}, size_t{5}, data.size() - 1}) {
        std::unique_ptr<OutlookExpressAccounts> cutRead(
            createItemAs<OutlookExpressAccounts>(OutlookExpressAccountsType, nullptr, false));
        EXPECT_THROW(cutRead->setMetaData(data.substr(0, cut), name), std::runtime_error) << cut;
    }
    EXPECT_THROW(accounts.serialize(static_cast<Serializer*>(nullptr)), std::runtime_error);
}

TEST_F(OlderAccounts, UpdateComparesTheExportSize) {
    const std::shared_ptr<TempFileInputSource> first = OutlookExpressAccounts::ExportIdentities();
    // Two exports in a row have the same size, so that size can serve as the stored value in the
    // rows below.
    const std::shared_ptr<TempFileInputSource> second = OutlookExpressAccounts::ExportIdentities();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getSize(), second->getSize());
    const int64_t size = static_cast<int64_t>(first->getSize());
    struct Row {
        const char* name;
        int64_t storedSize;
        bool withChain;
        bool changed;
    };
    const Row rows[] = {
        {"same size with a chain", size, true, false},
        {"same size, nothing stored", size, false, true},
        {"other size", size + 1, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutlookExpressAccounts accounts(nullptr);
        accounts.exportSize = row.storedSize;
        if (row.withChain) accounts.chunk = std::make_unique<FileChunk>();
        accounts.setSelected(true);
        // update reports a change unless the size matches and a chunk exists. In every row it
        // stores the current export size.
        EXPECT_EQ(accounts.update({}), row.changed);
        EXPECT_EQ(accounts.exportSize, size);
    }
    OutlookExpressAccounts unselected(nullptr);
    EXPECT_FALSE(unselected.update({}));
    // With the Identities key deleted, a selected item reports no change and the export returns
    // null.
    testsupport::expressmail::deleteKey("Identities");
    OutlookExpressAccounts withoutKey(nullptr);
    withoutKey.setSelected(true);
    EXPECT_FALSE(withoutKey.update({}));
    EXPECT_FALSE(OutlookExpressAccounts::ExportIdentities());
}

TEST_F(OlderAccounts, ExportThatCannotBePutBackChangesNothing) {
    std::shared_ptr<TempFileInputSource> source = OutlookExpressAccounts::ExportIdentities();
    ASSERT_TRUE(source);
    std::string good(source->getSize(), '\0');
    // The good export is captured before the identity "Later" is added, so restoring it later must
    // change the key.
    ASSERT_TRUE(source->read(reinterpret_cast<BYTE*>(good.data()), good.size(), 0));
    source.reset();
    sim.addIdentity("Later");
    const std::string before = identitiesKey();
    const std::string error =
        FormatString(CLangDictionary::Translate(u"ErrCantRestoreAccountsDataFor"), u"Identities").toUtf8();

    // A registry file that also writes a key outside Identities is rejected with
    // ERROR_INVALID_DATA, just like bytes that are not a registry file at all.
    const std::string other =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Identities]\r\n\"A\"=\"1\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"B\"=\"2\"\r\n";
    EXPECT_EQ(restoreExport(other), error + " " + std::to_string(ERROR_INVALID_DATA));
    EXPECT_EQ(restoreExport("no registry file"), error + " " + std::to_string(ERROR_INVALID_DATA));
    // An access-denied fault in replaceKeyTree is reported with that code, and the key stays
    // exactly as it was before.
    platform::faults::arm("replaceKeyTree", platform::faults::Rule::always(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)));
    EXPECT_EQ(restoreExport(good), error + " " + std::to_string(ERROR_ACCESS_DENIED));
    platform::faults::disarm("replaceKeyTree");
    EXPECT_EQ(identitiesKey(), before);
    // The rejected file's foreign key was never written.
    EXPECT_EQ(testsupport::expressmail::readString("Software\\Other", "B"), std::nullopt);

    EXPECT_EQ(restoreExport(good), "ok");
    EXPECT_NE(identitiesKey(), before);
    // After a successful restore, no export files are left in the temporary folder.
    EXPECT_EQ(exportFiles(), std::vector<std::string>());
}

TEST_F(OlderAccounts, RestoreBringsBackTheKeyAndLeavesTheMail) {
    // The backup holds an Accounts subitem and one mail folder.
    files = {{u"Accounts", u""}, {u"Main/Inbox", u"Inbox.dbx"}};
    writeFile("Inbox.dbx", "inbox", 1'600'000'000);
    sim.addFolder(alice, "Inbox");
    sim.addMessage(alice, "Inbox", "Subject: kept\r\n\r\nbody");
    ASSERT_EQ(backupMail(), "ok");
    const std::string stored = identitiesKey();
    const testsupport::MailSnapshot mail = sim.snapshot();

    const std::string later = sim.addIdentity("Later");
    sim.addFolder(later, "Inbox");
    sim.addMessage(later, "Inbox", "Subject: later\r\n\r\nbody");
    const auto filesBelow = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> laterFiles = filesBelow(sim.storeRoot(later));
    // After the backup, a new identity with its own mail is added and Alice's Username is changed.
    // The restore must undo both in the key.
    testsupport::expressmail::setString("Identities\\" + alice, "Username", "Renamed");

    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(identitiesKey(), stored);
    // The restore leaves the mail as it was, and Later's store files keep the same names.
    EXPECT_EQ(testsupport::diff(mail, sim.snapshot()), "");
    EXPECT_EQ(filesBelow(sim.storeRoot(later)), laterFiles);
    EXPECT_EQ(exportFiles(), std::vector<std::string>());
}

TEST_F(OlderAccounts, DeleteRemovesTheChunksOfEverySubitem) {
    files = {{u"Accounts", u""}, {u"Main/Inbox", u"Inbox.dbx"}};
    writeFile("Inbox.dbx", "inbox", 1'600'000'000);
    ASSERT_EQ(backupMail(), "ok");
    // One chunk file for each subitem. Deleting the "///E/" item removes both.
    ASSERT_EQ(chunkFiles().size(), 2u);
    DeleteOperation operation(device, u"alice", {u"///E/"});
    ASSERT_EQ(optest::outcome(operation), "ok");
    EXPECT_EQ(chunkFiles(), std::vector<std::string>());
}

}  // namespace
