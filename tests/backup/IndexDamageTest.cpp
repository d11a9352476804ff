// Storages live on shares and servers: a damaged or hostile index must give
// an error, never a crash, a hang or an exhausted memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "IndexFiles.h"
#include "TestItems.h"
#include "backup/DamagedIndexError.h"
#include "backup/FileStorageIndex.h"
#include "platform/text/TextTranslator.h"
#include "support/StringCopyAlarms.h"
#include "support/TestEnvironment.h"

using Index::FileStorageIndex;
using iterator = FileStorageIndex::iterator;
using namespace testindex;
namespace fs = std::filesystem;

namespace {

// The damage in the user's words.
const std::string kDamaged = platform::translateText(u"ErrIndexDamaged").toUtf8();

class DamagedIndex : public ::testing::Test {
protected:
    // Three files below the root and a folder holding one file.
    void SetUp() override {
        FileStorageIndex index(tree.at("index"), 1);
        const iterator root = index.root();
        STRING_COPY_ALARMS_OFF
        TestFileBackupItem a(u"a", nullptr), b(u"b", nullptr), c(u"c", nullptr), inner(u"/d/x", nullptr);
        TestFolderBackupItem folder(u"/d", nullptr);
        STRING_COPY_ALARMS_ON
        offsetA = index.insert(root, &a).getOffset();
        offsetB = index.insert(root, &b).getOffset();
        offsetC = index.insert(root, &c).getOffset();
        offsetFolder = index.insert(root, &folder).getOffset();
        index.insert(index.find(u"/d"), &inner);
    }
    fs::path file() const { return tree / "index"; }
    std::unique_ptr<FileStorageIndex> open() { return std::make_unique<FileStorageIndex>(tree.at("index"), 1); }
    std::string walkError(FileStorageIndex& index) {
        return thrownText([&] {
            for (iterator it = index.begin(index.root()); it != index.end(); ++it) it.getName();
        });
    }

    testsupport::TempTree tree;
    TestItemRegistration registration;
    DWORD offsetA = 0, offsetB = 0, offsetC = 0, offsetFolder = 0;
};

}  // namespace

TEST_F(DamagedIndex, CyclicSiblings) {
    patch32(file(), offsetA + kNext, offsetC);  // a -> c -> b -> a -> ...
    auto index = open();
    EXPECT_EQ(walkError(*index), kDamaged);
    std::map<CString, iterator> content;
    EXPECT_EQ(thrownText([&] { index->getContent(index->root(), content); }), kDamaged);
    EXPECT_EQ(thrownText([&] { index->find(u"missing"); }), kDamaged);
}

TEST_F(DamagedIndex, CyclicFolders) {
    // The folder holds itself: a look-up through it would never end.
    patch32(file(), offsetFolder + kFirstChild, offsetFolder);
    auto index = open();
    EXPECT_EQ(thrownText([&] { index->find(u"/d/x"); }), kDamaged);
    // Components with stars end too: the folder's child does not name it.
    EXPECT_EQ(thrownText([&] { index->find(u"*|*|*|*|q"); }), kDamaged);
}

