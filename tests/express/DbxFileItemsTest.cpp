// The items that read a restored mail-store file: the folder map of
// "Folders.dbx", the messages of a folder file, and damaged files of both
// kinds, written by the fixture writer and handed over as the restore does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "backup/FileOutputTarget.h"
#include "express/FoldersDBXBackupItem.h"
#include "express/MessagesDBXBackupItem.h"
#include "shared/EasyException.h"
#include "support/DbxWriter.h"
#include "support/TestEnvironment.h"

using namespace OutlookX;
using dbxfix::DbxWriter;
using dbxfix::Field;

namespace {

class RecordingOwner : public DbxRestoreOwner {
public:
    void OnDbxRestored(BackupItem* item) override { told.push_back(item); }
    void OnDbxFailed(BackupItem* item) override { failed.push_back(item); }
    std::vector<BackupItem*> told;
    std::vector<BackupItem*> failed;
};

struct Message {
    std::string text;
    uint32_t flags;
    bool operator==(const Message&) const = default;
};

class RecordingVisitor : public IMessageVisitor {
public:
    explicit RecordingVisitor(size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
    bool visit(std::string_view message, uint32_t storeFlags) override {
        seen.push_back({std::string(message), storeFlags});
        return seen.size() < stopAfter_;
    }
    std::vector<Message> seen;

private:
    size_t stopAfter_;
};

// "ok", or the key and details of the CEasyException it ended with.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const CEasyException& e) {
        return e.message().toUtf8() + " " + e.detail1().toUtf8() + " " + e.detail2().toUtf8() +
               (e.translates() ? " translated" : "");
    }
    return "ok";
}

class DbxFileItems : public ::testing::Test {
protected:
    // Writes the image through a file target and hands the target to the
    // item as the restore does once the last chunk is in.
    void deliver(DbxFileItem& item, const DbxWriter& writer, const std::string& name = "restored.dbx") {
        item.setOwner(&owner);
        FileOutputTarget target(tree.at(name), u"", false);
        target.write(writer.bytes().data(), writer.bytes().size());
        item.restoreNotification(nullptr, &target);
    }

    std::map<std::string, std::string> foldersOf(const DbxWriter& writer) {
        FoldersDBXBackupItem item(nullptr, u"Main Identity", nullptr);
        deliver(item, writer);
        EXPECT_TRUE(item.isRestored());
        std::map<std::string, std::string> paths;
        const std::shared_ptr<FoldersMap> folders = item.GetFoldersMap();
        for (const auto& [file, folder] : folders->files())
            paths[file.toUtf8()] = folders->pathOf(folder).Join(u'/', false).toUtf8();
        return paths;
    }

    std::vector<Message> messagesOf(const DbxWriter& writer, size_t stopAfter = SIZE_MAX) {
        MessagesDBXBackupItem item(nullptr, u"Main Identity", u"Inbox", u"Inbox.dbx", nullptr);
        deliver(item, writer);
        RecordingVisitor visitor(stopAfter);
        item.EnumMessages(visitor);
        return visitor.seen;
    }

    static uint32_t folderTree(DbxWriter& writer, const std::vector<uint32_t>& records) {
        const uint32_t root = writer.addTree(records, 3).root;
        writer.setFolderIndex(root, static_cast<uint32_t>(records.size()));
        return root;
    }

    static uint32_t messageTree(DbxWriter& writer, const std::vector<uint32_t>& records) {
        const uint32_t root = writer.addTree(records, 3).root;
        writer.setMessageIndex(root, static_cast<uint32_t>(records.size()));
        return root;
    }

    testsupport::TempTree tree;
    RecordingOwner owner;
};

TEST_F(DbxFileItems, FolderMapNamesEveryAncestorBelowTheIdentity) {
    DbxWriter writer;
    folderTree(writer,
               {
                   writer.addFolder(2, 1, "Inbox", "Inbox.dbx"),
                   writer.addFolder(9, 1, "A", "Same.dbx"),
                   writer.addFolder(3, 2, "Work", "Work.dbx"),
                   writer.addRecord({Field::inlined(0, 6), Field::inlined(1, 1), Field::text(3, "Nameless.dbx")}),
                   writer.addRecord({Field::inlined(0, 7), Field::inlined(1, 1), Field::text(2, "First")}),
                   writer.addFolder(5, 1, "Entw\xFCrfe", "Drafts.dbx"),
                   writer.addFolder(4, 3, "2020", "2020.dbx"),
                   writer.addRecord({Field::inlined(0, 8), Field::inlined(1, 1), Field::text(2, "Second")}),
                   writer.addFolder(11, 99, "Orphan", "Orphan.dbx"),
                   writer.addFolder(10, 4, "B", "Same.dbx"),
               });
    const std::map<std::string, std::string> expected = {
        {"", "Main Identity/First"},
        {"2020.dbx", "Main Identity/Inbox/Work/2020"},
        {"Drafts.dbx", "Main Identity/Entw\u00FCrfe"},
        {"Inbox.dbx", "Main Identity/Inbox"},
        {"Same.dbx", "Main Identity/Inbox/Work/2020/B"},
        {"Work.dbx", "Main Identity/Inbox/Work"},
    };
    EXPECT_EQ(foldersOf(writer), expected);
    EXPECT_EQ(owner.told.size(), 1u);
}

