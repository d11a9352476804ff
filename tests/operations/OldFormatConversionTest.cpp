// Converting storages of the old format (written by the fixture writer) in
// place: the records and chunks of every kind of legacy item, for the
// shared storage and a named storage user; a run stopped midway and run
// again; data that would be lost is refused; devices without local folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "LegacyStorageWriter.h"
#include "StorageTestFixture.h"
#include "backup/FileChunk.h"
#include "backup/IconStorage.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/PipeMaker.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "filesystem/FileBackupItem.h"
#include "filesystem/FileSystemItems.h"
#include "filesystem/FolderBackupItem.h"
#include "operations/BackupOperation.h"
#include "operations/CheckStorageFormatOperation.h"
#include "operations/CheckTargetIsWritableOperation.h"
#include "operations/OperationsPack.h"
#include "operations/OutlookBackupItemConverter.h"
#include "operations/OutlookExpressBackupItemConverter.h"
#include "operations/RestoreOperation.h"
#include "operations/UpgradeStorageOperation.h"
#include "outlook/MicrosoftOutlookBackupItem.h"
#include "outlook/Outlook97BackupItem.h"
#include "outlook/OutlookRecords.h"
#include "platform/time/FileTime.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/StringUtils.h"
#include "support/TestEnvironment.h"
#include "support/TestMultiDiscDevice.h"
#include "support/TestRemoteDevice.h"

