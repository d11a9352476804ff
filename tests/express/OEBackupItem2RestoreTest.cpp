// The mail item's restore: which stored runs it fetches, how it reads their
// message data files into a simulated store. The runs are stored through
// the real backup and restore operations by an item that hands in
// hand-made data files where a backup run would walk the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "MailTestFixture.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/MemoryInputSource.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OEBackupItem2.h"
#include "express/OEChangeMonitor.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/BackupOperation.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/com/ComObject.h"
#include "platform/time/FileTime.h"
#include "realtime/RealtimeChangeCollector.h"
#include "shared/EasyException.h"
#include "shared/TempFiles.h"
#include "support/ExpressTestTools.h"
#include "support/MessageDataWriter.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using namespace OutlookX;
using expresstest::MessageDataWriter;
using expresstest::u32le;
using testsupport::MailSnapshot;
using testsupport::MessageBuilder;
using iterator = Index::FileStorageIndex::iterator;
namespace fs = std::filesystem;
using expresstest::temporaryMailFiles;

// Builds a folder path from its components in order, for example Main then A.
OEFolderPath pathOf(std::initializer_list<const char*> components) {
    OEFolderPath path;
    for (const char* component : components) path.Append(CString::fromUtf8(component));
    return path;
}

// Prefixes the joined paths with ///E/, the prefix that the fixture's path item maker answers to.
CString itemPath(const std::vector<OEFolderPath>& folders) {
    return CString(u"///E/") + JoinOEFolderPaths(folders);
}

// Without a Message-ID: the store keys it by its bytes, as the writer does.
std::string messageOf(unsigned seed) {
    // Each seed gives its own subject and body, so different seeds make different messages.
    return MessageBuilder().subject("m" + std::to_string(seed)).bodyOfSize(200, seed).build();
}

// Runs action and returns the text of any CEasyException it throws, or an empty string when it
// throws none. Other exceptions pass through.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CEasyException& e) {
        return e.GetText(false).toUtf8();
    }
    return {};
}

// The texts the item's restore gives for a malformed data file and for a failed read.
constexpr char kInvalid[] = "[OEBackupItem2::restoreNotification] <error> Invalid message data file";
constexpr char kUnreadable[] = "[OEBackupItem2::restoreNotification] <error> Can't read message data file";

// The item as the restore leaves it for its data files: the keys of
// `wanted` selected, the identities of the store known.
std::unique_ptr<OEBackupItem2> itemWanting(const MessageMap& wanted) {
    // The item has no storage, and the wanted map is set directly, so a data file can be handed in
    // without a restore operation.
    auto item = std::make_unique<OEBackupItem2>(nullptr, false);
    item->restoreMap = wanted;
    item->restoreIdentities = MakeIdentityMap(true);
    return item;
}

// The data file handed to the item as the restore operation hands it; the
// failure's text, or "".
std::string notify(OEBackupItem2& item, const std::string& bytes) {
    // Empty bytes leave the temporary file empty. The operation passed to restoreNotification is
    // null.
    TempFileOutputTarget target(Util::GetTempFileName(u"OE"), u"Outlook Express data");
    if (!bytes.empty()) target.write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    return failureOf([&] { item.restoreNotification(nullptr, &target); });
}

// The mail item with its backup run replaced: each run stores the next
// hand-made data file as its chunk and the file's keys as its map, as a
// real run would; the restore side is the item's own.
class HandMadeRunsItem : public OEBackupItem2 {
public:
    // The first constructor serves the type factory and the second serves the ///E/ path maker.
    // Both share the fixture's queue of runs.
    HandMadeRunsItem(BackupStorageInfo* storage, std::deque<MessageDataWriter>& runs)
        : OEBackupItem2(storage, false), runs_(runs) {}
    HandMadeRunsItem(const CString& path, BackupStorageInfo* storage, std::deque<MessageDataWriter>& runs)
        : OEBackupItem2(path, storage), runs_(runs) {}