TEST_F(DbxFileItems, FolderFileWithoutFoldersGivesAnEmptyMapAndTellsTheOwner) {
    for (const bool rootMissing : {false, true}) {
        SCOPED_TRACE(rootMissing);
        DbxWriter writer;
        const uint32_t root = writer.addTree({writer.addFolder(2, 1, "Inbox", "Inbox.dbx")}, 3).root;
        writer.setFolderIndex(rootMissing ? 0 : root, rootMissing ? 1 : 0);
        owner.told.clear();
        EXPECT_TRUE(foldersOf(writer).empty());
        EXPECT_EQ(owner.told.size(), 1u);
    }
}

TEST_F(DbxFileItems, FoldersFiledBelowThemselvesEndTheWalk) {
    DbxWriter writer;
    folderTree(writer, {
                           writer.addFolder(2, 1, "Loop", "Loop.dbx"),
                           writer.addFolder(3, 2, "Inner", "Inner.dbx"),
                           writer.addFolder(2, 3, "Again", "Again.dbx"),
                           writer.addFolder(4, 4, "Self", "Self.dbx"),
                       });
    const std::map<std::string, std::string> expected = {
        {"Again.dbx", "Main Identity/Loop/Inner/Again"},
        {"Inner.dbx", "Main Identity/Loop/Inner"},
        {"Loop.dbx", "Main Identity/Loop"},
    };
    EXPECT_EQ(foldersOf(writer), expected);
}

// The process's peak resident memory in KiB since the last reset (the
// kernel resets it through clear_refs); 0 where it is not told.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

// A chain of `depth` folders, each below the one before it, and beside each
// link `leaves` folders of its own parent: a fan-out tree as deep as the
// chain. Each folder has a message file of its own.
DbxWriter nestedFolders(uint32_t depth, uint32_t leaves) {
    DbxWriter writer;
    std::vector<uint32_t> records;
    // Leaves are numbered apart from the chain, within the 24 bits a record
    // keeps its index in.
    uint32_t leaf = 0x100000;
    for (uint32_t index = 2; index < depth + 2; ++index) {
        for (uint32_t i = 0; i < leaves; ++i, ++leaf)
            records.push_back(writer.addFolder(leaf, index - 1, "L", "L" + std::to_string(leaf) + ".dbx"));
        records.push_back(writer.addFolder(index, index - 1, "F", "F" + std::to_string(index) + ".dbx"));
    }
    writer.setFolderIndex(writer.addTree(records, 51).root, static_cast<uint32_t>(records.size()));
    return writer;
}