namespace optest {
namespace {

namespace fs = std::filesystem;
using fixtures::LegacyItem;

// The password the legacy writer encrypts item data with; readChunk and the restores use it to
// read converted chunks back.
constexpr char kPassword[] = "old secret";

// One record of the converted index: its depth, code, name and chunk.
struct Record {
    // Nesting level below the index root: 0 for top-level items, 1 for their children, and so on.
    int depth;
    // Four-character record code from typeText, such as "file", "fldr" or "chnk".
    std::string type;
    // Record name as UTF-8; chunk records have an empty name, which the expected shape shows as a
    // trailing space.
    std::string name;
};

// Turns a record's DWORD code into four characters, lowest byte first: a code of 0x6B6E6863 gives
// 'c','h','n','k', that is "chnk".
std::string typeText(DWORD type) {
    std::string text;
    for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(type >> (8 * i)));
    return text;
}

// The chunk a converted record holds, if any.
FileChunk* chunkOf(StorableItem* item) {
    // Casts are tried in turn: a bare chunk record is its own chunk, a file item answers its first
    // chunk, and an Outlook 97 item or an Express mail folder answers its single chunk. Anything
    // else answers nullptr, such as folders, the info record and the Outlook item whose chunks are
    // child records.
    if (auto* chunk = dynamic_cast<FileChunk*>(item)) return chunk;
    if (auto* file = dynamic_cast<FileBackupItem*>(item)) return file->firstChunk;
    if (auto* ol97 = dynamic_cast<Outlook::Outlook97BackupItem*>(item)) return ol97->chunk.get();
    if (auto* folder = dynamic_cast<Outlook::OutlookExpressMailFolder*>(item)) return folder->chunk.get();
    return nullptr;
}

// Base for all tests here: a test folder device over tree "target", with the file-system, Outlook
// and Express record types registered so the index can create items; the storage user comes from
// the virtual storageUser.
class OldFormatFixture : public StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        // Item types are registered before any test reads an index, because createItem builds
        // items through them.
        registerFileSystemItems();
        registerOutlookRecords();
        registerExpressRecords();
        services.userName = storageUser();
        useDevice();
    }
    // The named storage user by default; the parameterised suite overrides it, using an empty name
    // for the shared storage.
    virtual CString storageUser() const { return u"alice"; }
    // Registers an empty factory for each of the seven item types and resets the file-forest
    // factory, so the registrations made in SetUp do not reach later tests.
    void TearDown() override {
        for (DWORD type : {FileItemType, VersionedFileItemType, FolderItemType, OutlookItemType, Outlook97ItemType,
                           OutlookExpressItemType, OutlookExpressFolderType})
            registerStorableItemType(type, {});
        setFileForestFactory({});
        StorageTestFixture::TearDown();
    }

    // A device as it is made for every operation: it detects the format
    // when it is opened.
    void useDevice() {
        // Makes a fresh device on each call, so a storage written or converted since the last call
        // is detected anew; services.target is updated to match.
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
    }

    CString user() const { return services.userName; }
    // Local folder of the storage root on the device, where the legacy writer puts its files.
    fs::path storageRoot() const { return fs::path(device->getPath({StorageRoot, {}}, {}).toUtf8()); }
    // Source paths of the legacy items live below tree/home, and restores write back there.
    std::string home(const std::string& relative) const { return (tree / "home" / relative).string(); }

    // Five legacy items, one of each kind: a single file with an icon, a folder holding files two
    // levels deep (a.jpg being 70000 bytes), an Outlook item with two .pst files and a folder
    // list, an Outlook 97 item, and an Outlook Express item whose folder tokens map folders to
    // .dbx files.
    std::vector<LegacyItem> items() const {
        return {
            {home("Documents/report.txt"),
             "-1",
             "item1",
             true,
             true,
             0x5F5E1001,
             {},
             {{"report.txt", "The quarterly report.\n"}},
             std::string("ICONBYTES"),
             {}},
            {home("Photos"),
             "0",
             "item2",
             false,
             true,
             0x5F5E1002,
             {},
             {{"a.jpg", std::string(70000, 'a')}, {"2020/b.jpg", "bbb"}, {"2020/deeper/c.jpg", "c"}},
             std::nullopt,
             {}},
            {"///O/",
             "0",
             "item3",
             true,
             false,
             0x5F5E1003,
             "Inbox|Sent Items",
             {{"outlook1.pst", "first pst"}, {"outlook2.pst", "second pst"}},
             std::nullopt,
             "nested"},
            {"///97/", "0", "item4", false, false, 0x5F5E1004, {}, {{"outlook97.data", "old pst"}}, std::nullopt, {}},
            {"///E/",
             "0",
             "item5",
             false,
             true,
             0x5F5E1005,
             "Main/Inbox>C:\\Store\\Inbox.dbx|Main/Folders>C:\\Store\\Folders.dbx",
             {{"Main/Inbox", "inbox messages"}, {"Main/Folders", "folder tree"}},
             std::nullopt,
             {}},
        };
    }

    // Writes the legacy storage; answers its items.
    std::vector<LegacyItem> writeLegacy(std::vector<LegacyItem> legacy = {}, const std::string& rootTag = "items") {
        // An empty list means the standard items.
        if (legacy.empty()) legacy = items();
        fixtures::LegacyStorageWriter writer(storageRoot(), kPassword);
        for (const LegacyItem& item : legacy) writer.add(item);
        // rootTag names the root element of the legacy index; the default "items" is the one the
        // conversion accepts, while StoragesThatAreNoLegacyIndexStayUntouched writes "Items" and
        // is refused.
        writer.writeIndex(rootTag);
        // The device is remade so it detects the storage just written.
        useDevice();
        return legacy;
    }

    // "ok" or the error text; `upgraded` the operation's answer.
    std::string upgrade(bool& upgraded, IBackupHandlerEvents* sink = nullptr) {
        // Runs against services.target, so tests that swap in another device reach it through
        // services. An error thrown as CEasyException becomes its text, and the flag carries
        // whether the storage was converted; "ok" with false means nothing was converted.
        UpgradeStorageOperation operation(services.target, u"alice", u"pw", u"AES", u"pw", true, false, &upgraded);
        operation.sink = sink;
        try {
            operation.execute();
            return "ok";
        } catch (const CEasyException& error) {
            return error.GetText(true).toUtf8();
        }
    }
    // Shorthand for when the run must succeed: a failure is reported by EXPECT_EQ, and the flag,
    // false by default, is returned.
    bool upgrade() {
        bool upgraded = false;
        EXPECT_EQ(upgrade(upgraded), "ok");
        return upgraded;
    }

    // Path of the new-format index for this device and user; its absence shows no conversion was
    // written.
    CString indexPath() const { return StorageInfoOperation::getIndexFilePath(device, user()); }

    // Every record of the converted index, depth first, with the bytes of
    // each chunk read back through the read pipe.
    std::vector<Record> records(std::map<std::string, std::string>* contents = nullptr) {
        std::vector<Record> result;
        // Reading starts at the index root, and walk recurses into each child before moving to the
        // next sibling, so each record is followed by all its descendants.
        Index::FileStorageIndex index(indexPath(), 0);
        walk(index, index.root(), 0, result, contents);
        return result;
    }

    void walk(Index::FileStorageIndex& index, const Index::FileStorageIndex::iterator& parent, int depth,
              std::vector<Record>& out, std::map<std::string, std::string>* contents) {
        for (auto child = index.begin(parent); !child.isEnd(); ++child) {
            out.push_back({depth, typeText(child.getSign()), child.getName().toUtf8()});
            // Every record must build an item; a null one is reported by its name and gets no
            // contents, but its children are still walked.
            std::unique_ptr<StorableItem> item(child.createItem(nullptr));
            EXPECT_TRUE(item) << out.back().name;
            // Chunk records have no name: they are listed by their file.
            FileChunk* chunk = item ? chunkOf(item.get()) : nullptr;
            // Chunk records are keyed by their chunk file name, since their record name is empty;
            // other records are keyed by their own name, so a file item's bytes sit under its full
            // source path.
            if (chunk && contents)
                (*contents)[out.back().type == "chnk" ? chunk->location.fileName.text().toUtf8() : out.back().name] =
                    readChunk(*chunk);
            walk(index, child, depth + 1, out, contents);
        }
    }

    // The chunk's bytes through the read pipe, its digests checked.
    std::string readChunk(const FileChunk& chunk) {
        // The operation supplies the read pipe and collects the MD5 and checksum of the bytes
        // passed through it, which are checked against the chunk after the restore.
        TestOperation operation({}, 9, device, user());
        std::unique_ptr<PipeMaker> pipe = operation.makeReadPipe(chunk, CString::fromUtf8(kPassword));
        MemoryOutputTarget target(u"chunk");
        // Reads the chunk file from the user's files folder into memory; a failed read yields
        // "<unreadable>" so the content check shows it, and the digest checks are then skipped.
        if (!device->restoreFile(chunk.location.fileName, &target, pipe.get(), nullptr, {FilesFolder, user()}, nullptr))
            return "<unreadable>";
        EXPECT_EQ(operation.getMd5Text(), chunk.md5Hash);
        EXPECT_EQ(operation.getChecksumText(), chunk.checksum);
        return std::string(target.bytes().begin(), target.bytes().end());
    }

    std::vector<std::string> rootEntries() const {
        std::vector<std::string> names;
        // Names are sorted so comparisons do not depend on directory order.
        for (const auto& entry : fs::directory_iterator(storageRoot())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<fs::path> chunkFiles() const {
        std::vector<fs::path> files;
        // Every regular file below the user's files folder, nested folders included. The
        // error_code overloads end the loop quietly when the folder does not exist, giving an
        // empty list before any conversion.
        const fs::path folder(device->getPath({FilesFolder, user()}, {}).toUtf8());
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) files.push_back(it->path());
        return files;
    }

    // Reads the whole file as binary; a file that cannot be opened reads as an empty string.
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<testsupport::TestFolderDevice> device;
};