    // A run takes place only while a hand-made run is queued.
    bool update(iterator) override { return !runs_.empty(); }
    void backup(BackupOperation* operation, iterator record) override {
        MessageMap previous;
        // Counts the maps already stored for this item, and the new map is named one past them:
        // the second run's map is named 2.
        const int stored = CollectMessageMaps(previous, record);
        // Copied, not referenced, because pop_front destroys the element that front() refers to.
        const MessageDataWriter run = runs_.front();
        runs_.pop_front();
        const CString file = Util::GetTempFileName(u"OE");
        std::ofstream(file.toUtf8(), std::ios::binary) << run.bytes();
        // The chunk reads the file written from the run's bytes and is stored as a real run's data
        // file would be.
        runChunk.reset(operation->addChunk(std::make_shared<TempFileInputSource>(file, u"Outlook Express Data")));
        runMap = std::make_unique<MessageMap>(run.map());
        runMap->SetName(CString::fromUtf8(std::to_string(stored + 1)));
        // Every folder in the run's map is noted as stored.
        for (const auto& [folder, keys] : run.map().Folders()) storedFolders.insert(folder);
    }

private:
    // The fixture's queue: backupRun pushes onto it, and each backup pops one run.
    std::deque<MessageDataWriter>& runs_;
};

class MailRestoreTest : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        // Initializes COM in a single-threaded apartment for the test's thread. TearDown
        // uninitializes it.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        registerExpressRecords();
        // Replaces the maker that registerExpressRecords set up for the mail item type, so both
        // ways of making the item give a HandMadeRunsItem.
        registerStorableItemType(OutlookExpressItem2Type, [this](BackupStorageInfo* storage, bool) {
            return new HandMadeRunsItem(storage, runs);
        });
        registerPathItemMaker(u"///E/", [this](const CString& path, BackupStorageInfo* storage) {
            return new HandMadeRunsItem(path, storage, runs);
        });
        // Stored runs go to the fixture's target folder.
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        // The fixture's own registry and folders replaced the simulator's.
        sim.install();
        main = sim.addIdentity("Main");
    }
    void TearDown() override {
        // Empty makers unregister the path maker and every express record type, so no maker keeps
        // pointing into this fixture.
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        CoUninitialize();
        StorageTestFixture::TearDown();
    }

    // Stores the next hand-made run.
    std::string backupRun(const MessageDataWriter& run, const std::vector<OEFolderPath>& folders) {
        // Queued before the operation, so the item's update sees a run to store.
        runs.push_back(run);
        BackupOperation operation(device, u"alice", {itemPath(folders)}, false, true, u"AES", u"pw", nullptr);
        // Retries go ahead without waiting.
        operation.waitBeforeRetry = [](DWORD) {};
        const std::string result = optest::outcome(operation);
        // Closes the index and drops the cached storage info, so the next operation loads what
        // this one stored from the device.
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        return result;
    }

    std::string restoreFolders(const std::vector<OEFolderPath>& folders) {
        RestoreOperation operation(device, u"alice", std::vector<CString>{itemPath(folders)}, u"pw", false,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        const std::string result = optest::outcome(operation);
        StorageInfoOperation::DropCached();
        return result;
    }

    // Every stored file below alice's files folder on the device.
    std::set<std::string> chunkFiles() {
        return expresstest::filePathsBelow(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
    }


    // The names of an identity's folders in the simulated store. The root shows as an empty name.
    std::set<std::string> foldersOf(const std::string& user) {
        std::set<std::string> folders;
        MailSnapshot snapshot = sim.snapshot();
        for (const auto& [folder, messages] : snapshot.identities[user].folders) folders.insert(folder);
        return folders;
    }

    // Zero when the identity or the folder does not exist.
    size_t messagesIn(const std::string& user, const std::string& folder) {
        const MailSnapshot snapshot = sim.snapshot();
        const auto identity = snapshot.identities.find(user);
        if (identity == snapshot.identities.end()) return 0;
        const auto found = identity->second.folders.find(folder);
        return found == identity->second.folders.end() ? 0 : found->second.size();
    }

    testsupport::ExpressMailSim sim;
    std::string main;
    std::deque<MessageDataWriter> runs;
    std::shared_ptr<testsupport::TestFolderDevice> device;
};

TEST_F(MailRestoreTest, OnlyTheRunsOfTheSelectedFoldersAreFetched) {
    const OEFolderPath a = pathOf({"Main", "A"}), b = pathOf({"Main", "B"}), c = pathOf({"Main", "C"});
    // The first run stores two messages in A and one in B; the second run stores one message in C.
    ASSERT_EQ(
        backupRun(MessageDataWriter().add(a, messageOf(1)).add(b, messageOf(2)).add(a, messageOf(3), 0x21), {a, b}),
        "ok");
    const std::set<std::string> first = chunkFiles();
    ASSERT_EQ(backupRun(MessageDataWriter().add(c, messageOf(4)), {c}), "ok");
    // Holds only the files that the second run added.
    std::set<std::string> second;
    for (const std::string& file : chunkFiles())
        if (!first.count(file)) second.insert(file);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    // A chunk that is fetched but unreadable fails the restore.
    const auto emptied = [](const std::set<std::string>& files) {
        for (const std::string& file : files) fs::resize_file(file, 0);
    };
    const auto stored = [](const std::set<std::string>& files) {
        std::map<std::string, std::string> bytes;
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            bytes[file] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return bytes;
    };
    // The first run's chunks are kept so they can be put back after they are emptied.
    const auto firstBytes = stored(first);
    emptied(first);
    // Only C's run is fetched, so the emptied first chunks do not fail the restore. Main then
    // holds the root and C, with its one message.
    EXPECT_EQ(restoreFolders({c}), "ok");
    EXPECT_EQ(foldersOf("Main"), (std::set<std::string>{"", "C"}));
    EXPECT_EQ(messagesIn("Main", "C"), 1u);

    // Puts the first run's chunks back and empties the second run's.
    for (const auto& [file, bytes] : firstBytes) std::ofstream(file, std::ios::binary) << bytes;
    emptied(second);
    // A comes from the first run with both its messages, C stays, and no temporary mail file is
    // left.
    EXPECT_EQ(restoreFolders({a}), "ok");
    EXPECT_EQ(foldersOf("Main"), (std::set<std::string>{"", "A", "C"}));
    EXPECT_EQ(messagesIn("Main", "A"), 2u);
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());

    // Nor when the chunk cannot be read.
    EXPECT_NE(restoreFolders({c}), "ok");
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
}