TEST_F(DamagedIndex, LinksAndLengthsBeyondTheFile) {
    struct Case {
        const char* what;
        DWORD offset;
        DWORD value;
        std::function<void(FileStorageIndex&)> action;
    };
    const Case cases[] = {
        {"first child", kFirstChild, 0x7FFFFFF0, [](FileStorageIndex& i) { i.begin(i.root()).getName(); }},
        {"first child at the end", kFirstChild, 0, [](FileStorageIndex& i) { i.find(u"a"); }},
        {"name length", offsetA + kNameLength, 0xFFFFFFF0, [](FileStorageIndex& i) { i.find(u"a"); }},
        {"data length", offsetA + kDataLength, 0xFFFFFFF0,
         [](FileStorageIndex& i) {
             for (auto it = i.begin(i.root()); it != i.end(); ++it) delete it.createItem(nullptr);
         }},
        {"next sibling", offsetC + kNext, 0xFFFFFF00, [](FileStorageIndex& i) { i.find(u"a"); }},
        {"parent for relocation", offsetFolder + kParent, 0x10000000,
         [](FileStorageIndex& i) {
             TestFolderBackupItem longer(u"/a much longer name", nullptr);
             i.update(i.begin(i.root()), &longer);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::string original = readAll(file());
        // "first child at the end": the root's first child is the file's last bytes.
        patch32(file(), c.offset, c.value ? c.value : static_cast<DWORD>(original.size() - 20));
        auto index = open();
        EXPECT_EQ(thrownText([&] { c.action(*index); }), kDamaged) << c.what;
        index.reset();
        fs::remove(file());
    }
}

TEST_F(DamagedIndex, ShortOrWrongRecordData) {
    // As an older program wrote it, without checks: what the data hold is
    // all that tells their damage.
    for (const DWORD at : {DWORD{0}, offsetA, offsetB, offsetC, offsetFolder})
        for (const DWORD word : {kChecks, kDownCheck, kContentCheck, kAlongCheck}) patch32(file(), at + word, 0);
    // Data cut to 3 bytes, trailer behind them: the record's layout needs more.
    patch32(file(), offsetA + kDataLength, 3);
    patch(file(), offsetA + 44 + 2 + 3, "rend");
    // A chunk-chain flag of 2.
    patch(file(), offsetB + 44 + 2 + 8, std::string(1, '\x02'));
    auto index = open();
    iterator it = index->begin(index->root());
    std::map<CString, std::string> errors;
    for (; it != index->end(); ++it) errors[it.getName()] = thrownText([&] { delete it.createItem(nullptr); });
    EXPECT_EQ(errors[u"a"], "serialization error: not enough data");
    EXPECT_EQ(errors[u"b"], kDamaged);
    EXPECT_EQ(errors[u"c"], "no exception");
}

// A link that lands inside a record, where no record starts, is damage: read
// as a record, the bytes there would give wrong names or no children at all.
TEST_F(DamagedIndex, LinksIntoTheMiddleOfARecord) {
    struct Case {
        const char* what;
        std::function<DWORD()> field;  // where the link lies
        std::function<DWORD()> target;
        std::function<void(FileStorageIndex&)> action;
    };
    const Case cases[] = {
        {"first child of the root", [] { return kFirstChild; }, [&] { return offsetC + 4; },
         [](FileStorageIndex& i) { i.begin(i.root()); }},
        {"next sibling", [&] { return offsetC + kNext; }, [&] { return offsetB + 44; },
         [](FileStorageIndex& i) { i.find(u"a"); }},
        {"first child of a folder", [&] { return offsetFolder + kFirstChild; }, [&] { return offsetA + 20; },
         [](FileStorageIndex& i) { i.find(u"/d/x"); }},
        {"parent", [&] { return read32(file(), offsetFolder + kFirstChild) + kParent; }, [&] { return offsetB + 2; },
         [](FileStorageIndex& i) { i.getParent(i.begin(i.find(u"/d"))); }},
        {"first child written through", [&] { return offsetFolder + kFirstChild; }, [&] { return offsetB + 8; },
         [](FileStorageIndex& i) {
             STRING_COPY_ALARMS_OFF
             TestFileBackupItem y(u"/d/y", nullptr);
             STRING_COPY_ALARMS_ON
             i.insert(i.find(u"/d"), &y);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        patch32(file(), c.field(), c.target());
        const std::string before = readAll(file());
        auto index = open();
        EXPECT_EQ(thrownText([&] { c.action(*index); }), kDamaged) << c.what;
        index.reset();
        // Nothing was written into the record the link points into.
        EXPECT_EQ(readAll(file()).substr(0, before.size()), before) << c.what;
        fs::remove(file());
    }
}

TEST_F(DamagedIndex, NotAnIndex) {
    patch(file(), 0, "RooT");
    auto index = open();
    EXPECT_EQ(thrownText([&] { index->find(u"a"); }), kDamaged);
    EXPECT_EQ(thrownText([&] { index->root(); }), kDamaged);
}

// A link has to land on a record that names the linking ones back: its
// parent, and the sibling before it (none for a first child). A link to a
// record of another place would skip records, give a record under a wrong
// folder, or lead back up the tree, with nothing amiss to see.
TEST_F(DamagedIndex, LinksToARecordThatDoesNotNameThemBack) {
    struct Case {
        const char* what;
        std::function<DWORD()> field;  // where the link lies
        std::function<DWORD()> target;
        std::function<void(FileStorageIndex&)> action;
    };
    const auto contentOfFolder = [](FileStorageIndex& i) {
        std::map<CString, iterator> content;
        i.getContent(i.find(u"/d"), content);
    };
    // The root's children in link order: the folder, c, b, a.
    const Case cases[] = {
        {"next sibling two records on", [&] { return offsetFolder + kNext; }, [&] { return offsetA; },
         [](FileStorageIndex& i) {
             for (iterator it = i.begin(i.root()); !it.isEnd(); ++it) it.getName();
         }},
        {"first child in the middle of the list", [] { return kFirstChild; }, [&] { return offsetB; },
         [](FileStorageIndex& i) { i.begin(i.root()); }},
        {"first child of a folder at a record of the root", [&] { return offsetFolder + kFirstChild; },
         [&] { return offsetA; }, contentOfFolder},
        {"next sibling back at the folder", [&] { return read32(file(), offsetFolder + kFirstChild) + kNext; },
         [&] { return offsetFolder; }, contentOfFolder},
        {"compaction of a list with skipped siblings", [&] { return offsetFolder + kNext; }, [&] { return offsetA; },
         [&](FileStorageIndex& i) { i.compactTo(tree.at("compact")); }},
        {"children moved with their grown folder", [&] { return offsetFolder + kFirstChild; }, [&] { return offsetA; },
         [](FileStorageIndex& i) {
             TestFolderBackupItem longer(u"/a much longer name", nullptr);
             i.update(i.find(u"/d"), &longer);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        patch32(file(), c.field(), c.target());
        auto index = open();
        EXPECT_EQ(thrownText([&] { c.action(*index); }), kDamaged) << c.what;
        index.reset();
        // The record a moved folder's children link to keeps its parent.
        EXPECT_EQ(read32(file(), offsetA + kParent), 0u) << c.what;
        fs::remove(file());
    }
}
