// The mail item's backup run on simulated stores, through the real backup
// operation onto a test device: what each run stores in its data file and
// message map, which folders and identities it walks, when update asks for
// a run, and how failures of the store and of the temporary file end up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/FileOutputTarget.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/MailIdentities.h"
#include "express/MessageMap.h"
#include "express/OEBackupItem2.h"
#include "express/OEChangeMonitor.h"
#include "express/OERestorer.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/errors/Faults.h"
#include "shared/TempFiles.h"
#include "support/ExpressTestTools.h"
#include "support/expressmail/ExpressMailSim.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using OutlookX::MessageMap;
using OutlookX::OEBackupItem2;
using OutlookX::OEFolderPath;
using testsupport::ExpressPoint;
using testsupport::MessageBuilder;
using testsupport::ScopedExpressFault;
using iterator = Index::FileStorageIndex::iterator;
using expresstest::temporaryMailFiles;

// With a fixed date, a message key depends only on the name passed to mail() and keyOf().
constexpr const char* kDate = "Mon, 1 Jan 2024 00:00:00 +0000";

OEFolderPath pathOf(std::initializer_list<const char*> components) {
    OEFolderPath path;
    for (const char* component : components) path.Append(CString::fromUtf8(component));
    return path;
}

// Selection entry made with OEFolderPath(true) plus the identity. For Bob the selection test
// expects neither a stored message nor an opened store.
OEFolderPath accountsOf(const char* identity) {
    OEFolderPath path(true);
    path.Append(CString::fromUtf8(identity));
    return path;
}

std::string mail(const std::string& name, size_t body = 40) {
    // Built with Message-ID "<name@brimvel>" and kDate, the same pair keyOf hashes, so tests can
    // compare stored keys with keyOf(name).
    return MessageBuilder().messageId("<" + name + "@brimvel>").date(kDate).subject(name).bodyOfSize(body).build();
}

std::string keyOf(const std::string& name) {
    const OEStore::MessageKey key = OEStore::HashMessageIdAndDate("<" + name + "@brimvel>", kDate);
    return std::string(key.bytes.begin(), key.bytes.end());
}

// Four bytes, least significant first; readU32 below reads the same order back.
std::string u32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

uint32_t readU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// One message of a data file as the format gives it.
struct Entry {
    std::string path;  // the text form, in UTF-8
    std::string key;
    uint32_t flags = 0;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};

// Entry layout: u32 count of UTF-16 units, the units low byte first, the 16-byte key, u32 flags,
// u32 size, then the message. A five-unit path with a 100-byte message gives 4 + 10 + 24 + 100 =
// 138 bytes.
std::string entryBytes(const Entry& entry) {
    const std::u16string text = CString::fromUtf8(entry.path).str();
    std::string bytes = u32(static_cast<uint32_t>(text.size()));
    for (const char16_t unit : text) bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes + entry.key + u32(entry.flags) + u32(static_cast<uint32_t>(entry.bytes.size())) + entry.bytes;
}

// The entries of a data file; a cut file fails the test.
std::vector<Entry> parse(const std::string& file) {
    std::vector<Entry> entries;
    // Parsing stops exactly at the end of the file. A remainder too short for its next field adds
    // a failure and returns the entries read so far.
    for (size_t at = 0; at < file.size();) {
        Entry entry;
        if (file.size() - at < 4) {
            ADD_FAILURE() << "cut in a path length at " << at;
            break;
        }
        const size_t units = readU32(file, at);
        at += 4;
        // 24 is the 16-byte key plus the flags and size words. The check at 559 keeps at at or
        // below the size, so this subtraction cannot wrap.
        if (file.size() - at < 2 * units + 24) {
            ADD_FAILURE() << "cut in a path or a header at " << at;
            break;
        }
        std::u16string text;
        for (size_t i = 0; i < units; ++i)
            text.push_back(static_cast<char16_t>(static_cast<uint8_t>(file[at + 2 * i]) |
                                                 (static_cast<uint8_t>(file[at + 2 * i + 1]) << 8)));
        entry.path = CString(text).toUtf8();
        at += 2 * units;
        entry.key = file.substr(at, 16);
        entry.flags = readU32(file, at + 16);
        const uint32_t size = readU32(file, at + 20);
        at += 24;
        if (file.size() - at < size) {
            ADD_FAILURE() << "cut in a message at " << at;
            break;
        }
        entry.bytes = file.substr(at, size);
        at += size;
        entries.push_back(entry);
    }
    return entries;
}