TEST_F(MailRestoreTest, AStoreHoldingEveryMessageIsLeftAsItWas) {
    const OEFolderPath inbox = pathOf({"Main", "Inbox"});
    sim.addFolder(main, "Inbox");
    MessageDataWriter run;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        sim.addMessage(main, "Inbox", messageOf(seed), 0x01);
        run.add(inbox, messageOf(seed), 0x01);
    }
    ASSERT_EQ(backupRun(run, {inbox}), "ok");
    const MailSnapshot before = sim.snapshot();
    EXPECT_EQ(restoreFolders({inbox}), "ok");
    EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
}

TEST_F(MailRestoreTest, DamagedDataFilesFailWithTheirText) {
    // Two messages in one folder. Each case damages these bytes and wants both messages.
    const auto two = [](const OEFolderPath& folder) {
        return MessageDataWriter().add(folder, messageOf(1)).add(folder, messageOf(2));
    };
    struct Case {
        const char* name;
        std::function<std::string(const OEFolderPath&)> bytes;
        const char* failure;
        size_t restored;
    };
    const std::vector<Case> cases = {
        {"cut last message",
         [&](const OEFolderPath& folder) {
             // Drops the last byte, which lies inside the second message, so the first message is
             // restored before the file is found invalid.
             const std::string whole = two(folder).bytes();
             return whole.substr(0, whole.size() - 1);
         },
         kInvalid, 1},
        {"empty", [](const OEFolderPath&) { return std::string(); }, "", 0},
        // Its byte count wraps to 0 in 32 bits, and what follows would then
        // read as a whole entry.
        {"path length 0x80000000",
         [](const OEFolderPath& folder) {
             // Keeps the entry's bytes after its first 4 and replaces only its path length.
             return u32le(0x80000000) + MessageDataWriter().add(folder, messageOf(1)).bytes().substr(4);
         },
         kInvalid, 0},
        {"cut path length", [&](const OEFolderPath& folder) { return two(folder).bytes() + "\x01"; }, kInvalid, 2},
        {"cut header", [&](const OEFolderPath& folder) { return two(folder).bytes() + u32le(0); }, kInvalid, 2},
    };
    // An empty file is not a failure and restores nothing. Extra bytes after two whole entries
    // fail only after both messages are restored.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const OEFolderPath folder = pathOf({"Main", test.name});
        // Each case uses its own folder, named after the case, so the counts do not mix.
        const std::unique_ptr<OEBackupItem2> item = itemWanting(two(folder).map());
        EXPECT_EQ(notify(*item, test.bytes(folder)), test.failure);
        EXPECT_EQ(messagesIn("Main", test.name), test.restored);
    }
    // No case, failing or not, leaves a temporary mail file.
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
}