// Paths are built from a parent per folder only when asked for, so a deep
// tree costs time and memory as its file's size; a folder nested deeper than
// any mail store holds is damage. Each case logs its time and peak memory.
TEST_F(DbxFileItems, FoldersNestedDeeperThanAMailStoreHoldsGiveTheParseError) {
    constexpr uint32_t kBound = FoldersDBXBackupItem::kMaxFolderDepth;
    const struct {
        const char* name;
        uint32_t depth;
        uint32_t leaves;
        bool sound;
    } cases[] = {
        {"a chain as deep as a store holds", kBound, 0, true},
        {"a chain one deeper", kBound + 1, 0, false},
        {"a fan-out tree one deeper", kBound + 1, 2, false},
        {"a chain of depth 8,000", 8000, 0, false},
        {"a fan-out tree of depth 17,000", 17000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DbxWriter writer = nestedFolders(c.depth, c.leaves);
        std::map<std::string, std::string> paths;
        resetPeakMemory();
        const long before = peakMemoryKiB();
        const auto start = std::chrono::steady_clock::now();
        const std::string result = failureOf([&] { paths = foldersOf(writer); });
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("[ figure   ] %s, a file of %zu bytes: %lld ms, peak memory %ld KiB (%ld KiB before)\n", c.name,
                    writer.bytes().size(), static_cast<long long>(took.count()), peakMemoryKiB(), before);
        if (!c.sound) {
            EXPECT_EQ(result, "ErrFailedParseDBXFile folders.dbx Main Identity translated");
            continue;
        }
        ASSERT_EQ(result, "ok");
        EXPECT_EQ(paths.size(), c.depth);
        std::string deepest = "Main Identity";
        for (uint32_t i = 0; i < c.depth; ++i) deepest += "/F";
        EXPECT_EQ(paths["F" + std::to_string(c.depth + 1) + ".dbx"], deepest);
    }
}

// A file the restore gives up is still reported, so that the owner imports
// the others; the item's path names the identity and the folder or file for
// the restore's report.
TEST_F(DbxFileItems, AFileGivenUpIsReportedAsFailedUnderItsIdentityAndFolder) {
    FoldersDBXBackupItem folders(nullptr, u"Main Identity", nullptr);
    MessagesDBXBackupItem messages(nullptr, u"Main Identity", u"Inbox", u"Inbox.dbx", nullptr);
    const std::pair<DbxFileItem*, const char*> cases[] = {{&folders, "Main Identity\\Folders.dbx"},
                                                          {&messages, "Main Identity\\Inbox"}};
    for (const auto& [item, path] : cases) {
        SCOPED_TRACE(path);
        owner.failed.clear();
        item->setOwner(&owner);
        EXPECT_EQ(item->path.toUtf8(), path);
        item->restoreFailed(nullptr);
        EXPECT_EQ(owner.failed, std::vector<BackupItem*>{item});
        EXPECT_FALSE(item->isRestored());
    }
    EXPECT_TRUE(owner.told.empty());
}

// An item restored without an owner would leave its owner's import waiting
// forever: that is a fault of the program, not of the file.
TEST(DbxFileItemsDeathTest, ItemWithoutOwnerEndsTheProcess) {
    testsupport::TempTree tree;
    EXPECT_EXIT(
        {
            MessagesDBXBackupItem item(nullptr, u"Main Identity", u"Inbox", u"Inbox.dbx", nullptr);
            FileOutputTarget target(tree.at("Inbox.dbx"), u"", false);
            item.restoreNotification(nullptr, &target);
        },
        ::testing::ExitedWithCode(255), "Assertion");
}

TEST(DbxMessageFlags, EachRecordBitHasItsStoreBit) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0x002},
        {0x80, 0},
        {0x08 | 0x80, 0x008},
        {0x20 | 0x80, 0x800},
        {0x400 | 0x80, 0x040},
        {0x800 | 0x80, 0x020},
        {0x8000 | 0x80, 0x080},
        {0x10000 | 0x80, 0x004},
        {0x20000 | 0x80, 0x010},
        {0x40000 | 0x80, 0x400},
        {0x80000 | 0x80, 0x100},
        {0x100000 | 0x80, 0x200},
        {0xFFFFFFFF, 0xFFC},
        {0xFFFFFFFFu & ~0x80u & ~0x1F8C28u, 0x002},
    };
    for (const auto& [record, store] : cases) EXPECT_EQ(ToStoreMessageFlags(record), store) << std::hex << record;
}

TEST_F(DbxFileItems, MessagesArriveWithTheirStoreFlags) {
    DbxWriter writer;
    const uint32_t first = writer.addText({"Subject: one\r\n", std::string("\r\nbody\0", 7)}).front();
    const uint32_t second = writer.addText({"Subject: two\r\n"}).front();
    messageTree(writer, {
                            writer.addMessage(0x80 | 0x08, first),
                            writer.addRecord({Field::number(1, 0x80)}),
                            writer.addRecord({Field::number(4, second)}),
                        });
    // The zero byte that ends the first text is the message's own.
    const std::vector<Message> expected = {{std::string("Subject: one\r\n\r\nbody\0", 21), 0x008},
                                           {"Subject: two\r\n", 0x002}};
    EXPECT_EQ(messagesOf(writer), expected);
}

TEST_F(DbxFileItems, VisitorThatAnswersFalseStopsBeforeTheNextText) {
    DbxWriter writer;
    const uint32_t first = writer.addText({"Subject: one\r\n"}).front();
    const uint32_t damaged = writer.addText({"Subject: two\r\n"}).front();
    writer.wrongMarker(damaged);
    messageTree(writer, {writer.addMessage(0x80, first), writer.addMessage(0x80, damaged)});
    const std::vector<Message> expected = {{"Subject: one\r\n", 0}};
    EXPECT_EQ(messagesOf(writer, 1), expected);
}

TEST_F(DbxFileItems, NothingIsEnumeratedBeforeTheFileIsRestored) {
    DbxWriter writer;
    messageTree(writer, {writer.addMessage(0x80, writer.addText({"Subject: one\r\n"}).front())});
    tree.write("Inbox.dbx", std::string(writer.bytes().begin(), writer.bytes().end()));
    MessagesDBXBackupItem item(nullptr, u"Main Identity", u"Inbox", u"Inbox.dbx", nullptr);
    RecordingVisitor visitor;
    item.EnumMessages(visitor);
    EXPECT_TRUE(visitor.seen.empty());
}