std::string text(const OEFolderPath& path) {
    return path.ToString().toUtf8();
}

std::string translated(const char16_t* key) {
    return CLangDictionary::Translate(key).toUtf8();
}

// Reads the data file of every stored run back through the restore, which
// undoes the compression and the encryption: by run name.
class DataFileReader : public OEBackupItem2 {
public:
    DataFileReader(BackupStorageInfo* storage, std::map<std::string, std::string>& files)
        : OEBackupItem2(storage, false), files_(files) {}

    // For every message-map child it queues each chunk child to be written to a new temporary file
    // and remembers the map's name, so the notification knows which run a file belongs to.
    void restore(RestoreOperation* operation, iterator record) override {
        Index::FileStorageIndex* index = storage->getIndex();
        for (iterator map = index->begin(index->getIterator(record)); !map.isEnd(); ++map) {
            if (map.getSign() != MessageMapType) continue;
            for (iterator child = index->begin(map); !child.isEnd(); ++child) {
                if (child.getSign() != ChunkType) continue;
                // The chunks are kept alive in chunks_ because each queued step is handed a raw
                // pointer to one.
                chunks_.emplace_back(child.createItemAs<FileChunk>(storage));
                const CString file = Util::GetTempFileName(u"tst");
                runs_[file] = map.getName().toUtf8();
                operation->queueFinishStep(new TempFileOutputTarget(file, u"data"), chunks_.back().get(), this);
            }
        }
    }
    void restoreNotification(RestoreOperation*, BackupOutputTarget* target) override {
        auto* file = dynamic_cast<FileOutputTarget*>(target);
        ASSERT_TRUE(file);
        // The target is closed before the same file is opened for reading below.
        file->close();
        std::ifstream in(file->fileName().toUtf8(), std::ios::binary);
        // runs_ is keyed by file name, so the first run's file ends up under "1".
        files_[runs_[file->fileName()]] = std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::map<std::string, std::string>& files_;
    std::vector<std::unique_ptr<FileChunk>> chunks_;
    std::map<CString, std::string> runs_;
};

// Keeps the operation's file size under a limit for its scope, so that
// writing more fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process. The hard limit is kept as it was.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The saved limit and the default handler are put back in the reverse order of the
    // constructor.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit saved_{};
};