// Fails every read that touches the bytes from `from` up to `to`.
class FailingSource : public MemoryInputSource {
public:
    FailingSource(const std::string& bytes, uint64_t from, uint64_t to)
        : MemoryInputSource(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()), from_(from), to_(to) {}
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override {
        return (offset + length <= from_ || offset >= to_) && MemoryInputSource::read(buffer, length, offset);
    }

private:
    uint64_t from_, to_;
};

// Writes nothing; notes what it was handed.
class NotingSink : public OEBackupItem2::MessageSink {
public:
    // Accepts every message and records the folder it would go to.
    bool PrepareRestoreMessage(const MessageHeader&, const OEFolderPath& path) override {
        prepared.push_back(path.ToString().toUtf8());
        return true;
    }
    void RestoreMessage(const MessageHeader& header, const void* bytes) override {
        // Copies header.size bytes of the message.
        restored.emplace_back(static_cast<const char*>(bytes), header.size);
    }
    std::vector<std::string> prepared, restored;
};

TEST(MailRestoreEntries, OnlyWantedMessagesAreRead) {
    const OEFolderPath inbox = pathOf({"Main", "Inbox"}), sent = pathOf({"Main", "Sent"});
    const MessageDataWriter file =
        MessageDataWriter().add(sent, messageOf(1)).add(inbox, messageOf(2)).add(inbox, messageOf(3));
    const MessageMap wanted = MessageDataWriter().add(inbox, messageOf(3)).map();
    // A Sent entry with an empty message is exactly the bytes ahead of the first message's body,
    // so message 1's body starts at this offset.
    const size_t skipped = MessageDataWriter().add(sent, "").bytes().size();
    // The last byte of the file is the last byte of the wanted message.
    const size_t end = file.bytes().size();

    // The skipped messages' bytes are never read: failing reads there do
    // not matter.
    struct Case {
        const char* name;
        uint64_t from, to;
        const char* failure;
        size_t restored;
    };
    const std::vector<Case> cases = {
        {"in a skipped message", skipped, skipped + messageOf(1).size(), "", 1},
        {"in the wanted message", end - 1, end, kUnreadable, 0},
        {"in the first path length", 0, 4, kUnreadable, 0},
    };
    // A failure inside a skipped body does not matter, so skipped bodies are passed over without
    // being read. Failing the wanted message's last byte, or the first path length, fails the read
    // and restores nothing.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FailingSource source(file.bytes(), test.from, test.to);
        NotingSink sink;
        EXPECT_EQ(failureOf([&] { OEBackupItem2::RestoreEntries(source, wanted, sink); }), test.failure);
        EXPECT_EQ(sink.restored.size(), test.restored);
    }
    // A range at the end overlaps no read, so this source reads like a plain one.
    FailingSource source(file.bytes(), end, end);
    NotingSink sink;
    OEBackupItem2::RestoreEntries(source, wanted, sink);
    // Only the wanted message is prepared and restored, with its exact bytes.
    EXPECT_EQ(sink.prepared, std::vector<std::string>{inbox.ToString().toUtf8()});
    EXPECT_EQ(sink.restored, std::vector<std::string>{messageOf(3)});
}