TEST_F(DbxFileItems, RestoredMessageFileGoesWithItsItem) {
    DbxWriter writer;
    {
        MessagesDBXBackupItem item(nullptr, u"Main Identity", u"Inbox", u"Inbox.dbx", nullptr);
        deliver(item, writer, "kept.dbx");
        EXPECT_TRUE(std::filesystem::exists(tree / "kept.dbx"));
    }
    EXPECT_FALSE(std::filesystem::exists(tree / "kept.dbx"));
}

// Damage of each kind ends in the item's error, in bounded time and memory.
TEST_F(DbxFileItems, DamagedFilesGiveTheParseError) {
    const struct {
        const char* name;
        std::function<void(DbxWriter&, uint32_t root)> spoil;
    } cases[] = {
        {"truncated", [](DbxWriter& w, uint32_t root) { w.truncate(root + 8); }},
        {"a tree that loops", [](DbxWriter& w, uint32_t root) { w.redirectChild(root, root); }},
        {"an oversized count",
         [](DbxWriter& w, uint32_t root) {
             w.setFolderIndex(root, 0xFFFFFFF0);
             w.setMessageIndex(root, 0xFFFFFFF0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DbxWriter writer;
            std::vector<uint32_t> records;
            for (uint32_t i = 2; i < 12; ++i) records.push_back(writer.addFolder(i, 1, "F", "F.dbx"));
            c.spoil(writer, folderTree(writer, records));
            owner.told.clear();
            EXPECT_EQ(failureOf([&] { foldersOf(writer); }),
                      "ErrFailedParseDBXFile folders.dbx Main Identity translated");
            EXPECT_TRUE(owner.told.empty());
        }
        {
            DbxWriter writer;
            std::vector<uint32_t> records;
            for (int i = 0; i < 10; ++i) records.push_back(writer.addMessage(0, writer.addText({"text"}).front()));
            c.spoil(writer, messageTree(writer, records));
            EXPECT_EQ(failureOf([&] { messagesOf(writer); }),
                      "ErrFailedParseDBXFile Inbox.dbx Main Identity translated");
        }
    }
}

// In a sound file every record and block belongs to one message. A file that
// names one again would have it read again for every name: index values that
// all name one record whose text runs through a long chain read that chain
// once for every value, for hours in a file of a few megabytes.
TEST_F(DbxFileItems, RecordsAndBlocksNamedTwiceGiveTheParseError) {
    const struct {
        const char* name;
        std::function<void(DbxWriter&)> write;
    } cases[] = {
        {"many index values naming one record with a long text",
         [](DbxWriter& w) {
             const uint32_t record = w.addMessage(0x80, w.addText(std::vector<std::string>(3000, "x")).front());
             messageTree(w, std::vector<uint32_t>(3000, record));
         }},
        {"two records sharing one text",
         [](DbxWriter& w) {
             const uint32_t text = w.addText({"Subject: one\r\n"}).front();
             messageTree(w, {w.addMessage(0x80, text), w.addMessage(0x80, text)});
         }},
        {"a text whose chain runs into another's",
         [](DbxWriter& w) {
             const std::vector<uint32_t> first = w.addText({"Subject: ", "one\r\n"});
             const uint32_t second = w.addText({"Subject: two"}).front();
             w.loopChain(second, first.back());
             messageTree(w, {w.addMessage(0x80, first.front()), w.addMessage(0x80, second)});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbxWriter writer;
        c.write(writer);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failureOf([&] { messagesOf(writer); }), "ErrFailedParseDBXFile Inbox.dbx Main Identity translated");
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("[ figure   ] %s, a file of %zu bytes: %lld ms\n", c.name, writer.bytes().size(),
                    static_cast<long long>(took.count()));
    }
}

TEST_F(DbxFileItems, FolderRecordNamedTwiceGivesTheParseError) {
    DbxWriter writer;
    const uint32_t inbox = writer.addFolder(2, 1, "Inbox", "Inbox.dbx");
    folderTree(writer, {inbox, writer.addFolder(3, 1, "Sent", "Sent.dbx"), inbox});
    EXPECT_EQ(failureOf([&] { foldersOf(writer); }), "ErrFailedParseDBXFile folders.dbx Main Identity translated");
}

TEST_F(DbxFileItems, TextChainThatLoopsGivesTheParseError) {
    DbxWriter writer;
    const std::vector<uint32_t> blocks = writer.addText({"Subject: ", "one", "\r\n"});
    writer.loopChain(blocks.back(), blocks.front());
    messageTree(writer, {writer.addMessage(0, blocks.front())});
    EXPECT_EQ(failureOf([&] { messagesOf(writer); }), "ErrFailedParseDBXFile Inbox.dbx Main Identity translated");
}

}  // namespace