// Runs each TEST_P twice, once for the shared storage with an empty user and once for the named
// user.
class OldFormatConversionTest : public OldFormatFixture, public ::testing::WithParamInterface<const char16_t*> {
protected:
    CString storageUser() const override { return GetParam(); }
};

TEST_P(OldFormatConversionTest, ConvertsEveryKindOfItemIntoRecordsAndChunks) {
    // A users folder and an unrelated file are added at the root to show that the conversion
    // removes only legacy leftovers.
    writeLegacy();
    fs::create_directories(storageRoot() / "users");
    std::ofstream(storageRoot() / "notes.txt") << "not an item";

    // The standard items all convert, so the flag must come back true.
    ASSERT_TRUE(upgrade());

    std::map<std::string, std::string> contents;
    const std::vector<Record> converted = records(&contents);
    std::vector<std::string> shape;
    // Each record is indented two spaces per level of depth, so the whole tree's shape is compared
    // as one list.
    for (const Record& record : converted)
        shape.push_back(std::string(record.depth * 2, ' ') + record.type + " " + record.name);
    // Each record became its parent's first child, so the index lists them
    // newest first.
    const std::string photos = home("Photos");
    EXPECT_EQ(shape, (std::vector<std::string>{
                         "olex ///E/",
                         "  xfld Main/Folders",
                         "  xfld Main/Inbox",
                         "ol97 ///97/",
                         "msol ///O/",
                         "  chnk ",
                         "  chnk ",
                         "fldr " + photos,
                         "  file " + photos + "/a.jpg",
                         "  fldr " + photos + "/2020",
                         "    fldr " + photos + "/2020/deeper",
                         "      file " + photos + "/2020/deeper/c.jpg",
                         "    file " + photos + "/2020/b.jpg",
                         "file " + home("Documents/report.txt"),
                         "info ///BSI///",
                     }));

    EXPECT_EQ(contents[home("Documents/report.txt")], "The quarterly report.\n");
    EXPECT_EQ(contents[photos + "/a.jpg"], std::string(70000, 'a'));
    EXPECT_EQ(contents[photos + "/2020/b.jpg"], "bbb");
    EXPECT_EQ(contents[photos + "/2020/deeper/c.jpg"], "c");
    EXPECT_EQ(contents["///97/"], "old pst");
    EXPECT_EQ(contents["Main/Inbox"], "inbox messages");
    EXPECT_EQ(contents["Main/Folders"], "folder tree");
    std::vector<std::string> psts;
    for (const auto& [name, bytes] : contents)
        if (name.ends_with(".c")) psts.push_back(bytes);
    std::sort(psts.begin(), psts.end());
    EXPECT_EQ(psts, (std::vector<std::string>{"first pst", "second pst"}));
    // Nine chunk files: the report, the three photos, the Outlook 97 data, the two Express folders
    // and the two pst chunks, matching the nine contents entries.
    EXPECT_EQ(chunkFiles().size(), 9u);

    // The legacy leftovers went; everything else at the root stayed.
    std::vector<std::string> expectedRoot{"files", "icons", "index", "notes.txt", "users"};
    EXPECT_EQ(rootEntries(), expectedRoot);

    // The icon file became the file item's icon in the user's icons folder.
    Index::FileStorageIndex index(indexPath(), 0);
    std::unique_ptr<FileBackupItem> report(
        index.find(CString::fromUtf8(home("Documents/report.txt"))).createItemAs<FileBackupItem>(nullptr));
    ASSERT_TRUE(report);
    // The icon key is made from the icon's bytes, so the legacy icon bytes give this key.
    EXPECT_EQ(report->iconKey, IconStorage::makeKey({'I', 'C', 'O', 'N', 'B', 'Y', 'T', 'E', 'S'}));
    EXPECT_EQ(report->size, -1);
    // The converted chunk is marked DES and compressed.
    EXPECT_EQ(report->firstChunk->cipher, u"DES");
    EXPECT_TRUE(report->firstChunk->compressed);
    // The icon is stored under its key plus ".i" in the user's icons folder and holds the legacy
    // icon bytes.
    EXPECT_EQ(bytesOf(device->getPath({IconsFolder, user()}, report->iconKey + u".i").toUtf8()), "ICONBYTES");
}