class MailBackupRun : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerExpressRecords();
        useTarget("target");
        // Into the machine settings the fixture has just put in place.
        sim.install();
        // COM is initialized for each test and released in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Short names: a message of a top folder has a path of five units.
        al = sim.addIdentity("Al");
        sim.addFolder(al, "I");
        sim.addFolder(al, "S");
    }
    void TearDown() override {
        CoUninitialize();
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        StorageTestFixture::TearDown();
    }

    void useTarget(const std::string& name) {
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at(name));
        services.target = device;
    }

    static CString selectionOf(const std::vector<OEFolderPath>& selection) {
        // The selection text is "///E/" followed by the joined folder paths.
        return CString(u"///E/") + OutlookX::JoinOEFolderPaths(selection);
    }

    std::string backupMail(const std::vector<OEFolderPath>& selection, IBackupHandlerEvents* sink = nullptr) {
        BackupOperation operation(device, u"alice", {selectionOf(selection)}, false, true, u"AES", u"pw", nullptr);
        // Retries do not wait, so the failure tests stay fast.
        operation.waitBeforeRetry = [](DWORD) {};
        operation.report = std::make_shared<BackupReport>();
        operation.sink = sink;
        const std::string result = optest::outcome(operation);
        // The run's index is closed and the cache dropped, so the helpers below open the index
        // file themselves on a fresh view.
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) view->closeIndex();
        StorageInfoOperation::DropCached();
        return result;
    }

    // The stored maps, newest first, with how many chunks each has.
    struct StoredRun {
        std::string name;
        OutlookX::MessageFolderMap folders;
        int chunks = 0;
    };
    // Lists the message-map children of the mail record in index order and counts each one's
    // chunks; it is empty while no mail record exists.
    std::vector<StoredRun> storedRuns() {
        std::vector<StoredRun> runs;
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(device, u"alice"), 0);
        const iterator mail = index.find(u"///E/");
        if (mail.isEnd()) return runs;
        for (iterator child = index.begin(mail); !child.isEnd(); ++child) {
            if (child.getSign() != MessageMapType) continue;
            // Made with no storage, since only the map's own record is read.
            const std::unique_ptr<MessageMap> map(child.createItemAs<MessageMap>(nullptr));
            StoredRun run{child.getName().toUtf8(), map->Folders(), 0};
            for (iterator chunk = index.begin(child); !chunk.isEnd(); ++chunk)
                run.chunks += chunk.getSign() == ChunkType;
            runs.push_back(run);
        }
        return runs;
    }
    std::vector<std::string> storedFolders() {
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(device, u"alice"), 0);
        const std::unique_ptr<OEBackupItem2> item(index.find(u"///E/").createItemAs<OEBackupItem2>(nullptr));
        std::vector<std::string> texts;
        if (item)
            for (const OEFolderPath& folder : item->storedFolders) texts.push_back(text(folder));
        return texts;
    }
    // Swaps the factory for OutlookExpressItem2Type to DataFileReader, restores with "pw", and
    // then registers the express records again to put the normal factories back.
    std::map<std::string, std::string> storedDataFiles() {
        std::map<std::string, std::string> files;
        registerStorableItemType(OutlookExpressItem2Type, [&files](BackupStorageInfo* storage, bool) {
            return new DataFileReader(storage, files);
        });
        {
            RestoreOperation restore(device, u"alice", std::vector<CString>{u"///E/"}, u"pw", false, 0);
            restore.ignoreReleaseDelayMs = 0;
            EXPECT_EQ(optest::outcome(restore), "ok");
        }
        StorageInfoOperation::DropCached();
        registerExpressRecords();
        return files;
    }

    // The item of the stored record, as a run would make it for the selection.
    struct StoredItem {
        // The view is declared before the item, so the item is destroyed first while the view it
        // was made over still exists.
        std::unique_ptr<BackupStorageInfo> view;
        std::unique_ptr<OEBackupItem2> item;
        iterator record;
    };
    StoredItem storedItem(const std::vector<OEFolderPath>& selection) {
        StoredItem stored;
        stored.view = std::make_unique<BackupStorageInfo>(
            std::make_unique<Index::FileStorageIndex>(StorageInfoOperation::getIndexFilePath(device, u"alice"), 0));
        stored.record = stored.view->getIndex()->find(u"///E/");
        stored.item.reset(stored.record.createItemAs<OEBackupItem2>(stored.view.get()));
        if (stored.item) stored.item->setSelection(selectionOf(selection));
        return stored;
    }


    testsupport::ExpressMailSim sim;
    std::string al;
    std::shared_ptr<testsupport::TestFolderDevice> device;
    optest::ReportLines report;
};

