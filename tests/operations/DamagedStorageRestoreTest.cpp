// Restores from a real storage whose index was damaged or crafted, one
// mutation at a time: the item the damage touches fails, named in the run's
// errors, and every other file comes back byte for byte. Nothing crashes,
// and one bad record never costs the whole run.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DiskBackupFixture.h"
#include "backup/FileStorageIndex.h"
#include "filesystem/FileBackupItem.h"
#include "operations/GetStoredItemsListOperation.h"
#include "operations/ScanBackupSizeOperation.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StoredItemEntry.h"
#include "operations/WindowRuns.h"
#include "platform/time/FileTime.h"
#include "settings/SettingsKeys.h"
#include "xml/LangDictionary.h"

namespace {

using namespace optest;
using Index::FileStorageIndex;

constexpr DWORD kSignField = 0;
constexpr DWORD kFirstChildField = 8;
constexpr DWORD kNextField = 16;
constexpr DWORD kNameLengthField = 36;
constexpr DWORD kDataLengthField = 40;
constexpr DWORD kNameField = 44;

// Where the records of the backed-up folder "src" lie in its index.
struct Layout {
    // By the name below "src" ("" for "src" itself).
    std::map<std::string, DWORD> records;
    // The version records of the files.
    std::map<std::string, DWORD> versions;
    // The chunk file each file's version names.
    std::map<std::string, std::string> chunks;
    // The children of "sub" and of "src" in the order of their links.
    std::vector<std::string> sub;
    std::vector<std::string> top;
};

class DamagedStorageRestore : public DiskBackupFixture {
protected:
    fs::path indexFile() const { return StorageInfoOperation::getIndexFilePath(disk, u"alice").toUtf8(); }

    // The backed-up storage afresh from its pristine copy, then damaged;
    // gives the files the damage costs.
    std::set<std::string> damagedCopy(const std::function<std::set<std::string>(const Layout&)>& damage) {
        fs::remove_all(tree / "disk");
        fs::copy(tree / "pristine", tree / "disk", fs::copy_options::recursive);
        // Other folders in the storage's place: a device keeps the folders it
        // found, and the program makes one for each run.
        useDisk("disk");
        disk->open(nullptr);
        StorageInfoOperation::DropCached();
        return damage(layout());
    }

    Layout layout() {
        FileStorageIndex index(CString::fromUtf8(indexFile().string()), 0);
        Layout found;
        const std::string prefix = tree.at("src").toUtf8();
        const std::function<void(const FileStorageIndex::iterator&)> visit = [&](const FileStorageIndex::iterator& at) {
            const std::string name = at.getName().toUtf8().substr(prefix.size());
            const std::string relative = name.empty() ? name : name.substr(1);
            found.records[relative] = at.getOffset();
            if (at.getSign() == VersionedFileItemType) {
                const FileStorageIndex::iterator version = index.begin(at);
                found.versions[relative] = version.getOffset();
                std::unique_ptr<FileBackupItem> item(version.createItemAs<FileBackupItem>(nullptr));
                found.chunks[relative] = CString(item->firstChunk->location.fileName).toUtf8();
                return;
            }
            for (auto child = index.begin(at); !child.isEnd(); ++child) {
                const std::string below = child.getName().toUtf8().substr(prefix.size() + 1);
                if (relative == "sub") found.sub.push_back(below);
                if (relative.empty()) found.top.push_back(below);
                visit(child);
            }
        };
        visit(index.find(tree.at("src")));
        return found;
    }