TEST_P(OldFormatConversionTest, ConvertedItemsKeepTheTimeTheyWereStored) {
    const std::vector<LegacyItem> legacy = writeLegacy();
    ASSERT_TRUE(upgrade());
    Index::FileStorageIndex index(indexPath(), 0);
    // The metadata record under kRecordName holds one value per converted item name: that item's
    // legacy store time.
    const std::unique_ptr<BackupMetaData> meta(
        index.find(BackupMetaData::kRecordName).createItemAs<BackupMetaData>(nullptr));
    ASSERT_TRUE(meta);
    for (const LegacyItem& item : legacy)
        EXPECT_EQ(meta->getValue(CString::fromUtf8(item.name)), item.storeTime) << item.name;
}

TEST_P(OldFormatConversionTest, ConvertedStorageRestoresByteIdenticalFiles) {
    writeLegacy();
    ASSERT_TRUE(upgrade());
    // A fresh device, so the restore sees the converted storage rather than the state detected
    // before the upgrade.
    useDevice();

    // Restores the file item and the folder item to their source paths below home, reading with
    // the legacy password.
    RestoreOperation restore(device, user(),
                             {CString::fromUtf8(home("Documents/report.txt")), CString::fromUtf8(home("Photos"))},
                             CString::fromUtf8(kPassword), true, 0);
    restore.ignoreReleaseDelayMs = 0;
    restore.execute();

    EXPECT_EQ(bytesOf(home("Documents/report.txt")), "The quarterly report.\n");
    EXPECT_EQ(bytesOf(home("Photos/a.jpg")), std::string(70000, 'a'));
    EXPECT_EQ(bytesOf(home("Photos/2020/b.jpg")), "bbb");
    EXPECT_EQ(bytesOf(home("Photos/2020/deeper/c.jpg")), "c");
}

