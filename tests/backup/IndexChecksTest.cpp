// Records carry checks: in an index whose records all have them, a damaged
// link, header, name or data is damage, never a shorter list or another
// name. An index without them (older programs wrote zeros there) reads as
// before, and its next compaction checks it throughout. Zeroing the meta
// data's mark turns no check off: the records still carry them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "IndexFiles.h"
#include "TestItems.h"
#include "backup/FileStorageIndex.h"
#include "platform/text/TextTranslator.h"
#include "support/StringCopyAlarms.h"
#include "support/TestEnvironment.h"

using Index::FileStorageIndex;
using iterator = FileStorageIndex::iterator;
using namespace testindex;
namespace fs = std::filesystem;

namespace {

const std::string kDamaged = platform::translateText(u"ErrIndexDamaged").toUtf8();
const std::string kMark("rchk\x01\0\0\0", 8);

// The meta data record as the index sees it: "///BSI///" below the root,
// its data ending in zero padding.
class TestMetaRecord : public StorableItem {
public:
    DWORD getType() const override { return MetaDataType; }
    void serialize(std::string& data, CString& name) override {
        name = u"///BSI///";
        data.assign(64, '\0');
    }
    void setMetaData(const std::string&, const CString&) override {}
};

// Every record's name and item, depth first, as a restore reads them.
std::vector<std::string> readTree(FileStorageIndex& index) {
    std::vector<std::string> names;
    const std::function<void(const iterator&)> visit = [&](const iterator& at) {
        for (iterator child = index.begin(at); !child.isEnd(); ++child) {
            names.push_back(child.getName().toUtf8());
            delete child.createItem(nullptr);
            visit(child);
        }
    };
    visit(index.root());
    return names;
}

class IndexChecks : public ::testing::Test {
protected:
    // The meta data, a file and a folder holding three files, written and
    // compacted as a save does: a checked index.
    void SetUp() override {
        {
            FileStorageIndex index(tree.at("written"), 1);
            const iterator root = index.root();
            TestMetaRecord meta;
            TestFileBackupItem a(u"/a", nullptr), x(u"/d/x", nullptr), y(u"/d/y", nullptr), z(u"/d/z", nullptr);
            TestFolderBackupItem d(u"/d", nullptr);
            index.insert(root, &meta);
            index.insert(root, &a);
            const iterator folder = index.insert(root, &d);
            for (TestFileBackupItem* file : {&x, &y, &z}) index.insert(folder, file);
            index.compactTo(tree.at("index"));
        }
        fs::remove(tree / "written");
        FileStorageIndex index(tree.at("index"), 0);
        offsetMeta = index.find(u"///BSI///").getOffset();
        offsetA = index.find(u"/a").getOffset();
        offsetD = index.find(u"/d").getOffset();
        offsetX = index.find(u"/d/x").getOffset();
        offsetY = index.find(u"/d/y").getOffset();
        offsetZ = index.find(u"/d/z").getOffset();
    }
    fs::path file() const { return tree / "index"; }
    std::unique_ptr<FileStorageIndex> open() { return std::make_unique<FileStorageIndex>(tree.at("index"), 1); }

    // The live records' bytes, each with the checks it should carry.
    void expectEveryRecordChecked(const fs::path& path) {
        FileStorageIndex index(CString::fromUtf8(path.string()), 0);
        const std::string bytes = readAll(path);
        std::vector<DWORD> offsets{0};
        const std::function<void(const iterator&)> collect = [&](const iterator& at) {
            for (iterator child = index.begin(at); !child.isEnd(); ++child) {
                offsets.push_back(child.getOffset());
                collect(child);
            }
        };
        collect(index.root());
        for (const DWORD at : offsets) {
            const std::string record =
                bytes.substr(at, 48 + get32(bytes, at + kNameLength) + get32(bytes, at + kDataLength));
            EXPECT_EQ(record, withChecks(record)) << "record at " << at;
        }
        const iterator meta = index.find(u"///BSI///");
        ASSERT_FALSE(meta.isEnd());
        const DWORD metaEnd = meta.getOffset() + 44 + get32(bytes, meta.getOffset() + kNameLength) +
                              get32(bytes, meta.getOffset() + kDataLength);
        EXPECT_EQ(bytes.substr(metaEnd - 8, 8), kMark);
    }

    // What an older program's reader sees: the check words and the mark are
    // zeros to it, as it wrote them.
    void stripChecks() {
        for (const DWORD at : {DWORD{0}, offsetMeta, offsetA, offsetD, offsetX, offsetY, offsetZ})
            for (const DWORD word : {kChecks, kDownCheck, kContentCheck, kAlongCheck}) patch32(file(), at + word, 0);
        // Its compaction leaves the root without siblings.
        patch32(file(), kPrevious, 0);
        dropMark();
    }
    // The older program's meta data rewrite: its zero padding, the same header.
    void dropMark() {
        const std::string bytes = readAll(file());
        patch(file(), offsetMeta + 44 + get32(bytes, offsetMeta + kNameLength) + 56, std::string(8, '\0'));
    }

    testsupport::TempTree tree;
    TestItemRegistration registration;
    DWORD offsetMeta = 0, offsetA = 0, offsetD = 0, offsetX = 0, offsetY = 0, offsetZ = 0;
};

const std::vector<std::string> kTree{"/d", "/d/z", "/d/y", "/d/x", "/a", "///BSI///"};

}  // namespace

