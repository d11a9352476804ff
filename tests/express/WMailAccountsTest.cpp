// The Windows Mail accounts item ("wmac"): which files are account files,
// when a run stores them, what its records hold, and how a restore brings
// them back only into the Windows Mail folder, driven through the real
// backup, restore and delete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "backup/OSerializer.h"
#include "express/AccountLocations.h"
#include "express/WMailAccountsBackupItem.h"
#include "filesystem/FileSystemItems.h"
#include "operations/DeleteOperation.h"
#include "settings/SettingsEnums.h"
#include "shared/Paths.h"
#include "support/AccountsRunFixture.h"
#include "support/ScopedOsProfile.h"

namespace {

namespace fs = std::filesystem;
using OutlookX::OEFolderPath;
using OutlookX::WMailAccountsBackupItem;
using iterator = Index::FileStorageIndex::iterator;

// The path for one identity's accounts: a path built with true, with the identity appended.
// PathsReadBackFromTheRecord shows that the same path with no identity reads back as no paths at
// all.
OEFolderPath accountsOf(const CString& identity) {
    OEFolderPath path(true);
    path.Append(identity);
    return path;
}

// The text forms, as paths compare only by order.
std::vector<CString> texts(const std::set<OEFolderPath>& paths) {
    // The result follows the set's order, so each expected vector must list its paths in that same
    // order.
    std::vector<CString> result;
    for (const OEFolderPath& path : paths) result.push_back(path.ToString());
    return result;
}

// The whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The accounts item's record below the "///E/" record; past the end when
// there is none.
iterator accountsRecord(Index::FileStorageIndex& index) {
    // When there is no "///E/" record, its end iterator is returned as it stands. Otherwise only
    // the direct children are searched, and the first child with the accounts sign is used.
    const iterator mail = index.find(u"///E/");
    if (mail.isEnd()) return mail;
    for (iterator child = index.begin(mail); !child.isEnd(); ++child)
        if (child.getSign() == WindowsMailAccountsType) return child;
    return Index::FileStorageIndex::end();
}

// The versioned file records below the record by name, with their number of
// versions.
using StoredFiles = std::multimap<std::string, size_t>;
// Records under the item with any other sign are skipped. Versions are counted as the direct
// children of each file record. A multimap keeps a name that is recorded twice, so doubled records
// show in comparisons.
StoredFiles versionedFiles(Index::FileStorageIndex& index, const iterator& record) {
    StoredFiles files;
    if (record.isEnd()) return files;
    for (iterator child = index.begin(record); !child.isEnd(); ++child) {
        if (child.getSign() != VersionedFileItemType) continue;
        size_t versions = 0;
        for (iterator version = index.begin(child); !version.isEnd(); ++version) ++versions;
        files.emplace(child.getName().toUtf8(), versions);
    }
    return files;
}

// Checks the item's record format on its own, without any storage or run.
class WMailAccountsRecord : public ::testing::Test {
protected:
    // Registration lets createItemAs build the item from its type sign alone.
    static void SetUpTestSuite() { registerExpressRecords(); }

    // Builds the item by type with no storage and loads it from the given bytes. It returns null
    // when the type cannot be created, which callers assert.
    static std::unique_ptr<WMailAccountsBackupItem> readRecord(const std::string& data) {
        std::unique_ptr<WMailAccountsBackupItem> item(
            createItemAs<WMailAccountsBackupItem>(WindowsMailAccountsType, nullptr, false));
        if (item) item->setMetaData(data, CString());
        return item;
    }