// The pack the main window queues for a backup: the writable and format
// checks convert the old storage of the storage user, and the backup then
// adds to it.
using OldFormatPackTest = OldFormatFixture;

TEST_F(OldFormatPackTest, ChecksAndBackupConvertTheStorageAndThenBackUp) {
    writeLegacy();
    fs::create_directories(home("New"));
    std::ofstream(home("New/notes.txt")) << "written after the conversion";
    const CString password = CString::fromUtf8(kPassword);
    {
        // The pack runs the writable check, the format check and the backup in order; the format
        // check converts the legacy storage, and the backup then adds the New folder to the
        // converted storage.
        backup::OperationsPack pack(
            device, user(), 0,
            {new backup::CheckTargetIsWritableOperation(device, user()),
             new backup::CheckStorageFormatOperation(device, user(), u"MsgDetectedOldFormatStorage"),
             new BackupOperation(device, user(), {CString::fromUtf8(home("New"))}, false, true, u"AES", password,
                                 nullptr)});
        pack.silent = 1;
        EXPECT_EQ(outcome(pack), "ok");
    }
    // The legacy index is gone, so the conversion ran within the pack.
    EXPECT_FALSE(fs::exists(storageRoot() / "index.xml"));

    // New is removed so the restore must bring notes.txt back from the storage.
    fs::remove_all(home("New"));
    useDevice();
    // Restoring a converted item and a newly backed-up one from the same storage shows that both
    // live in one index.
    RestoreOperation restore(device, user(),
                             {CString::fromUtf8(home("Documents/report.txt")), CString::fromUtf8(home("New"))},
                             password, true, static_cast<LONGLONG>(platform::systemTimeTicks()));
    restore.ignoreReleaseDelayMs = 0;
    EXPECT_EQ(outcome(restore), "ok");
    EXPECT_EQ(bytesOf(home("Documents/report.txt")), "The quarterly report.\n");
    EXPECT_EQ(bytesOf(home("New/notes.txt")), "written after the conversion");
}

// Stops the conversion at a status it reports.
class AbortingSink : public RecordingSink {
public:
    // status_ is the prefix of the status text that triggers the abort.
    explicit AbortingSink(std::string status) : status_(std::move(status)) {}
    // Each status is recorded first and then matched by prefix, so "Move : 4" would also match
    // "Move : 40"; an abort is asked only once operation is set.
    void onStatus(const CString& text) override {
        RecordingSink::onStatus(text);
        if (operation && text.toUtf8().starts_with(status_)) operation->abort();
    }
    // Set by the test after the operation is built; nullptr leaves the sink only recording.
    AbstractOperation* operation = nullptr;

private:
    std::string status_;
};