TEST_F(MailBackupRun, AFirstRunStoresTheSelectedFoldersInOneDataFileThatGivesTheMailboxBack) {
    const OEFolderPath inbox = pathOf({"Al", "I"}), sent = pathOf({"Al", "S"});
    // "Other" is not selected, so its message must appear neither in the map nor in the data file.
    sim.addFolder(al, "Other");
    sim.addMessage(al, "Other", mail("other"));
    std::vector<Entry> expected;
    for (const auto& [folder, path] : {std::pair{"I", inbox}, std::pair{"S", sent}})
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::string(folder) + std::to_string(i);
            // Message 1 of each folder is unread, and the entry must carry the same flag.
            const uint32_t flags = i == 1 ? MSG_UNREAD : 0;
            // Messages of more than one piece go through whole.
            expected.push_back({text(path), keyOf(name), flags, mail(name, i == 2 ? 70000 : 40)});
            sim.addMessage(al, folder, expected.back().bytes, flags);
        }
    const testsupport::MailSnapshot before = sim.snapshot();

    ASSERT_EQ(backupMail({inbox, sent}), "ok");
    EXPECT_EQ(report.lines, std::vector<std::string>{});
    const std::vector<StoredRun> runs = storedRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The first run is named "1" and stores its data file as a single chunk.
    EXPECT_EQ(runs[0].name, "1");
    EXPECT_EQ(runs[0].chunks, 1);
    std::map<std::string, size_t> keys;
    for (const auto& [folder, set] : runs[0].folders) keys[text(folder)] = set.size();
    EXPECT_EQ(keys, (std::map<std::string, size_t>{{text(inbox), 3}, {text(sent), 3}}));
    EXPECT_EQ(storedFolders(), (std::vector<std::string>{text(inbox), text(sent)}));

    const std::map<std::string, std::string> files = storedDataFiles();
    ASSERT_EQ(files.size(), 1u);
    // Entries come in the order they were added, I0 to I2 and then S0 to S2, and the file must
    // equal the entries' bytes exactly.
    const std::string& file = files.at("1");
    EXPECT_EQ(parse(file), expected);
    std::string bytes;
    for (const Entry& entry : expected) bytes += entryBytes(entry);
    EXPECT_EQ(file, bytes);
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});

    // Written back into a wiped store, the entries are the mailbox again.
    sim.deleteFolder(al, "I");
    sim.deleteFolder(al, "S");
    OutlookX::OERestorer restorer(OutlookX::MakeIdentityMap(true));
    for (const Entry& entry : parse(file)) {
        OutlookX::MessageHeader header;
        std::memcpy(header.key.bytes.data(), entry.key.data(), 16);
        header.flags = entry.flags;
        header.size = static_cast<uint32_t>(entry.bytes.size());
        // Each entry has to be prepared under its folder path before its bytes are written.
        ASSERT_TRUE(restorer.PrepareRestoreMessage(header, OEFolderPath(CString::fromUtf8(entry.path))));
        restorer.RestoreMessage(header, entry.bytes.data());
    }
    // An empty diff means the store matches the snapshot taken before the backup.
    EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
}

TEST_F(MailBackupRun, LaterRunsStoreOnlyWhatNoRunStoredBefore) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    sim.addMessage(al, "I", mail("first"));
    ASSERT_EQ(backupMail({inbox}), "ok");

    // The head's size is measured first so that the body brings the whole message to exactly 100
    // bytes.
    const size_t head = MessageBuilder().messageId("<new@brimvel>").date(kDate).build().size();
    const std::string hundred = MessageBuilder().messageId("<new@brimvel>").date(kDate).bodyOfSize(100 - head).build();
    ASSERT_EQ(hundred.size(), 100u);
    sim.addMessage(al, "I", hundred);
    ASSERT_EQ(backupMail({inbox}), "ok");
    std::vector<StoredRun> runs = storedRuns();
    ASSERT_EQ(runs.size(), 2u);
    // The newest run comes first and holds only the new message.
    EXPECT_EQ(runs[0].name, "2");
    EXPECT_EQ(runs[0].chunks, 1);
    ASSERT_EQ(runs[0].folders.size(), 1u);
    EXPECT_EQ(runs[0].folders.begin()->second.size(), 1u);
    const std::string file = storedDataFiles().at("2");
    // 4 + 2 * 5 + 24 + 100.
    EXPECT_EQ(file.size(), 138u);
    EXPECT_EQ(parse(file), (std::vector<Entry>{{text(inbox), keyOf("new"), 0, hundred}}));

    // Nothing new: no map, and the temporary file is gone.
    ASSERT_EQ(backupMail({inbox}), "ok");
    EXPECT_EQ(storedRuns().size(), 2u);
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
}