    // The exact bytes OSerializer writes for one string, which is the expected form of a record
    // that holds a single path.
    static std::string record(const CString& text) {
        std::string bytes;
        OSerializer out(bytes);
        CString written = text;
        out.ioString(written);
        return bytes;
    }
};

// Under the fixture's vista profile, the generic factory must return the Windows Mail item with
// its own type sign.
TEST_F(WMailAccountsRecord, VistaMakesTheWindowsMailItem) {
    testsupport::ScopedOsProfile vista({6, 0, 6000, true});
    std::unique_ptr<OutlookX::AccountsBackupItem> item = OutlookX::CreateAccountsItem(nullptr);
    ASSERT_TRUE(dynamic_cast<WMailAccountsBackupItem*>(item.get()));
    EXPECT_EQ(item->getType(), WindowsMailAccountsType);
}

// Of the two paths given, only Main remains. Serializing writes an empty name and exactly the
// one-string record. Reading that back and writing it again must give identical bytes.
TEST_F(WMailAccountsRecord, PathsReadBackFromTheRecord) {
    WMailAccountsBackupItem item(nullptr);
    EXPECT_TRUE(item.getPaths().empty());
    item.setPaths({accountsOf(u"Work"), accountsOf(u"Main")});
    EXPECT_EQ(texts(item.getPaths()), std::vector<CString>{accountsOf(u"Main").ToString()});

    std::string data;
    CString name;
    item.serialize(data, name);
    EXPECT_EQ(name, CString());
    EXPECT_EQ(data, record(accountsOf(u"Main").ToString()));
    std::unique_ptr<WMailAccountsBackupItem> read = readRecord(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(read->getPaths()), std::vector<CString>{accountsOf(u"Main").ToString()});
    std::string again;
    read->serialize(again, name);
    EXPECT_EQ(again, data);

    // A path without an identity stands for nothing.
    EXPECT_TRUE(readRecord(record(OEFolderPath(true).ToString()))->getPaths().empty());
}

// Four inputs are tried: empty, the first 3 bytes, the first 7 bytes, and the whole record with
// its first four bytes replaced. Each must throw "not enough data".
TEST_F(WMailAccountsRecord, CutRecordsAreRefused) {
    const std::string whole = record(accountsOf(u"Main").ToString());
    std::string pastEnd = whole;
    pastEnd.replace(0, 4, "\xF0\xFF\xFF\xFF");
    for (const std::string& data : {std::string(), whole.substr(0, 3), whole.substr(0, 7), pastEnd}) {
        std::unique_ptr<WMailAccountsBackupItem> item(
            createItemAs<WMailAccountsBackupItem>(WindowsMailAccountsType, nullptr, false));
        ASSERT_TRUE(item);
        item->setPaths({accountsOf(u"Work")});
        try {
            item->setMetaData(data, CString());
            ADD_FAILURE() << "read " << data.size() << " bytes";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "serialization error: not enough data") << data.size();
        }
        // A refused record must leave the paths set before it, Work, untouched.
        EXPECT_EQ(texts(item->getPaths()), std::vector<CString>{accountsOf(u"Work").ToString()}) << data.size();
    }
}

// Drives real backup, restore and delete runs for the user alice over a Windows Mail folder in the
// test tree.
class WMailAccountsTest : public expresstest::AccountsRunFixture {
protected:
    void SetUp() override {
        AccountsRunFixture::SetUp();
        registerFileSystemItems();
        // The run selects only Main's accounts.
        selection = {accountsOf(u"Main")};
        // More than one version is kept.
        settings::set<int>(settings::keys::ConfigIncrementalMode, 2, settings::kCommonProfile);
        // Incremental version control with up to 4 stored versions lets a changed file gain a
        // second version instead of replacing the first.
        settings::set<settings::e_version_control_type>(
            settings::keys::VersionControlType, settings::VERSION_CONTROL_INCREMENTAL, settings::kCurrentUserProfile);
        settings::set<int>(settings::keys::MaxStoredVersions, 4, settings::kCurrentUserProfile);
        mailFolder = fs::path(OutlookX::GetWindowsMailFolder().toUtf8());
    }

    // Creates missing parent folders, then replaces any earlier content with the given bytes.
    void writeAccount(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((mailFolder / relative).parent_path());
        std::ofstream(mailFolder / relative, std::ios::binary) << bytes;
    }
    // The full path, which is also the name an account file's record is stored under.
    std::string account(const std::string& relative) const { return (mailFolder / relative).string(); }

    // Returns the last entry met in alice's index folder whose name starts with "index_". It is
    // empty if there is none.
    CString indexFile() const {
        CString newest;
        for (const auto& entry : fs::directory_iterator(device->getPath({IndexFolder, u"alice"}, {}).toUtf8()))
            if (entry.path().filename().string().starts_with("index_"))
                newest = CString::fromUtf8(entry.path().string());
        return newest;
    }

    // The stored account files by name with their number of versions.
    StoredFiles storedFiles() {
        // Each call rereads the index from disk, so it sees what the latest run wrote.
        Index::FileStorageIndex index(indexFile(), 0);
        return versionedFiles(index, accountsRecord(index));
    }

    // What the item read from the storage answers for the files as they are.
    bool changedSinceStored() {
        // The item is rebuilt from the stored record, as a run would rebuild it. Its update
        // answers true once a file differs from what was stored, as the later tests show after a
        // write. A missing item fails the test and counts as unchanged.
        BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(indexFile(), 0));
        const iterator record = accountsRecord(*view.getIndex());
        std::unique_ptr<WMailAccountsBackupItem> item(record.createItemAs<WMailAccountsBackupItem>(&view));
        EXPECT_TRUE(item);
        return item && item->update(record);
    }

    // Held for the whole test, so the mail folder and the accounts item are always resolved under
    // the same profile.
    testsupport::ScopedOsProfile vista{{6, 0, 6000, true}};
    fs::path mailFolder;
};