    void patch(DWORD at, const std::string& bytes) const {
        std::fstream out(indexFile(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(at);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void patch32(DWORD at, DWORD value) const {
        patch(at, {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                   static_cast<char>(value >> 24)});
    }
    // Text as the index keeps it: UTF-16LE.
    static std::string utf16(const std::string& text) {
        std::string bytes;
        const CString wide = CString::fromUtf8(text);
        for (const char16_t unit : wide.str()) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }
    // Writes `to` over the one place `from` has in the index; same length.
    void replaceText(const std::string& from, const std::string& to) const {
        std::ifstream in(indexFile(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const size_t at = bytes.find(utf16(from));
        ASSERT_NE(at, std::string::npos) << from;
        ASSERT_EQ(bytes.find(utf16(from), at + 1), std::string::npos) << from;
        ASSERT_EQ(from.size(), to.size());
        patch(static_cast<DWORD>(at), utf16(to));
    }
    // Renames a record in place: the new name is as long as the old one.
    void rename(DWORD record, const std::string& name) const { patch(record + kNameField, utf16(name)); }
    // Zeroes the end of the meta data, where the index says that all its
    // records carry checks.
    void dropCheckedMark() const {
        FileStorageIndex index(CString::fromUtf8(indexFile().string()), 0);
        const DWORD meta = index.find(u"///BSI///").getOffset();
        std::ifstream in(indexFile(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const auto field = [&](DWORD at) {
            return static_cast<DWORD>(static_cast<BYTE>(bytes[at])) | static_cast<BYTE>(bytes[at + 1]) << 8 |
                   static_cast<BYTE>(bytes[at + 2]) << 16 | static_cast<DWORD>(static_cast<BYTE>(bytes[at + 3])) << 24;
        };
        const DWORD mark = meta + kNameField + field(meta + kNameLengthField) + field(meta + kDataLengthField) - 8;
        ASSERT_EQ(bytes.substr(mark, 4), "rchk");
        patch(mark, std::string(8, '\0'));
    }
};

TEST_F(DamagedStorageRestore, TheDamagedItemFailsByNameAndTheOthersRestoreExactly) {
    useDisk("disk");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "ab", "sub/e.txt", "sub/f.txt", "sub/g.txt",
                             "sub/h.txt"})
        put(std::string("src/") + name, std::string("content of ") + name);
    const Files stored = filesBelow(tree / "src");
    ASSERT_EQ(backup("src", u"AES", true), "ok");
    fs::copy(tree / "disk", tree / "pristine", fs::copy_options::recursive);

    struct Case {
        const char* mutation;
        // Damages the index; gives the stored files the damage cuts off.
        std::function<std::set<std::string>(const Layout&)> damage;
        const char* named;  // below the tree
    };
    const Case cases[] = {
        {"a sibling link that skips two siblings",
         [&](const Layout& l) {
             patch32(l.records.at(l.sub[0]) + kNextField, l.records.at(l.sub[3]));
             return std::set<std::string>{l.sub[1], l.sub[2], l.sub[3]};
         },
         "src/sub"},
        {"a child link to another file's version record",
         [&](const Layout& l) {
             patch32(l.records.at("a.txt") + kFirstChildField, l.versions.at("b.txt"));
             return std::set<std::string>{"a.txt"};
         },
         "src/a.txt"},
        {"a foreign type code",
         [&](const Layout& l) {
             patch(l.records.at("c.txt") + kSignField, "fimV");
             return std::set<std::string>{"c.txt"};
         },
         "src/c.txt"},
        {"a sibling link back to an ancestor folder",
         [&](const Layout& l) {
             patch32(l.records.at(l.sub.back()) + kNextField, l.records.at(""));
             return std::set<std::string>{};
         },
         "src/sub"},
        {"a name in another folder",
         [&](const Layout& l) {
             rename(l.records.at("d.txt"), tree.at("srb/d.txt").toUtf8());
             return std::set<std::string>{"d.txt"};
         },
         "srb/d.txt"},
        {"a name that leaves the folder",
         [&](const Layout& l) {
             rename(l.records.at("ab"), tree.at("src/..").toUtf8());
             return std::set<std::string>{"ab"};
         },
         "src/.."},
        {"a chunk name that leaves the files folder",
         [&](const Layout& l) {
             const std::string chunk = l.chunks.at("b.txt");
             replaceText(chunk, "../" + chunk.substr(3));
             return std::set<std::string>{"b.txt"};
         },
         "src/b.txt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mutation);
        const std::set<std::string> lost = damagedCopy(c.damage);
        const std::string out = "out" + std::to_string(++n);

        EXPECT_EQ(restore("src", out, platform::systemTimeTicks()),
                  CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() + tree.at(c.named).toUtf8() + " (" +
                      CLangDictionary::Translate(u"ErrIndexRecordDamaged").toUtf8() + ")");
        Files expected = stored;
        for (const std::string& file : lost) expected.erase(file);
        EXPECT_EQ(filesBelow(tree / out), expected);
    }
}

// A storage written now carries checks in its index: a link, a header or a
// name that changed is damage, named by the folder it lies in, and fails the
// run; the other files restore. Zeroing the index's mark as well turns none
// of the checks off: its records still carry them.
TEST_F(DamagedStorageRestore, ACheckedIndexNamesTheFolderOfAnyChangedRecord) {
    useDisk("disk");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/e.txt", "sub/f.txt", "sub/g.txt", "sub/h.txt"})
        put(std::string("src/") + name, std::string("content of ") + name);
    const Files stored = filesBelow(tree / "src");
    ASSERT_EQ(backup("src", u"AES", true), "ok");
    fs::copy(tree / "disk", tree / "pristine", fs::copy_options::recursive);
    const auto subFiles = [](const Layout& l) { return std::set<std::string>(l.sub.begin(), l.sub.end()); };

    struct Case {
        const char* mutation;
        // Damages the index; gives the stored files the damage cuts off.
        std::function<std::set<std::string>(const Layout&)> damage;
        std::vector<const char*> named;  // below the tree; none: the run is "ok"
        std::map<std::string, std::string> renamed = {};
    };
    const Case cases[] = {
        {"the folder's first-child link zeroed",
         [&](const Layout& l) {
             patch32(l.records.at("sub") + kFirstChildField, 0);
             return subFiles(l);
         },
         {"src/sub"}},
        {"a sibling link zeroed",
         [&](const Layout& l) {
             patch32(l.records.at(l.sub[1]) + kNextField, 0);
             return std::set<std::string>{l.sub[2], l.sub[3]};
         },
         {"src/sub"}},
        {"16 bytes of the folder's header zeroed",
         [&](const Layout& l) {
             patch(l.records.at("sub") + 8, std::string(16, '\0'));
             // The folder's item and its next-sibling link are lost.
             std::set<std::string> lost = subFiles(l);
             const auto at = std::find(l.top.begin(), l.top.end(), "sub");
             for (auto after = at + 1; after != l.top.end(); ++after) lost.insert(*after);
             return lost;
         },
         {"src/sub", "src"}},
        {"a name byte changed",
         [&](const Layout& l) {
             rename(l.records.at("a.txt"), tree.at("src/q.txt").toUtf8());
             return std::set<std::string>{"a.txt"};
         },
         {"src/q.txt"}},
        {"a NUL in a name of an index without checks",
         [&](const Layout& l) {
             dropCheckedMark();
             patch(l.records.at("b.txt") + kNameField,
                   utf16(tree.at("src/b").toUtf8()) + std::string(2, '\0') + utf16("txt"));
             return std::set<std::string>{"b.txt"};
         },
         {"src"}},
        {"a name byte changed and the mark zeroed",
         [&](const Layout& l) {
             dropCheckedMark();
             rename(l.records.at("a.txt"), tree.at("src/q.txt").toUtf8());
             return std::set<std::string>{"a.txt"};
         },
         {"src/q.txt"}},
        {"a sibling link and the mark zeroed",
         [&](const Layout& l) {
             dropCheckedMark();
             patch32(l.records.at(l.sub[1]) + kNextField, 0);
             return std::set<std::string>{l.sub[2], l.sub[3]};
         },
         {"src/sub"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mutation);
        const std::set<std::string> lost = damagedCopy(c.damage);
        const std::string out = "out" + std::to_string(++n);

        std::string failed;
        for (const char* named : c.named)
            failed += (failed.empty() ? "" : ",") + tree.at(named).toUtf8() + " (" +
                      CLangDictionary::Translate(u"ErrIndexRecordDamaged").toUtf8() + ")";
        EXPECT_EQ(restore("src", out, platform::systemTimeTicks()),
                  c.named.empty() ? "ok" : CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() + failed);
        Files expected = stored;
        for (const std::string& file : lost) expected.erase(file);
        for (const auto& [from, to] : c.renamed) {
            expected[to] = expected[from];
            expected.erase(from);
        }
        EXPECT_EQ(filesBelow(tree / out), expected);
    }
}

// A backup that meets damage in the checked index it adds to fails with the
// damage, and the index stays as it was: the records it cannot reach are not
// dropped as if their files were gone.
TEST_F(DamagedStorageRestore, ABackupOverADamagedIndexFailsAndKeepsIt) {
    for (const bool markZeroed : {false, true}) {
        SCOPED_TRACE(markZeroed ? "mark zeroed" : "mark kept");
        useDisk(markZeroed ? "zeroed" : "disk");
        for (const char* name : {"a.txt", "sub/e.txt", "sub/f.txt"})
            put(std::string("src/") + name, std::string("content of ") + name);
        ASSERT_EQ(backup("src", u"AES", true), "ok");
        patch32(layout().records.at("sub") + kFirstChildField, 0);
        if (markZeroed) dropCheckedMark();
        StorageInfoOperation::DropCached();
        std::ifstream before(indexFile(), std::ios::binary);
        const std::string damaged(std::istreambuf_iterator<char>(before), {});

        put("src/sub/e.txt", "changed");
        std::string result;
        try {
            result = backup("src", u"AES", true);
        } catch (const std::runtime_error& error) {
            // As the operation queue reports it.
            result = error.what();
        }
        EXPECT_EQ(result, CLangDictionary::Translate(u"ErrIndexDamaged").toUtf8());
        std::ifstream after(indexFile(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), damaged);
    }
}

// The storage-info, password, version-control and folder version records are
// the index's own: no restore needs them to find a file. One damaged byte in
// one costs no file: the restore page lists the items, the size scan counts
// them, the restore names the record, and a backup, which would write over
// it, fails and keeps the index as it was.
TEST_F(DamagedStorageRestore, ADamagedRecordOfTheIndexItselfCostsNoFile) {
    useDisk("disk");
    for (const char* name : {"a.txt", "b.txt", "sub/e.txt"})
        put(std::string("src/") + name, std::string("content of ") + name);
    const Files stored = filesBelow(tree / "src");
    ASSERT_EQ(backup("src", u"AES", true), "ok");
    fs::copy(tree / "disk", tree / "pristine", fs::copy_options::recursive);

    struct Record {
        DWORD offset;
        std::string name;  // as the run names it
    };
    const auto find = [&](const std::function<FileStorageIndex::iterator(FileStorageIndex&)>& which) {
        FileStorageIndex index(CString::fromUtf8(indexFile().string()), 0);
        const FileStorageIndex::iterator record = which(index);
        // A folder's version record by its path below the control's.
        const bool folder = record.getSign() == FolderVersionControlType;
        return Record{record.getOffset(), (folder ? "///SVC//|" : "") + record.getName().toUtf8()};
    };
    const auto meta = [](FileStorageIndex& index) { return index.find(u"///BSI///"); };
    const auto control = [&](FileStorageIndex& index) { return index.findFrom(meta(index), u"///SVC//"); };
    // The outermost folder's: every backup of the tree reads it.
    const auto folder = [&](FileStorageIndex& index) { return index.begin(control(index)); };
    const auto dataByte = [&](const Record& record) {
        return record.offset + kNameField + 2 * static_cast<DWORD>(record.name.size()) + 16;
    };
    constexpr DWORD kContentCheckField = 28;
    // As the operation queue reports a run that ends in an exception.
    const auto result = [](const std::function<std::string()>& run) {
        try {
            return run();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
    };

    struct Case {
        const char* mutation;
        std::function<FileStorageIndex::iterator(FileStorageIndex&)> record;
        bool checkWord;  // else a byte of the data
    };
    const auto password = [](FileStorageIndex& index) { return index.find(u"///PSWD///"); };
    const Case cases[] = {
        {"a byte of the storage-info record's data", meta, false},
        {"a byte of the password record's data", password, false},
        {"a byte of the version-control record's data", control, false},
        {"the check word of a folder's version record", folder, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mutation);
        const Record record = find(c.record);
        ASSERT_NE(record.offset, FileStorageIndex::kNoRecord);
        damagedCopy([&](const Layout&) {
            const DWORD at = c.checkWord ? record.offset + kContentCheckField : dataByte(record);
            std::ifstream in(indexFile(), std::ios::binary);
            in.seekg(at);
            const char byte = static_cast<char>(in.get());
            patch(at, std::string(1, static_cast<char>(byte ^ 0x10)));
            return std::set<std::string>{};
        });
        const std::string out = "out" + std::to_string(++n);

        // The restore page lists what can be restored.
        backup::GetStoredItemsListOperation list(disk, u"alice");
        EXPECT_EQ(result([&] { return outcome(list); }), "ok");
        const std::any listed = list.getResult();
        const auto* items = std::any_cast<std::vector<StoredItemEntry>>(&listed);
        ASSERT_TRUE(items && items->size() == 1);
        EXPECT_EQ(items->front().name, tree.at("src"));
        StorageInfoOperation::DropCached();
        // So does the size of what is stored.
        ScanBackupSizeOperation scan(disk, u"alice");
        scan.silent = 1;
        EXPECT_EQ(result([&] { return outcome(scan); }), "ok");
        EXPECT_GT(std::any_cast<ScanBackupSizeOperation::Sizes>(scan.getResult()).storageBytes, 0);

        EXPECT_EQ(result([&] { return restore("src", out, platform::systemTimeTicks()); }),
                  CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() + record.name + " (" +
                      CLangDictionary::Translate(u"ErrIndexRecordDamaged").toUtf8() + ")");
        EXPECT_EQ(filesBelow(tree / out), stored);

        std::ifstream before(indexFile(), std::ios::binary);
        const std::string damaged(std::istreambuf_iterator<char>(before), {});
        put("src/a.txt", "changed");
        EXPECT_EQ(result([&] { return backup("src", u"AES", true); }),
                  CLangDictionary::Translate(u"ErrIndexDamaged").toUtf8());
        std::ifstream after(indexFile(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), damaged);
    }
}

// Each header word of the password check, storage-info and version-control
// records, one bit of it changed or the word zeroed, in one of them, in two
// or in all three at once, and runs of zeros over their headers, which lie
// side by side, through the runs the main window queues: the restore page
// lists the item, the restore brings every file back byte for byte and
// names each damaged record, and "Back up now", which would write over them,
// refuses with the damage and keeps the index. An index that cannot be read
// at all fails the restore page's list with the damage rather than listing
// nothing.
TEST_F(DamagedStorageRestore, DamagedHeadersOfTheIndexsOwnRecordsCostNoFileInTheWindowsRuns) {
    using namespace settings;
    set<CString>(keys::Password, u"pw", kCurrentUserProfile);
    set<CString>(keys::DefaultEncryptionType, u"AES", kCurrentUserProfile);
    set<bool>(keys::UseCompression, true, kCurrentUserProfile);
    useDisk("disk");
    for (const char* name : {"a.txt", "b.txt", "sub/e.txt"})
        put(std::string("src/") + name, std::string("content of ") + name);
    const Files stored = filesBelow(tree / "src");
    ULONGLONG created = 130000000000000000ULL;
    // As the operation queue reports a run that ends in an exception.
    const auto ended = [](AbstractOperation& run) {
        try {
            return outcome(run);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
    };
    const auto backUp = [&] {
        const std::unique_ptr<backup::OperationsPack> pack =
            backup::makeBackupPack(disk, u"alice", {tree.at("src")}, false, ++created);
        return ended(*pack);
    };
    // "ok" and the names the restore page lists, or the run's error.
    const auto listed = [&] {
        StorageInfoOperation::DropCached();
        const std::unique_ptr<backup::OperationsPack> pack = backup::makeStoredItemsPack(disk, u"alice", ++created);
        std::string result = ended(*pack);
        const std::any items = pack->getResult();
        if (const auto* entries = std::any_cast<std::vector<StoredItemEntry>>(&items))
            for (const StoredItemEntry& entry : *entries) result += "|" + entry.name.toUtf8();
        StorageInfoOperation::DropCached();
        return result;
    };
    const auto restoreInto = [&](const std::string& out) {
        fs::create_directories(tree / out);
        const std::unique_ptr<RestoreOperation> restore =
            backup::makeRestoreOperation(disk, u"alice", {tree.at("src")}, tree.at(out), -1);
        restore->ignoreReleaseDelayMs = 0;
        return ended(*restore);
    };
    const auto indexBytes = [&] {
        std::ifstream in(indexFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(backUp(), "ok");
    fs::copy(tree / "disk", tree / "pristine", fs::copy_options::recursive);
    const std::string listing = "ok|" + tree.at("src").toUtf8();
    ASSERT_EQ(listed(), listing);

    // In the order the run names them, and the order they lie in.
    const std::vector<std::string> names{"///PSWD///", "///BSI///", "///SVC//"};
    std::map<std::string, DWORD> records;
    {
        FileStorageIndex index(CString::fromUtf8(indexFile().string()), 0);
        const FileStorageIndex::iterator meta = index.find(u"///BSI///");
        records["///BSI///"] = meta.getOffset();
        records["///PSWD///"] = index.find(u"///PSWD///").getOffset();
        records["///SVC//"] = index.findFrom(meta, u"///SVC//").getOffset();
    }
    const std::string pristine = indexBytes();
    const auto field = [&](DWORD at) {
        DWORD value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<BYTE>(pristine[at + i]);
        return value;
    };
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const DWORD at = records[names[i]];
        ASSERT_EQ(at + 48 + field(at + kNameLengthField) + field(at + kDataLengthField), records[names[i + 1]])
            << names[i] << " lies right before " << names[i + 1];
    }

    struct Case {
        std::string what;
        std::map<DWORD, std::string> patches;  // bytes by where they go
        std::set<std::string> named;
    };
    std::vector<Case> cases;
    const char* const words[] = {"sign",       "parent",        "first child", "checks flag", "next",       "previous",
                                 "down check", "content check", "along check", "name length", "data length"};
    // One of them, two, all three.
    const std::vector<std::vector<std::string>> together{
        {names[0]}, {names[1]}, {names[2]}, {names[0], names[1]}, {names[0], names[2]}, {names[1], names[2]}, names};
    for (const std::vector<std::string>& damagedRecords : together)
        for (DWORD word = 0; word < std::size(words); ++word)
            for (const bool zeroed : {false, true}) {
                Case c{std::string(words[word]) + (zeroed ? " zeroed in" : " with one bit changed in"), {}, {}};
                for (const std::string& name : damagedRecords) {
                    c.what += " " + name;
                    const DWORD at = records[name] + 4 * word;
                    const DWORD after = zeroed ? 0 : field(at) ^ 0x100;
                    // A word that is 0 already is no damage.
                    if (after == field(at)) continue;
                    c.patches[at] = {static_cast<char>(after), static_cast<char>(after >> 8),
                                     static_cast<char>(after >> 16), static_cast<char>(after >> 24)};
                    c.named.insert(name);
                }
                if (!c.named.empty()) cases.push_back(c);
            }
    // Zeros from the first record's header to the end of the last's.
    const auto zeroRun = [&](size_t first, size_t last) {
        Case c{"zeros from the header of " + names[first] + " to the end of the header of " + names[last], {}, {}};
        c.patches[records[names[first]]] = std::string(records[names[last]] + kNameField - records[names[first]], '\0');
        for (size_t i = first; i <= last; ++i) c.named.insert(names[i]);
        return c;
    };
    for (size_t first = 0; first < names.size(); ++first)
        for (size_t last = first; last < names.size(); ++last) cases.push_back(zeroRun(first, last));

    const std::string damaged = CLangDictionary::Translate(u"ErrIndexDamaged").toUtf8();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        damagedCopy([&](const Layout&) {
            for (const auto& [at, bytes] : c.patches) patch(at, bytes);
            return std::set<std::string>{};
        });
        const std::string out = "out" + std::to_string(++n);

        EXPECT_EQ(listed(), listing);
        std::string failed;
        for (const std::string& name : names)
            if (c.named.count(name))
                failed += (failed.empty() ? "" : ",") + name + " (" +
                          CLangDictionary::Translate(u"ErrIndexRecordDamaged").toUtf8() + ")";
        EXPECT_EQ(restoreInto(out), CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() + failed);
        EXPECT_EQ(filesBelow(tree / out), stored);

        const std::string before = indexBytes();
        put("src/a.txt", "changed " + std::to_string(n));
        EXPECT_EQ(backUp(), damaged);
        EXPECT_EQ(indexBytes(), before);
    }

    damagedCopy([&](const Layout&) {
        patch32(0, 0);
        return std::set<std::string>{};
    });
    EXPECT_EQ(listed(), damaged);
}

}  // namespace