TEST_F(MailBackupRun, OnlySelectedFoldersAreStoredAndOnlyTheirIdentitiesOpened) {
    const std::string bob = sim.addIdentity("Bob");
    sim.addFolder(bob, "I");
    sim.addMessage(bob, "I", mail("bob"));
    sim.addMessage(al, "I", mail("copied"));
    sim.addMessage(al, "S", mail("copied"));
    sim.addFolder(al, "I/Sub");
    sim.addMessage(al, "I/Sub", mail("sub"));
    sim.addFolder(al, "Archive/Deep");
    sim.addMessage(al, "Archive/Deep", mail("deep"));
    const OEFolderPath inbox = pathOf({"Al", "I"}), sent = pathOf({"Al", "S"}),
                       deep = pathOf({"Al", "Archive", "Deep"});

    ASSERT_EQ(backupMail({inbox, sent, deep, accountsOf("Bob")}), "ok");
    const std::vector<StoredRun> runs = storedRuns();
    ASSERT_EQ(runs.size(), 1u);
    std::map<std::string, std::set<std::string>> stored;
    for (const auto& [folder, keys] : runs[0].folders)
        for (const OEStore::MessageKey& key : keys)
            stored[text(folder)].insert(std::string(key.bytes.begin(), key.bytes.end()));
    const std::map<std::string, std::set<std::string>> expected = {
        {text(inbox), {keyOf("copied")}}, {text(sent), {keyOf("copied")}}, {text(deep), {keyOf("deep")}}};
    EXPECT_EQ(stored, expected);
    // Bob's store must never be opened, and Al's is opened once for all three of its folders.
    EXPECT_EQ(sim.storeOpens(bob), 0u);
    EXPECT_EQ(sim.storeOpens(al), 1u);
}

TEST_F(MailBackupRun, UpdateAsksForARunOnlyWhenASelectedFolderHoldsAnUnstoredMessage) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    sim.addMessage(al, "I", mail("first"));
    {
        // No run stored anything yet.
        BackupStorageInfo empty(std::make_unique<Index::FileStorageIndex>(tree.at("empty.dat"), 2));
        // An item over an index with no runs asks for a run when given the end record.
        OEBackupItem2 item(selectionOf({inbox}), &empty);
        EXPECT_TRUE(item.update(Index::FileStorageIndex::end()));
    }
    ASSERT_EQ(backupMail({inbox}), "ok");
    const auto update = [&] {
        StoredItem stored = storedItem({inbox});
        EXPECT_TRUE(stored.item);
        return stored.item && stored.item->update(stored.record);
    };
    EXPECT_FALSE(update());
    sim.addMessage(al, "I", mail("second"));
    EXPECT_TRUE(update());
    {
        // A message that cannot be keyed could not be stored either.
        ScopedExpressFault unkeyable(ExpressPoint::OpenMessageAsMime);
        EXPECT_FALSE(update());
    }
    // A message already stored under one folder is new in another.
    sim.addMessage(al, "S", mail("first"));
    ASSERT_EQ(backupMail({inbox}), "ok");
    EXPECT_FALSE(update());
    StoredItem both = storedItem({inbox, pathOf({"Al", "S"})});
    EXPECT_TRUE(both.item->update(both.record));
}

TEST_F(MailBackupRun, UpdateOverManyLargeStoredMessagesReadsOnlyTheirHeads) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    std::vector<std::string> heads;
    MessageMap map;
    map.SetName(u"1");
    // 200 keys go into a map named "1" under a new mail record, so all 200 large messages count as
    // stored without any backup having run.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "big" + std::to_string(i);
        heads.push_back(MessageBuilder().messageId("<" + name + "@brimvel>").date(kDate).build());
        OEStore::MessageKey key;
        const std::string bytes = keyOf(name);
        std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
        map.Add(inbox, key);
    }
    constexpr uint32_t kSize = 1u << 20;
    sim.addLargeMessages(al, "I", heads, kSize);
    BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(tree.at("index.dat"), 2));
    OEBackupItem2 record(nullptr, false);
    const iterator mail = view.getIndex()->insert(view.getIndex()->root(), &record);
    view.getIndex()->insert(mail, &map);
    std::unique_ptr<OEBackupItem2> item(mail.createItemAs<OEBackupItem2>(&view));
    ASSERT_TRUE(item);
    item->setSelection(selectionOf({inbox}));

    const uint64_t before = sim.counters().messageBytesRead;
    EXPECT_FALSE(item->update(mail));
    // A few pieces of each head, far from a whole message each.
    EXPECT_LT(sim.counters().messageBytesRead - before, heads.size() * kSize / 64);
}