TEST_F(WMailAccountsTest, AccountFilesAreFoundByTheirExtension) {
    // The list is cleared even when there is no mail folder to search.
    std::vector<CString> files{u"left over"};
    OutlookX::ListAccountFiles(files);
    EXPECT_TRUE(files.empty()) << "no folder";

    struct Case {
        std::string name;
        bool counts;
    };
    // The extension must be exactly ".oeaccount", in any letter case, and it is found in
    // subfolders at any depth. A name that is only the extension counts, while a bare "oeaccount"
    // without the dot, a further suffix, or "oeaccounts" does not.
    const Case cases[] = {{"X.OEACCOUNT", true},    {"oeaccount", false},       {"a.oeaccount.bak", false},
                          {"notes.txt", false},     {"sub/b.oeAccount", true},  {"sub/deeper/c.oeaccount", true},
                          {"sub/.oeaccount", true}, {"sub/d.oeaccounts", false}};
    std::vector<CString> expected;
    for (const Case& c : cases) {
        writeAccount(c.name, "x");
        if (c.counts) expected.push_back(CString::fromUtf8(account(c.name)));
    }
    // Links are not followed, to a file or to a folder.
    tree.write("outside/e.oeaccount", "x");
    fs::create_symlink(tree / "outside/e.oeaccount", mailFolder / "l.oeaccount");
    fs::create_directory_symlink(tree / "outside", mailFolder / "linked");

    OutlookX::ListAccountFiles(files);
    // Both sides are sorted because the listing order is not part of the check.
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST_F(WMailAccountsTest, EachWriteOfTheIndexHoldsOneRecordPerAccountFile) {
    // Runs once with no account files and once with two, so both an empty and a filled record are
    // written.
    const std::vector<std::vector<std::string>> cases = {{}, {"a.oeaccount", "sub/b.oeaccount"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].size());
        StoredFiles expected;
        for (const std::string& name : cases[i]) {
            writeAccount(name, name);
            // A record that has only been written through writeIndex holds the file but none of
            // its versions, hence 0.
            expected.emplace(account(name), 0);
        }
        // The view writes a copy first, as a run does, then its own index
        // twice.
        const std::string own = "own" + std::to_string(i) + ".dat", copy = "copy" + std::to_string(i) + ".dat";
        BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(tree.at(own), 1));
        auto item = std::make_unique<WMailAccountsBackupItem>(&view);
        Index::FileStorageIndex& index = *view.getIndex();
        const iterator record = index.insert(index.root(), item.get());
        // update reports a change only when there are account files to store.
        EXPECT_EQ(item->update(record), !expected.empty());
        view.addItem(record, std::move(item));
        fs::copy_file(tree / own, tree / copy);
        {
            Index::FileStorageIndex target(tree.at(copy), 1);
            view.writeIndex(target);
            EXPECT_EQ(versionedFiles(target, target.getIterator(record)), expected) << "copy";
        }
        view.writeIndex(index);
        // A second write into the same index must not add the file records again. The multimap
        // would show any duplicates.
        view.writeIndex(index);
        EXPECT_EQ(versionedFiles(index, index.getIterator(record)), expected) << "own";

        ASSERT_EQ(backupMail(), "ok");
        // The run then stores one chunk per account file, and none when there are no files.
        EXPECT_EQ(chunkFiles().size(), expected.size());
    }
}

// Each run adds a chunk only for new or changed content. After two files, an unchanged run and one
// edit, there are 2, 2 and then 3 chunks.
TEST_F(WMailAccountsTest, RunsStoreNewAndChangedFilesAndRestoreThemAsStored) {
    writeAccount("a.oeaccount", "alpha");
    writeAccount("sub/b.oeaccount", "beta");
    ASSERT_EQ(backupMail(), "ok");
    EXPECT_EQ(storedFiles(), (StoredFiles{{account("a.oeaccount"), 1}, {account("sub/b.oeaccount"), 1}}));
    EXPECT_EQ(chunkFiles().size(), 2u);

    EXPECT_FALSE(changedSinceStored());
    ASSERT_EQ(backupMail(), "ok");
    EXPECT_EQ(chunkFiles().size(), 2u);

    writeAccount("a.oeaccount", "alpha, changed");
    EXPECT_TRUE(changedSinceStored());
    ASSERT_EQ(backupMail(), "ok");
    EXPECT_EQ(storedFiles(), (StoredFiles{{account("a.oeaccount"), 2}, {account("sub/b.oeaccount"), 1}}));
    EXPECT_EQ(chunkFiles().size(), 3u);

    // One changed since, one deleted: both as last stored, the changed one
    // after the question.
    writeAccount("a.oeaccount", "junk");
    fs::remove(account("sub/b.oeaccount"));
    // One answer is supplied, and exactly one question is asked: for the file changed since it was
    // stored. The deleted file is written back without asking.
    ASSERT_EQ(restoreMail({MSG_RESULT_FIRST}), "ok");
    EXPECT_EQ(questions, 1u);
    EXPECT_EQ(readFile(account("a.oeaccount")), "alpha, changed");
    EXPECT_EQ(readFile(account("sub/b.oeaccount")), "beta");

    // Again: nothing is written.
    const auto inodes = [&] {
        // Equal inode numbers before and after the second restore show that neither file was
        // replaced.
        struct stat a {
        }, b{};
        stat(account("a.oeaccount").c_str(), &a);
        stat(account("sub/b.oeaccount").c_str(), &b);
        return std::make_pair(a.st_ino, b.st_ino);
    };
    const auto before = inodes();
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(questions, 0u);
    EXPECT_EQ(inodes(), before);

    // Deleting the mail item takes every version's chunk.
    DeleteOperation removal(device, u"alice", {u"///E/"});
    // Removing the whole "///E/" item must delete the chunks of both versions of a and of b.
    EXPECT_EQ(optest::outcome(removal), "ok");
    EXPECT_TRUE(chunkFiles().empty());
}

