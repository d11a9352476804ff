// A chunk whose key check fails is told apart from a wrong password: once
// the storage took the password (another chunk opens with it, or its
// password record takes it), the refusal is damage to that one file, and the
// others, empty files included, restore. A wrong password still withholds
// everything of its item.
#include <algorithm>
#include <vector>

#include "DiskBackupFixture.h"
#include "backup/FileStorageIndex.h"
#include "operations/StorageInfoOperation.h"
#include "xml/LangDictionary.h"

namespace {

using namespace optest;

class RestoreDamageTest : public DiskBackupFixture {
protected:
    // The stored chunk files of the run's storage, smallest first.
    std::vector<fs::path> chunkFiles(const std::string& run) const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(tree / (run + "/disk")))
            if (entry.is_regular_file() && entry.path().extension() == ".c" && entry.file_size() > 0)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
        return files;
    }

    // Flips the first byte of the enciphered key check, after the 8 bytes of salt.
    static void damageKeyCheck(const fs::path& chunk) {
        std::fstream stream(chunk, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekg(8);
        char byte = 0;
        stream.read(&byte, 1);
        byte = static_cast<char>(byte ^ 0x01);
        stream.seekp(8);
        stream.write(&byte, 1);
    }

    void erasePasswordRecords() const {
        for (const std::shared_ptr<Device>& on : {std::shared_ptr<Device>(disk), services.localCache}) {
            Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(on, u"alice"), 1);
            const Index::FileStorageIndex::iterator record = index.find(settings::kPasswordRecordName);
            ASSERT_FALSE(record.isEnd());
            index.erase(record);
        }
    }

    // Restores the run's source into its "out" folder.
    std::string restore(const std::string& run, const CString& password, ULONGLONG when) {
        fs::create_directories(tree / (run + "/out"));
        RestoreOperation operation(disk, u"alice", tree.at(run + "/src"), password, tree.at(run + "/out"), true,
                                   static_cast<LONGLONG>(when));
        operation.ignoreReleaseDelayMs = 0;
        operation.report = std::make_shared<BackupReport>();
        return outcome(operation);
    }

    static std::vector<std::string> names(const Files& files) {
        std::vector<std::string> result;
        for (const auto& [name, bytes] : files) result.push_back(name);
        return result;
    }

    static std::string text(const char16_t* key) { return CLangDictionary::Translate(key).toUtf8(); }
};

TEST_F(RestoreDamageTest, ADamagedKeyCheckFailsItsFileAloneWhileAWrongPasswordWithholdsTheItem) {
    const Files several = {{"a.txt", std::string(1000, 'a')},
                           {"b.txt", std::string(3000, 'b')},
                           {"c.txt", std::string(5000, 'c')},
                           {"empty", ""},
                           {"sub/empty", ""}};
    const Files single = {{"only.txt", std::string(2000, 'o')}, {"empty", ""}, {"sub/empty", ""}};
    struct Row {
        const char* name;
        const Files& files;
        // The file whose chunk is damaged, none when empty.
        std::string damaged;
        const char16_t* password;
        bool withoutRecord;
        // Under "MsgRestoreFailed" (damage) or "MsgRestoreWrongPassword".
        bool damage;
    };
    const Row rows[] = {
        {"wrong password", several, "", u"wrong", false, false},
        // The files are read c, b, a. Without the record another chunk proves the password.
        {"damaged before the others are read", several, "c.txt", u"pw", true, true},
        {"damaged after the others were read", several, "a.txt", u"pw", true, true},
        {"the only chunk damaged, the record takes the password", single, "only.txt", u"pw", false, true},
        {"the only chunk damaged, no record", single, "only.txt", u"pw", true, false},
        {"wrong password, no record", several, "", u"wrong", true, false},
    };
    settings::set<CString>(settings::keys::Password, u"pw", u"alice");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string run = row.name;
        useDisk(run + "/disk");
        for (const auto& [name, bytes] : row.files) put(run + "/src/" + name, bytes);
        ULONGLONG created = 0;
        ASSERT_EQ(backup(run + "/src", u"AES", false, &created), "ok");
        StorageInfoOperation::DropCached();
        if (row.withoutRecord) erasePasswordRecords();
        if (!row.damaged.empty()) {
            // Chunks and non-empty files in the same order: by size.
            Files sized = row.files;
            std::erase_if(sized, [](const auto& file) { return file.second.empty(); });
            std::vector<std::string> bySize;
            for (const auto& [name, bytes] : sized) bySize.push_back(name);
            std::sort(bySize.begin(), bySize.end(),
                      [&](const std::string& a, const std::string& b) { return sized[a].size() < sized[b].size(); });
            const std::vector<fs::path> chunks = chunkFiles(run);
            ASSERT_EQ(chunks.size(), bySize.size());
            damageKeyCheck(chunks[std::find(bySize.begin(), bySize.end(), row.damaged) - bySize.begin()]);
        }

        ReportLines report;
        const std::string outcome = restore(run, row.password, created);
        const std::string item = tree.at(run + "/src").toUtf8();
        // Damage names its one file; a wrong password fails every file of the item.
        std::vector<std::string> logged;
        for (const auto& [name, bytes] : row.files)
            if (!row.damage || name == row.damaged)
                logged.push_back(item + "/" + name + ": " +
                                 text(row.damage ? u"ErrStoredDataDamaged" : u"ErrWrongPassword"));
        std::sort(report.lines.begin(), report.lines.end());
        EXPECT_EQ(report.lines, logged);
        if (row.damage)
            EXPECT_EQ(outcome, text(u"MsgRestoreFailed") + item + "/" + row.damaged);
        else
            EXPECT_EQ(outcome.rfind(text(u"MsgRestoreWrongPassword"), 0), 0u) << outcome;
        Files restored;
        if (row.damage) {
            restored = row.files;
            restored.erase(row.damaged);
        }
        const Files out = filesBelow(tree / (run + "/out"));
        EXPECT_EQ(names(out), names(restored));
        EXPECT_TRUE(out == restored);
    }
}

}  // namespace