TEST_F(MailBackupRun, StoreFailuresSkipTheMessageOrEndTheRunWithoutATemporaryFile) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    sim.addMessage(al, "I", mail("one"));
    // No head to key it by, and no byte to key it by either.
    sim.addMessage(al, "I", "");
    sim.addMessage(al, "I", mail("three"));
    // A skipped message is named under "Al\I" by its subject; the empty message has an empty
    // subject.
    const auto skipped = [](const char* subject) {
        return "Al\\I: " +
               FormatString(CLangDictionary::Translate(u"ErrMailMessageNotRead"), CString::fromUtf8(subject)).toUtf8();
    };
    // Makes sure the key has a translation, so expected lines cannot match just because both sides
    // fall back to the bare key.
    ASSERT_NE(translated(u"ErrMailMessageNotRead"), "ErrMailMessageNotRead");
    const std::string runEnded = selectionOf({inbox}).toUtf8() + ": " + translated(u"ErrReadingMessageData");
    using platform::faults::Rule;
    const struct {
        const char* name;
        std::optional<ExpressPoint> point;
        Rule rule;
        std::vector<std::string> lines;
        // The keys of the stored run; none: no run was stored.
        std::optional<std::set<std::string>> keys;
    } cases[] = {
        {"no fault", std::nullopt, {}, {skipped("")}, std::set<std::string>{keyOf("one"), keyOf("three")}},
        {"key fails",
         ExpressPoint::OpenMessageAsMime,
         Rule::once(E_FAIL),
         {skipped("one"), skipped("")},
         std::set<std::string>{keyOf("three")}},
        {"stream open fails",
         ExpressPoint::OpenMessageAsStream,
         Rule::once(E_FAIL),
         {skipped("one"), skipped("")},
         std::set<std::string>{keyOf("three")}},
        {"Stat fails",
         ExpressPoint::Stat,
         Rule::once(E_FAIL),
         {skipped("one"), skipped("")},
         std::set<std::string>{keyOf("three")}},
        {"Read fails", ExpressPoint::Read, testsupport::shortTransfer(20), {runEnded}, std::nullopt},
        {"Read is short", ExpressPoint::Read, testsupport::shortTransfer(20, S_OK), {runEnded}, std::nullopt},
        {"listing fails",
         ExpressPoint::GetFirstMessage,
         Rule::once(E_FAIL),
         {"Al\\I: " + translated(u"ErrMailFolderNotListed")},
         std::nullopt},
    };
    int target = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own new target, so every case's backup is a first run.
        useTarget("target" + std::to_string(++target));
        report.lines.clear();
        {
            std::optional<ScopedExpressFault> fault;
            if (c.point) fault.emplace(*c.point, c.rule);
            // The run itself ends "ok" even when it fails; failures show only in the report lines
            // and in what got stored.
            ASSERT_EQ(backupMail({inbox}), "ok");
        }
        EXPECT_EQ(report.lines, c.lines);
        const std::vector<StoredRun> runs = storedRuns();
        if (!c.keys) {
            EXPECT_EQ(runs.size(), 0u);
        } else if (runs.size() == 1u && runs[0].folders.size() == 1u) {
            std::set<std::string> keys;
            for (const OEStore::MessageKey& key : runs[0].folders.begin()->second)
                keys.insert(std::string(key.bytes.begin(), key.bytes.end()));
            EXPECT_EQ(keys, *c.keys);
        } else {
            ADD_FAILURE() << runs.size() << " runs";
        }
        EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
    }
}

TEST_F(MailBackupRun, AFullTemporaryDiskEndsTheRunAndLeavesNoFile) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    sim.addMessage(al, "I", mail("small"));
    sim.addLargeMessages(al, "I", {MessageBuilder().messageId("<large@brimvel>").date(kDate).build()}, 1u << 20);
    {
        // The 256 KiB limit is below the 1 MiB message, so the temporary file cannot hold it. The
        // limit is lifted at the end of the scope, before the index is read.
        const FileSizeLimit limit(256 * 1024);
        ASSERT_EQ(backupMail({inbox}), "ok");
    }
    EXPECT_EQ(report.lines,
              std::vector<std::string>{selectionOf({inbox}).toUtf8() + ": " + translated(u"MsgErrorMailTempFile")});
    EXPECT_EQ(storedRuns().size(), 0u);
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
}