TEST_F(WMailAccountsTest, AFileGoneWhileTheRunStoresIsStoredByTheNextRun) {
    writeAccount("a.oeaccount", "alpha");
    ASSERT_EQ(backupMail(), "ok");
    writeAccount("b.oeaccount", "beta");
    // The hook removes b while the run is under way. The run's result is not checked, and only a
    // is found stored afterwards.
    afterBackup = [&] { fs::remove(account("b.oeaccount")); };
    backupMail();
    afterBackup = nullptr;
    EXPECT_EQ(storedFiles(), (StoredFiles{{account("a.oeaccount"), 1}}));

    writeAccount("b.oeaccount", "beta");
    ASSERT_EQ(backupMail(), "ok");
    EXPECT_EQ(storedFiles(), (StoredFiles{{account("a.oeaccount"), 1}, {account("b.oeaccount"), 1}}));
    fs::remove(account("b.oeaccount"));
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(readFile(account("b.oeaccount")), "beta");
}

TEST_F(WMailAccountsTest, RecordsNamingOtherPlacesAreNotRestored) {
    writeAccount("a.oeaccount", "alpha");
    ASSERT_EQ(backupMail(), "ok");
    const CString folder = OutlookX::GetWindowsMailFolder();
    // Four names outside the Windows Mail folder: a file elsewhere in the test tree, a path that
    // climbs out with "..", a sibling folder whose name merely starts like the mail folder's, and
    // a Windows drive path.
    const std::vector<CString> hostile = {tree.at("home/evil.oeaccount"), folder + u"/../evil.oeaccount",
                                          folder + u"2/evil.oeaccount", u"C:\\Users\\x\\a.oeaccount"};
    const CString otherKind = folder + u"/other.oeaccount";
    {
        // Each crafted record holds the stored version of the real file.
        BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(indexFile(), 1));
        Index::FileStorageIndex& index = *view.getIndex();
        const iterator accounts = accountsRecord(index);
        // The first record under the accounts item is the stored file a, as the next assertion
        // requires.
        const iterator stored = index.begin(accounts);
        ASSERT_EQ(stored.getSign(), VersionedFileItemType);
        std::unique_ptr<BackupItem> version(index.begin(stored).createItemAs<BackupItem>(&view));
        ASSERT_TRUE(version);
        for (const CString& name : hostile) {
            backup::FileVBackupItem crafted(name, &view);
            // Each crafted file record is inserted under the accounts item, and the real version
            // is inserted beneath it.
            index.insert(index.insert(accounts, &crafted), version.get());
        }
        // The same version is also placed directly under the accounts item, renamed to a path
        // inside the mail folder. It is a record of another kind than a versioned file.
        version->path = otherKind;
        index.insert(accounts, version.get());
    }
    fs::remove(account("a.oeaccount"));

    // Collects the report lines that the restore writes.
    optest::ReportLines report;
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(readFile(account("a.oeaccount")), "alpha");
    // Each crafted file record yields exactly one report line. The record of the other kind yields
    // none and is not written either.
    ASSERT_EQ(report.lines.size(), hostile.size());
    std::vector<std::string> named;
    // Each line names its record before ": ".
    for (const std::string& line : report.lines) named.push_back(line.substr(0, line.find(": ")));
    std::sort(named.begin(), named.end());
    std::vector<std::string> expected;
    for (const CString& name : hostile) expected.push_back(name.toUtf8());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
    // The names are converted to system form before checking, so that no crafted file exists under
    // any form of its name.
    for (const CString& name : hostile) EXPECT_FALSE(fs::exists(Util::ToSystemPath(name).toUtf8())) << name.toUtf8();
    EXPECT_FALSE(fs::exists(otherKind.toUtf8()));
}

}  // namespace