TEST_F(IndexChecks, DamageToACheckedRecordIsNamedNotSkipped) {
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"a folder's first-child link zeroed", [&] { patch32(file(), offsetD + kFirstChild, 0); }},
        {"a next-sibling link zeroed", [&] { patch32(file(), offsetZ + kNext, 0); }},
        {"16 bytes of a folder header zeroed", [&] { patch(file(), offsetD + 8, std::string(16, '\0')); }},
        {"a name byte changed", [&] { patch(file(), offsetY + 44 + 6, "q"); }},
        {"a data byte changed", [&] { patch(file(), offsetX + 44 + 8, "\x07"); }},
        {"the sign of a file changed to a folder's", [&] { patch(file(), offsetA, "fldr"); }},
        {"the checks zeroed", [&] { patch(file(), offsetX + kChecks, std::string(4, '\0')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        SetUp();
        ASSERT_EQ(readTree(*open()), kTree);
        c.damage();
        EXPECT_EQ(thrownText([&] { readTree(*open()); }), kDamaged);
    }
}

TEST_F(IndexChecks, NamesHoldingNulAreDamage) {
    TestFileBackupItem nul(CString(std::u16string(u"/d/nul\0inside", 13)), nullptr);
    TestFolderBackupItem dot(CString(std::u16string(u"/d/.\0\0", 6)), nullptr);
    {
        auto index = open();
        index->insert(index->find(u"/d"), &nul);
        index->insert(index->find(u"/d"), &dot);
    }
    // Also where nothing is checked: "index" without the meta data's mark.
    fs::copy_file(file(), tree / "checked");
    dropMark();
    for (const char* name : {"checked", "index"}) {
        SCOPED_TRACE(name);
        FileStorageIndex index(tree.at(name), 0);
        const iterator folder = index.find(u"/d");
        EXPECT_EQ(thrownText([&] { index.begin(folder).getName(); }), kDamaged);
        EXPECT_EQ(thrownText([&] { delete index.begin(folder).createItem(nullptr); }), kDamaged);
    }
}

TEST_F(IndexChecks, WritesKeepEveryRecordChecked) {
    {
        auto index = open();
        TestFileBackupItem b(u"/b", nullptr), sameSize(u"/d/y", nullptr), grown(u"/d/x", nullptr);
        TestFolderBackupItem longer(u"/d", nullptr);
        grown.chunk = new FileChunk;
        const iterator inserted = index->insert(index->root(), &b);
        index->update(index->find(u"/d/y"), &sameSize);
        index->update(index->find(u"/d/x"), &grown);
        // Grown, the folder moves to the end and its children are re-pointed.
        longer.chunk = new FileChunk;
        index->update(index->find(u"/d"), &longer);
        index->move(inserted, index->find(u"/d"));
        index->erase(index->find(u"/d/z"));
        TestMetaRecord meta;
        index->update(index->find(u"///BSI///"), &meta);
    }
    expectEveryRecordChecked(file());
    EXPECT_EQ(readTree(*open()), (std::vector<std::string>{"/d", "/b", "/d/y", "/d/x", "/a", "///BSI///"}));
}

TEST_F(IndexChecks, WritesThroughADamagedHeaderFail) {
    patch32(file(), offsetZ + kNext, 0);
    {
        auto index = open();
        STRING_COPY_ALARMS_OFF
        TestFileBackupItem w(u"/d/w", nullptr);
        STRING_COPY_ALARMS_ON
        // Linking the new first child renews z's check: not over a damaged link.
        EXPECT_EQ(thrownText([&] { index->insert(index->at(offsetD), &w); }), kDamaged);
        TestFolderBackupItem longer(u"/d/a much longer name", nullptr);
        EXPECT_EQ(thrownText([&] { index->update(index->at(offsetZ), &longer); }), kDamaged);
    }
    EXPECT_EQ(thrownText([&] { readTree(*open()); }), kDamaged);
}

TEST_F(IndexChecks, CompactionCarriesNoDamageOver) {
    patch(file(), offsetY + 44 + 6, "q");
    EXPECT_EQ(thrownText([&] { open()->compactTo(tree.at("compacted")); }), kDamaged);
    EXPECT_FALSE(fs::exists(tree / "compacted"));
}

// An index as older programs wrote it reads as before, and the compaction
// gives it checks and the mark.
TEST_F(IndexChecks, AnIndexWithoutChecksIsCheckedOnceCompacted) {
    stripChecks();
    EXPECT_EQ(readTree(*open()), kTree);
    open()->compactTo(tree.at("compacted"));
    expectEveryRecordChecked(tree / "compacted");
    FileStorageIndex compacted(tree.at("compacted"), 0);
    EXPECT_EQ(readTree(compacted), kTree);
}

// With the mark zeroed, a name changed or a link zeroed without new checks
// is damage still: neither a restore nor a compaction takes it as written.
// The mark alone gone costs nothing.
TEST_F(IndexChecks, ZeroingTheMarkTurnsNoCheckOff) {
    dropMark();
    EXPECT_EQ(readTree(*open()), kTree);
    const struct {
        const char* damage;
        std::function<void()> apply;
    } cases[] = {
        {"a name byte changed", [&] { patch(file(), offsetY + 44 + 6, "q"); }},
        {"a sibling link zeroed", [&] { patch32(file(), offsetY + kNext, 0); }},
    };
    const std::string pristine = readAll(file());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        patch(file(), 0, pristine);
        c.apply();
        EXPECT_EQ(thrownText([&] { readTree(*open()); }), kDamaged);
        EXPECT_EQ(thrownText([&] { open()->compactTo(tree.at("compacted")); }), kDamaged);
    }
}