TEST_F(MailBackupRun, AnIdentityWhoseStoreCannotBeOpenedLeavesTheOthersStored) {
    const std::string bob = sim.addIdentity("Bob");
    sim.addFolder(bob, "I");
    sim.addMessage(bob, "I", mail("bob"));
    sim.addMessage(al, "I", mail("al"));
    const std::vector<OEFolderPath> selection = {pathOf({"Al", "I"}), pathOf({"Bob", "I"})};
    const std::string line = "Al: " + translated(u"ErrMailIdentityNotOpened");
    for (const bool damaged : {false, true}) {
        // Al's store fails either through a damaged folder table or through Initialize failing
        // every time, and each way gets its own target.
        SCOPED_TRACE(damaged ? "damaged folder table" : "Initialize fails");
        useTarget(damaged ? "damaged" : "refused");
        report.lines.clear();
        std::optional<platform::faults::ScopedFault> refused;
        if (damaged)
            sim.damageFolderTable(al);
        else
            refused.emplace("IStoreNamespace.Initialize." + al, platform::faults::Rule::always(E_FAIL));
        // Al's store files are listed before the run and compared after it, so the failed open
        // must leave them as they were.
        const auto files = expresstest::filesBelow(sim.storeRoot(al));
        ASSERT_EQ(backupMail(selection), "ok");
        EXPECT_EQ(report.lines, std::vector<std::string>{line});
        const std::vector<StoredRun> runs = storedRuns();
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].folders.size(), 1u);
        EXPECT_EQ(text(runs[0].folders.begin()->first), text(pathOf({"Bob", "I"})));
        EXPECT_EQ(expresstest::filesBelow(sim.storeRoot(al)), files);

        // Update passes over it as well and still finds the other's news.
        sim.addMessage(bob, "I", mail(damaged ? "bob3" : "bob2"));
        StoredItem stored = storedItem(selection);
        EXPECT_TRUE(stored.item->update(stored.record));
    }
}

// What a run cannot reach after a first backup is named on every later run,
// once, whether the run stores something or finds nothing new. Each case has
// identities of its own, since the damage stays in the store.
TEST_F(MailBackupRun, WhatARunCannotReachIsNamedOnEveryRun) {
    const std::string notOpened = ": " + translated(u"ErrMailIdentityNotOpened");
    const std::string missing = ": " + translated(u"MsgItemMissing");
    ASSERT_NE(translated(u"MsgItemMissing"), "MsgItemMissing");
    // Gathers every identity created so far, so the last case can remove the user names of all of
    // them.
    std::vector<std::string> everyIdentity = {al};
    struct Case {
        const char* name;
        std::function<void(const std::string& x, const std::string& y)> damage;
        // With X and Y for the case's user names.
        std::vector<std::string> lines;
        // Where a new message can still be found, if anywhere.
        std::optional<bool> newsInX;
    };
    const std::vector<Case> cases = {
        {"damaged folder table",
         [&](const std::string& x, const std::string&) { sim.damageFolderTable(x); },
         {"X" + notOpened},
         false},
        {"vanished folder",
         [&](const std::string& x, const std::string&) { sim.deleteFolder(x, "S"); },
         {"X\\S" + missing},
         true},
        {"vanished identity",
         [&](const std::string&, const std::string& y) { sim.removeUserName(y); },
         {"Y\\I" + missing},
         true},
        {"no identity listed",
         [&](const std::string&, const std::string&) {
             for (const std::string& identity : everyIdentity) sim.removeUserName(identity);
         },
         {"X" + notOpened, "Y" + notOpened},
         std::nullopt},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case numbers its identities, such as X1 and Y1, because damage stays in the
        // simulated store.
        const std::string n = std::to_string(++number), xName = "X" + n, yName = "Y" + n;
        const std::string x = sim.addIdentity(xName), y = sim.addIdentity(yName);
        everyIdentity.insert(everyIdentity.end(), {x, y});
        sim.addFolder(x, "I");
        sim.addFolder(x, "S");
        sim.addFolder(y, "I");
        sim.addMessage(x, "I", mail("x" + n));
        sim.addMessage(y, "I", mail("y" + n));
        const std::vector<OEFolderPath> selection = {pathOf({xName.c_str(), "I"}), pathOf({xName.c_str(), "S"}),
                                                     pathOf({yName.c_str(), "I"})};
        useTarget("reach" + n);
        report.lines.clear();
        ASSERT_EQ(backupMail(selection), "ok");
        ASSERT_EQ(report.lines, std::vector<std::string>{});

        c.damage(x, y);
        std::vector<std::string> lines;
        // Puts the case number after the first letter, so "X\S..." becomes "X1\S...".
        for (std::string line : c.lines) lines.push_back(line.insert(1, n));
        // Two runs after the damage must each name what they cannot reach exactly once, and
        // neither may store a new run.
        for (int run = 0; run < 2; ++run) {
            report.lines.clear();
            ASSERT_EQ(backupMail(selection), "ok");
            EXPECT_EQ(report.lines, lines) << "run " << run;
        }
        EXPECT_EQ(storedRuns().size(), 1u);
        if (!c.newsInX) continue;
        // A run that stores what it can reach names the rest once.
        sim.addMessage(*c.newsInX ? x : y, "I", mail("news" + n));
        report.lines.clear();
        ASSERT_EQ(backupMail(selection), "ok");
        EXPECT_EQ(report.lines, lines);
        EXPECT_EQ(storedRuns().size(), 2u);
    }
}