TEST_P(OldFormatConversionTest, InterruptedConversionLeavesEveryFileReachableAndASecondRunCompletesIt) {
    const std::vector<LegacyItem> legacy = writeLegacy();
    // The data files as stored, by their place below the storage root.
    std::map<std::string, std::string> stored;
    // Keys are storing name plus file path, the place each data file has below the storage root
    // before conversion.
    for (const LegacyItem& item : legacy)
        for (const fixtures::LegacyDataFile& file : item.files)
            stored[item.storingName + "/" + file.path] = bytesOf(storageRoot() / item.storingName / file.path);

    AbortingSink sink("Move : 4");
    // Starts true so the check after the throw shows that the operation sets it to false.
    bool upgraded = true;
    {
        // Built directly rather than through upgrade(), so the sink can hold a pointer to the
        // operation and the throw can be checked.
        UpgradeStorageOperation operation(device, u"alice", {}, {}, {}, false, false, &upgraded);
        operation.sink = &sink;
        sink.operation = &operation;
        // The abort ends the conversion and then the run.
        EXPECT_THROW(operation.execute(), CAbortedException);
    }
    EXPECT_FALSE(upgraded);
    // The abort asked while the fourth move is reported is seen at the fifth.
    EXPECT_EQ(chunkFiles().size(), 4u);
    // The legacy index remains and the new index was not written, so after the abort the storage
    // is still in the old format.
    EXPECT_TRUE(fs::exists(storageRoot() / "index.xml"));
    EXPECT_FALSE(fs::exists(indexPath().toUtf8()));
    std::multiset<std::string> moved;
    for (const fs::path& file : chunkFiles()) moved.insert(bytesOf(file));
    // Each data file is either still in its legacy place with its bytes, or its bytes are among
    // the moved chunk files; a multiset lets files with equal contents each find a match.
    for (const auto& [place, bytes] : stored) {
        const bool inPlace = fs::exists(storageRoot() / place) && bytesOf(storageRoot() / place) == bytes;
        EXPECT_TRUE(inPlace || moved.count(bytes)) << place;
    }

    // A fresh device detects the half-moved storage as legacy again.
    useDevice();
    ASSERT_TRUE(upgrade());
    std::map<std::string, std::string> contents;
    // The second run ends with the same 15 records and 9 chunk files as an uninterrupted run, so
    // files moved by the first run are picked up and not duplicated.
    EXPECT_EQ(records(&contents).size(), 15u);
    EXPECT_EQ(contents.size(), 9u);
    EXPECT_EQ(contents[home("Photos") + "/2020/deeper/c.jpg"], "c");
    EXPECT_EQ(contents["Main/Folders"], "folder tree");
    EXPECT_EQ(chunkFiles().size(), 9u);
    EXPECT_FALSE(fs::exists(storageRoot() / "index.xml"));
}

// The name lambda tests the first character: an empty user names the case SharedStorage, any other
// user NamedUser.
INSTANTIATE_TEST_SUITE_P(StorageUsers, OldFormatConversionTest, ::testing::Values(u"", u"alice"),
                         [](const auto& info) { return std::string(info.param[0] ? "NamedUser" : "SharedStorage"); });

using OldFormatSafetyTest = OldFormatFixture;

TEST_F(OldFormatSafetyTest, DevicesWithoutLocalFoldersAreRefused) {
    // A remote device and a multi-disc device over tree "disc" are both tried; each must fail with
    // the conversion error and leave the flag false.
    for (std::shared_ptr<Device> other :
         std::vector<std::shared_ptr<Device>>{std::make_shared<testsupport::TestRemoteDevice>(),
                                              std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("disc"))}) {
        services.target = other;
        bool upgraded = true;
        EXPECT_EQ(upgrade(upgraded), "Error occured during format conversion");
        EXPECT_FALSE(upgraded);
    }
}

