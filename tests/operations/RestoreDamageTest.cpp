// A chunk whose key check fails is told apart from a wrong password: once
// the storage took the password (another chunk opens with it, or its
// password record takes it), the refusal is damage to that one file, and the
// others, empty files included, restore. A wrong password still withholds
// everything of its item.
#include <algorithm>
#include <map>
#include <set>
#include <string>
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

    // The chunk file of each non-empty file; without compression chunks and
    // files come in the same order by size.
    std::map<std::string, fs::path> chunksByName(const std::string& run, const Files& files) const {
        std::vector<std::string> bySize;
        for (const auto& [name, bytes] : files)
            if (!bytes.empty()) bySize.push_back(name);
        std::sort(bySize.begin(), bySize.end(),
                  [&](const std::string& a, const std::string& b) { return files.at(a).size() < files.at(b).size(); });
        const std::vector<fs::path> chunks = chunkFiles(run);
        std::map<std::string, fs::path> named;
        if (chunks.size() != bySize.size()) return named;
        for (size_t i = 0; i < chunks.size(); ++i) named[bySize[i]] = chunks[i];
        return named;
    }

    // Flips one bit of the byte at `at` of the envelope: 8 bytes of salt,
    // then the enciphered key check.
    static void damageByte(const fs::path& chunk, std::streamoff at = kKeyCheckAt) {
        std::fstream stream(chunk, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekg(at);
        char byte = 0;
        stream.read(&byte, 1);
        byte = static_cast<char>(byte ^ 0x01);
        stream.seekp(at);
        stream.write(&byte, 1);
    }
    static constexpr std::streamoff kKeyCheckAt = 8;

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
        if (configureRestore) configureRestore(operation);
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
            const std::map<std::string, fs::path> chunks = chunksByName(run, row.files);
            ASSERT_EQ(chunks.count(row.damaged), 1u);
            damageByte(chunks.at(row.damaged));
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

// However many chunks are damaged at the start of their envelope, all of
// them included, the storage's password record still takes the right
// password: each such chunk fails its own file as damaged, and the intact and
// the empty files restore. A wrong password is still told as one.
TEST_F(RestoreDamageTest, ChunksDamagedByTheManyAreDamageWhileTheRecordTakesThePassword) {
    Files files = {{"empty", ""}, {"sub/empty", ""}};
    std::vector<std::string> stored;
    for (int i = 1; i <= 14; ++i) {
        stored.push_back((i < 10 ? "f0" : "f") + std::to_string(i));
        files[stored.back()] = std::string(static_cast<size_t>(600 * i), static_cast<char>('a' + i));
    }
    struct Row {
        const char* name;
        // By stored file, smallest first: 'x' for a damaged chunk. The
        // smallest are damaged, as are the first and the last read.
        const char* pattern;
        // The byte of the envelope damaged: salt 0-7, key check 8-23.
        std::streamoff at;
        const char16_t* password;
        unsigned workers;
        // Under "MsgRestoreFailed" (damage) or "MsgRestoreWrongPassword".
        bool damage;
    };
    const Row rows[] = {
        {"12 of 14 key checks damaged", "xxxxxx..xxxxxx", 9, u"pw", 1, true},
        {"12 of 14 key checks damaged, read in parallel", "xxxxxx..xxxxxx", 9, u"pw", 4, true},
        {"every key check damaged at its last byte", "xxxxxxxxxxxxxx", 23, u"pw", 1, true},
        {"every salt damaged, read in parallel", "xxxxxxxxxxxxxx", 0, u"pw", 4, true},
        {"12 of 14 key checks damaged, wrong password", "xxxxxx..xxxxxx", 9, u"wrong", 4, false},
        {"intact, wrong password", "..............", 9, u"wrong", 1, false},
    };
    settings::set<CString>(settings::keys::Password, u"pw", u"alice");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string run = row.name;
        useDisk(run + "/disk");
        for (const auto& [name, bytes] : files) put(run + "/src/" + name, bytes);
        ULONGLONG created = 0;
        ASSERT_EQ(backup(run + "/src", u"AES", false, &created), "ok");
        StorageInfoOperation::DropCached();
        const std::map<std::string, fs::path> chunks = chunksByName(run, files);
        ASSERT_EQ(chunks.size(), stored.size());
        std::set<std::string> damaged;
        for (size_t i = 0; i < stored.size(); ++i)
            if (row.pattern[i] == 'x') damaged.insert(stored[i]);
        for (const std::string& name : damaged) damageByte(chunks.at(name), row.at);

        configureRestore = [&row](RestoreOperation& operation) { operation.restoreWorkers = row.workers; };
        ReportLines report;
        const std::string outcome = restore(run, row.password, created);
        const std::string item = tree.at(run + "/src").toUtf8();
        // Damage names the damaged files alone; a wrong password every file.
        std::vector<std::string> logged;
        for (const auto& [name, bytes] : files)
            if (!row.damage || damaged.count(name) != 0)
                logged.push_back(item + "/" + name + ": " +
                                 text(row.damage ? u"ErrStoredDataDamaged" : u"ErrWrongPassword"));
        std::sort(report.lines.begin(), report.lines.end());
        EXPECT_EQ(report.lines, logged);
        const std::string heading = text(row.damage ? u"MsgRestoreFailed" : u"MsgRestoreWrongPassword");
        EXPECT_EQ(outcome.rfind(heading, 0), 0u) << outcome;
        EXPECT_TRUE(outcome.ends_with("(" + std::to_string(logged.size()) + " items total)")) << outcome;
        Files restored;
        if (row.damage) {
            restored = files;
            for (const std::string& name : damaged) restored.erase(name);
        }
        const fs::path out = tree / (run + "/out");
        EXPECT_EQ(names(filesBelow(out)), names(restored));
        EXPECT_TRUE(filesBelow(out) == restored);
        EXPECT_EQ(hasFolder(out, "sub"), row.damage);
    }
}

}  // namespace
