// A restore from an index with a broken link: the item behind the damage is
// named in the failure, every other file of the folder is restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "FileBackupFixture.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

constexpr DWORD kFirstChildField = 8;
constexpr DWORD kNextField = 16;

class DamagedIndexRestore : public FileBackupFixture {
protected:
    // Twelve files f00..f11 in one folder, backed up into a new storage.
    void backUpFolder() {
        StorageInfoOperation::DropCached();
        fs::remove_all(tree / "target");
        for (int i = 0; i < kFiles; ++i) write(name(i), "content of " + name(i));
        ASSERT_EQ("ok", backup({path("data")}));
    }

    static std::string name(int i) { return "data/f" + std::string(i < 10 ? "0" : "") + std::to_string(i); }

    // Offsets of the folder's file records by name, and of their versions.
    struct Offsets {
        std::map<std::string, DWORD> files;
        std::map<std::string, DWORD> versions;
    };
    Offsets offsets() {
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(indexFile(), 0);
        Offsets found;
        for (auto child = index.begin(index.find(path("data"))); !child.isEnd(); ++child) {
            const std::string file = fs::path(child.getName().toUtf8()).filename().string();
            found.files[file] = child.getOffset();
            found.versions[file] = index.begin(child).getOffset();
        }
        return found;
    }
    CString indexFile() { return StorageInfoOperation::getIndexFilePath(folder, u"alice"); }

    void patchLink(DWORD at, DWORD value) {
        std::fstream out(indexFile().toUtf8(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(at);
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 24)};
        out.write(bytes, 4);
    }

    static constexpr int kFiles = 12;
};

TEST_F(DamagedIndexRestore, TheDamagedItemIsNamedAndTheOthersRestore) {
    struct Case {
        const char* what;
        // The link to break and where it then points.
        std::function<std::pair<DWORD, DWORD>(const Offsets&)> link;
        const char* named;              // the item the failure names
        std::vector<std::string> lost;  // files not restored
    };
    const Case cases[] = {
        {"versions link into the middle of a record",
         [](const Offsets& o) {
             return std::pair{o.files.at("f07") + kFirstChildField, o.versions.at("f03") + 30};
         },
         "data/f07",
         {"data/f07"}},
        {"versions link to a record of another kind",
         [](const Offsets& o) {
             return std::pair{o.files.at("f07") + kFirstChildField, o.files.at("f02")};
         },
         "data/f07",
         {"data/f07"}},
        // The list breaks off: the files after f05 in it cannot be reached.
        {"sibling link into the middle of a record",
         [](const Offsets& o) {
             return std::pair{o.files.at("f05") + kNextField, o.versions.at("f09") + 6};
         },
         "data",
         {"data/f00", "data/f01", "data/f02", "data/f03", "data/f04"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backUpFolder();
        const auto [at, value] = c.link(offsets());
        patchLink(at, value);
        fs::remove_all(tree / "data");

        EXPECT_EQ(restore({path("data")}), CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() +
                                               path(c.named).toUtf8() + " (" +
                                               CLangDictionary::Translate(u"ErrIndexRecordDamaged").toUtf8() + ")");
        for (int i = 0; i < kFiles; ++i) {
            const bool lost = std::find(c.lost.begin(), c.lost.end(), name(i)) != c.lost.end();
            EXPECT_EQ(!lost, exists(name(i))) << name(i);
            if (!lost) {
                EXPECT_EQ("content of " + name(i), read(name(i)));
            }
        }
    }
}

// Selected on its own, the damaged file is named all the same.
TEST_F(DamagedIndexRestore, ASelectedFileWhoseVersionsAreLostIsReported) {
    backUpFolder();
    const Offsets o = offsets();
    patchLink(o.files.at("f04") + kFirstChildField, 0);
    fs::remove_all(tree / "data");
    EXPECT_EQ(restore({path("data/f04"), path("data/f06")}),
              CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() + path("data/f04").toUtf8() + " (" +
                  CLangDictionary::Translate(u"ErrIndexRecordDamaged").toUtf8() + ")");
    EXPECT_FALSE(exists("data/f04"));
    EXPECT_EQ("content of data/f06", read("data/f06"));
}

}  // namespace
}  // namespace fstest