// A selected folder whose messages cannot be listed is named on every run
// after a first backup, also by runs that find nothing new and store nothing.
TEST_F(MailBackupRun, ASelectedFolderThatCannotBeListedIsNamedOnEveryRun) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    sim.addMessage(al, "I", mail("first"));
    const std::vector<std::string> line = {"Al\\I: " + translated(u"ErrMailFolderNotListed")};
    for (const ExpressPoint point : {ExpressPoint::GetFirstMessage, ExpressPoint::OpenFolder}) {
        SCOPED_TRACE(testsupport::pointName(point));
        useTarget(testsupport::pointName(point));
        ASSERT_EQ(backupMail({inbox}), "ok");
        // The first backup ran before the fault; from here on the folder cannot be listed for the
        // rest of this pass.
        const ScopedExpressFault unlistable(point);
        for (int run = 0; run < 2; ++run) {
            report.lines.clear();
            ASSERT_EQ(backupMail({inbox}), "ok");
            EXPECT_EQ(report.lines, line) << "run " << run;
        }
        EXPECT_EQ(storedRuns().size(), 1u);
    }
}

// The change monitor's threads run while the tests watch it pause.
class MailBackupRunConcurrency : public MailBackupRun {
protected:
    void SetUp() override {
        MailBackupRun::SetUp();
        // The monitor is installed before it starts. TearDown stops it, shuts it down and then
        // uninstalls it.
        OutlookX::OEChangeMonitor::Install(&monitor);
        monitor.SetFolders({pathOf({"Al", "I"})});
        monitor.Start();
    }
    void TearDown() override {
        monitor.Stop();
        monitor.Shutdown();
        OutlookX::OEChangeMonitor::Install(nullptr);
        MailBackupRun::TearDown();
    }

    OutlookX::OEChangeMonitor monitor;
};

TEST_F(MailBackupRunConcurrency, TheMonitorIsPausedWhileTheStoreIsWalkedAndRunsAgainAfterwards) {
    const OEFolderPath inbox = pathOf({"Al", "I"});
    sim.addMessage(al, "I", mail("one"));
    ASSERT_TRUE(monitor.IsRunning());
    std::vector<bool> runningWhileWalked;
    optest::StatusSink sink;
    const std::string walking = translated(u"MsgScanningItem");
    // Records whether the monitor was running each time a status starting with the scanning text
    // arrives.
    sink.onText = [&](const CString& status) {
        if (status.toUtf8().starts_with(walking)) runningWhileWalked.push_back(monitor.IsRunning());
    };
    ASSERT_EQ(backupMail({inbox}, &sink), "ok");
    EXPECT_TRUE(monitor.IsRunning());
    {
        // A run that ends in an error lets it run again too.
        ScopedExpressFault failing(ExpressPoint::Read, testsupport::shortTransfer(0));
        sim.addMessage(al, "I", mail("two"));
        ASSERT_EQ(backupMail({inbox}, &sink), "ok");
        EXPECT_EQ(report.lines.size(), 1u);
    }
    EXPECT_TRUE(monitor.IsRunning());
    // The first run's item is new and walks once; the second asks first
    // whether anything is new.
    EXPECT_EQ(runningWhileWalked, std::vector<bool>(3, false));
}

}  // namespace