// Old data that a conversion would lose or misplace: nothing is moved or
// removed, and the storage stays in the old format.
TEST_F(OldFormatSafetyTest, DataThatCannotBeConvertedSafelyChangesNothing) {
    // name labels the case in SCOPED_TRACE, damage alters the written storage and may be empty,
    // and extra items are appended to the standard five.
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> damage;
        std::vector<LegacyItem> extra;
    };
    // XORs the middle byte with 0x5A, so the file keeps its size but its bytes differ; for "bbb"
    // the byte at index 1 changes.
    const auto flip = [](const fs::path& file) {
        std::string bytes = bytesOf(file);
        bytes[bytes.size() / 2] ^= 0x5A;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    // Each case spoils one thing the conversion checks before moving anything: data against its
    // digest, the digest files themselves, a data file, or a storing name or folder token that
    // leads out of its folder.
    const std::vector<Case> cases{
        {"changed data", [&](const fs::path& root) { flip(root / "item2" / "2020" / "b.jpg"); }, {}},
        {"changed digest", [&](const fs::path& root) { flip(root / "item4_hash" / "outlook97.data.md5"); }, {}},
        {"crc of five bytes",
         [](const fs::path& root) { std::ofstream(root / "item1_hash" / "report.txt.crc") << "12345"; },
         {}},
        {"missing md5", [](const fs::path& root) { fs::remove(root / "item5_hash" / "Main" / "Inbox.md5"); }, {}},
        {"missing data", [](const fs::path& root) { fs::remove(root / "item3" / "outlook2.pst"); }, {}},
        {"storing name outside", {}, {{home("x.txt"), "-1", "..", false, false, 0, {}, {}, std::nullopt, {}}}},
        {"token outside",
         {},
         {{"///E/", "0", "item6", false, false, 0, "../Inbox>C:\\Inbox.dbx", {}, std::nullopt, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is wiped so each case starts from an empty storage.
        fs::remove_all(tree / "target");
        std::vector<LegacyItem> legacy = items();
        legacy.insert(legacy.end(), c.extra.begin(), c.extra.end());
        writeLegacy(legacy);
        if (c.damage) c.damage(storageRoot());
        // Snapshot taken after the damage; a refused conversion must leave the same legacy
        // entries.
        const std::vector<std::string> before = rootEntries();

        bool upgraded = true;
        // A refused conversion is not an error: the run reports "ok" with the flag false.
        EXPECT_EQ(upgrade(upgraded), "ok");
        EXPECT_FALSE(upgraded);
        EXPECT_TRUE(chunkFiles().empty());
        EXPECT_FALSE(fs::exists(indexPath().toUtf8()));
        std::vector<std::string> after = rootEntries();
        // files, icons, index and users are left out of the comparison, so only the legacy entries
        // must match.
        std::erase_if(after, [](const std::string& name) {
            return name == "files" || name == "icons" || name == "index" || name == "users";
        });
        EXPECT_EQ(after, before);
        // A sample data file that a conversion would move is still in place.
        EXPECT_TRUE(fs::exists(storageRoot() / "item2" / "a.jpg"));
    }
}

TEST_F(OldFormatSafetyTest, StoragesThatAreNoLegacyIndexStayUntouched) {
    // An empty storage has no legacy index: it is not converted, and there is no error.
    bool upgraded = true;
    EXPECT_EQ(upgrade(upgraded), "ok");
    EXPECT_FALSE(upgraded);

    // The same items under a root tag of "Items" instead of "items" are not taken for a legacy
    // storage, so its index and data stay.
    writeLegacy({}, "Items");
    EXPECT_EQ(upgrade(upgraded), "ok");
    EXPECT_FALSE(upgraded);
    EXPECT_TRUE(fs::exists(storageRoot() / "index.xml"));
    EXPECT_TRUE(fs::exists(storageRoot() / "item1" / "report.txt"));
    EXPECT_TRUE(chunkFiles().empty());
}

TEST_F(OldFormatSafetyTest, SkippedItemsAndUnmovedFilesKeepTheirFolders) {
    std::vector<LegacyItem> legacy = items();
    // A seventh item is added to show that an item the conversion skips keeps both its folder and
    // its _hash folder.
    legacy.push_back({home("odd.txt"), "1", "item7", false, false, 0, {}, {{"odd.txt", "kept"}}, std::nullopt, {}});
    writeLegacy(legacy);
    // An unknown file in the Outlook item's folder is not moved, so item3 stays even though its
    // pst files are moved out.
    std::ofstream(storageRoot() / "item3" / "notes.txt") << "not an Outlook file";

    ASSERT_TRUE(upgrade());
    // The other legacy item folders are gone; item3 stays for notes.txt, and item7 and item7_hash
    // stay for the skipped item.
    EXPECT_EQ(rootEntries(),
              (std::vector<std::string>{"files", "icons", "index", "item3", "item7", "item7_hash", "users"}));
    EXPECT_EQ(bytesOf(storageRoot() / "item3" / "notes.txt"), "not an Outlook file");
    EXPECT_FALSE(fs::exists(storageRoot() / "item3" / "outlook1.pst"));
    EXPECT_EQ(bytesOf(storageRoot() / "item7" / "odd.txt").empty(), false);
}

TEST_F(OldFormatSafetyTest, OutlookRecordDataAndFolderTokens) {
    // UTC fixes the OLE date written into the record data.
    testsupport::ScopedTimeZone utc("UTC");
    old_format_support::ConversionPlan plan(*device, user(), nullptr);
    old_format_support::OutlookBackupItemConverter converter(plan);
    old_format_support::LegacyItem item;
    item.name = u"///O/";
    item.backupTime = 0x5F5E1000;
    item.additionalInfo = u"Inbox||Sent";
    const std::string data = converter.MakeRecordData(item);
    // Record data is padded to a whole number of 16384-byte blocks.
    ASSERT_EQ(data.size() % 16384, 0u);
    std::u16string text;
    // Decodes UTF-16 little-endian units until a zero unit or the end of the data, which drops the
    // padding.
    for (size_t i = 0; i + 1 < data.size() && (data[i] || data[i + 1]); i += 2)
        text.push_back(static_cast<unsigned char>(data[i]) | static_cast<unsigned char>(data[i + 1]) << 8);
    // 2020-09-13 12:26:40 UTC is OLE day 44087 and 44800 seconds.
    const CString date = int64ToString(doubleToInt64Bits(44087.0 + 44800.0 / 86400.0));
    // Each name from additionalInfo split on '|' becomes a MailFolder, so "Inbox||Sent" gives
    // three, the middle one with an empty name.
    const CString expected =
        u"<MicrosoftOutlookBackupItem backupTime=\"1600000000\" name=\"///O/\"><MailFolder>"
        u"<MailFolder last_backup_time=\"" +
        date +
        u"\" name=\"Inbox\"/><MailFolder "
        u"last_backup_time=\"" +
        date + u"\" name=\"\"/><MailFolder last_backup_time=\"" + date +
        u"\" name=\"Sent\"/></MailFolder></MicrosoftOutlookBackupItem>";
    EXPECT_EQ(CString(text), expected);

    // A folder token and the parse result expected from it; the three output fields are checked
    // only when parsing succeeds.
    struct Token {
        const char16_t* token;
        bool parsed;
        const char16_t* folderPath;
        const char16_t* identity;
        const char16_t* fileName;
    };
    // A token is a folder path, '>', then a file path; identity is the part of the folder path
    // before '/', and fileName is the last part of the file path. Tokens without '>', without '/'
    // in the folder path, or empty are refused.
    for (const Token& t :
         {Token{u"M/F>C:\\Store\\F.dbx", true, u"M/F", u"M", u"F.dbx"}, Token{u"M/F", false, u"", u"", u""},
          Token{u"MF>C:\\F.dbx", false, u"", u"", u""}, Token{u"", false, u"", u"", u""}}) {
        CString folderPath, identity, fileName;
        EXPECT_EQ(old_format_support::OutlookExpressBackupItemConverter::ParseFolderToken(t.token, folderPath, identity,
                                                                                          fileName),
                  t.parsed)
            << CString(t.token).toUtf8();
        if (!t.parsed) continue;
        EXPECT_EQ(folderPath, t.folderPath);
        EXPECT_EQ(identity, t.identity);
        EXPECT_EQ(fileName, t.fileName);
    }
}

}  // namespace
}  // namespace optest