TEST_F(MailRestoreTest, ADamagedTargetStoreIsLeftByteForByte) {
    const OEFolderPath inbox = pathOf({"Main", "Inbox"});
    sim.addFolder(main, "Inbox");
    sim.addMessage(main, "Inbox", messageOf(1));
    // Damages Main's folder table so the store cannot be opened.
    sim.damageFolderTable(main);
    // Every file of Main's store before the restore.
    const auto before = expresstest::filesBelow(sim.storeRoot(main));
    const MessageDataWriter file = MessageDataWriter().add(inbox, messageOf(2));
    const std::unique_ptr<OEBackupItem2> item = itemWanting(file.map());
    // The restore fails while preparing the first message, and every file of the store keeps its
    // bytes.
    EXPECT_EQ(notify(*item, file.bytes()),
              "[OERestorer::PrepareRestoreMessage] <error> Can't initialize IStoreNamespace");
    EXPECT_EQ(expresstest::filesBelow(sim.storeRoot(main)), before);
}

// The real monitor watches two folders of the current identity while a data
// file is restored into one of them. A change made after the restore by
// another process is reported after any report of the restore's writes, so
// a flush that shows that change alone shows that the restore reported
// nothing.
class MailRestoreConcurrency : public MailStoreTest {
protected:
    // Main gets two folders, and the monitor watches both.
    void SetUp() override {
        MailStoreTest::SetUp();
        main = sim.addIdentity("Main");
        sim.addFolder(main, "Inbox");
        sim.addFolder(main, "Zz");
        OEChangeMonitor::Install(&monitor);
        monitor.SetCollector(&collector);
        monitor.SetFolders({pathOf({"Main", "Inbox"}), pathOf({"Main", "Zz"})});
    }
    // The monitor is stopped, shut down and uninstalled before the base fixture tears down the
    // simulated store beneath it.
    void TearDown() override {
        monitor.Stop();
        monitor.Shutdown();
        OEChangeMonitor::Install(nullptr);
        MailStoreTest::TearDown();
    }

    // Waits until both folders are registered again after `registered`.
    bool watchedAgain(unsigned registered) {
        // Each start of watching registers both folders, so two more registrations than before
        // mean both are watched again.
        return expresstest::waitUntil(
            [&] { return sim.calls(testsupport::ExpressPoint::RegisterNotification) >= registered + 2; });
    }

    std::string main;
    std::atomic<uint64_t> now{0};
    RealtimeChangeCollector collector{[this] { return now += RealtimeChangeCollector::kQuietMs; }};
    OEChangeMonitor monitor;
};

TEST_F(MailRestoreConcurrency, TheRestoreIsNotReportedAndTheMonitorWatchesAgain) {
    const OEFolderPath inbox = pathOf({"Main", "Inbox"}), zz = pathOf({"Main", "Zz"});
    // Counts registrations before the monitor starts. Waiting for two more means both folders are
    // watched before the first restore.
    const unsigned first = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    monitor.Start();
    ASSERT_TRUE(watchedAgain(first));
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "whole");
        // New messages each time, into the watched folder.
        const unsigned seed = fails ? 10 : 20;
        const MessageDataWriter file = MessageDataWriter().add(inbox, messageOf(seed)).add(inbox, messageOf(seed + 1));
        // The file without its last byte, so the second message is cut.
        const std::string cut = file.bytes().substr(0, file.bytes().size() - 1);
        const unsigned registered = sim.calls(testsupport::ExpressPoint::RegisterNotification);
        const std::unique_ptr<OEBackupItem2> item = itemWanting(file.map());
        // The whole file restores with no failure; the cut one fails as an invalid data file.
        EXPECT_EQ(notify(*item, fails ? cut : file.bytes()), fails ? kInvalid : "");
        EXPECT_TRUE(monitor.IsRunning());
        // Whether the restore succeeded or failed, the monitor stays running and registers both
        // folders again.
        EXPECT_TRUE(watchedAgain(registered));

        // Another process adds this after the restore, into the folder the restore did not touch.
        sim.childAddMessage(main, "Zz", messageOf(seed + 2));
        std::vector<CString> changes;
        ASSERT_TRUE(expresstest::waitUntil([&] { return collector.flush(changes); }));
        // The flush holds only Zz's change, so the restore's writes to Inbox were never reported.
        EXPECT_EQ(changes, std::vector<CString>{itemPath({zz})});
    }
}

}  // namespace
