// The CD/DVD device on emulated burners: a drive letter whose burner is a
// folder with a tray file and image sidecars, and a plain letter the kit
// does not know.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/ProcessingFilter.h"
#include "backup/ProgressInfo.h"
#include "devices/DeviceFactory.h"
#include "devices/disc/DVDDevice.h"
#include "devices/disc/DiscRecorder.h"
#include "devices/disc/EmulatedTray.h"
#include "platform/errors/LastError.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/Paths.h"
#include "shared/ProcessFlags.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Short waits keep every open, close and presence check fast; the ejecting-close test below
// measures its elapsed time against the ready wait of these values.
const DVDDevice::Waits kQuick{1ms, 200ms};

// A running operation; with `abortWhileRecording` the user aborts as soon
// as the recording reports.
class BurnProgress : public ProgressInfo {
public:
    // The argument is passed straight to the ProgressInfo base; the test reads only the totals and
    // texts gathered here.
    BurnProgress() : ProgressInfo(0) {}
    void setTotal(ULONGLONG value) override { totals.push_back(value); }
    void setProgressValue(ULONGLONG) override {}
    void setProgress(ULONGLONG, const CString& text, const CString&) override {
        texts.push_back(text);
        // Any text other than the formatting one counts as the recording reporting. Throwing here
        // sends CAbortedException up out of the device's close, while a DVD+RW's formatting step
        // still runs.
        if (abortWhileRecording && text != devtest::text(u"MsgFormattingDisk")) throw CAbortedException();
    }
    void setStatus(const CString&, const CString&) override {}
    // The tests that use this progress never expect a new medium, so the request does nothing.
    void askInsertNewMedia() override {}

    bool abortWhileRecording = false;
    std::vector<ULONGLONG> totals;
    std::vector<CString> texts;
};

class DVDDeviceTest : public ::testing::Test {
protected:
    // The drive table, read through BRIMVEL_DRIVES, has E point at the emulated burner folder
    // through its emu: address and F at a plain mount folder with no burner, one tab-separated
    // line each.
    void SetUp() override {
        fs::create_directories(burner());
        fs::create_directories(tree / "mnt/f");
        tree.write("drives", "E\t\tcdrom\t\t\t0\t0\t\temu:" + burner().string() + "\nF\t" + (tree / "mnt/f").string() +
                                 "\tcdrom\tDISC\t\t100000000\t50000000\n");
    }

    fs::path burner() const { return tree / "burner"; }
    // Staging files live under XDG_CACHE_HOME, which the fixture points into the temporary tree,
    // so stagingFiles counts only what these tests leave behind.
    fs::path staging() const { return tree / "cache/brimvel/ISOTemp"; }

    // Puts a disc in: an empty image, a sidecar giving its kind and capacity, and a tray file
    // naming the image. The tray file is rewritten without recording any tray movement.
    void insert(const std::string& image, const std::string& kind, int64_t capacity = 359847) {
        std::ofstream(burner() / image, std::ios::trunc);
        std::ofstream(burner() / (image + ".medium"), std::ios::trunc)
            << "kind=" << kind << "\ncapacity=" << capacity << "\n";
        std::ofstream(burner() / "tray", std::ios::trunc) << image << "\n";
    }
    // Replaces every knob with this single line; an empty line clears the failure or mode that the
    // previous knob set.
    void knob(const std::string& line) { std::ofstream(burner() / "knobs", std::ios::trunc) << line << "\n"; }

    // EXPECT rather than ASSERT, so a failed open is reported while the test goes on with the
    // unopened device it gets back.
    std::unique_ptr<DVDDevice> opened(const CString& path = u"E:\\") {
        auto device = std::make_unique<DVDDevice>(path, kQuick);
        EXPECT_TRUE(device->open(nullptr));
        return device;
    }

    // Returns storeFile's result as is: the tests read 1 as the whole file stored, 2 as only part
    // stored, and 0 as nothing stored.
    int store(DVDDevice& device, const CString& name, const std::string& bytes, ULONGLONG* written = nullptr) {
        devtest::SequentialBytes source(bytes);
        return device.storeFile(source.get(), name, nullptr, nullptr, {FilesFolder, u"anna"}, written);
    }

    std::string restore(DVDDevice& device, const CString& name) {
        MemoryOutputTarget target(name);
        ULONGLONG read = 0;
        if (!device.restoreFile(name, &target, nullptr, nullptr, {FilesFolder, u"anna"}, &read)) return "<none>";
        return std::string(target.bytes().begin(), target.bytes().end());
    }

    // The sessions of the disc in the drive, which is loaded for the count.
    int sessions() {
        DiscRecorder recorder;
        // The recorder selects the burner by the same emu: address that the drive table gives for
        // E.
        EXPECT_TRUE(recorder.selectAddress("emu:" + burner().string()));
        // Loading the tray first lets the count see the disc that the tray file names even when
        // the tray was left open.
        recorder.loadTray();
        return recorder.sessionCount();
    }
    EmulatedTray tray() const { return EmulatedTray(burner()); }
    using Moves = std::vector<std::string>;

    // Counts only the entries whose names begin with tmpBV, since rfind from position 0 is a
    // prefix test. A staging folder that does not exist yet counts as 0.
    size_t stagingFiles() const {
        size_t count = 0;
        if (fs::exists(staging()))
            for (const auto& entry : fs::directory_iterator(staging()))
                if (entry.path().filename().string().rfind("tmpBV", 0) == 0) ++count;
        return count;
    }

    // A first backup disc: the user's folders, a label and one chunk.
    void writeFirstSession(const std::string& chunk) {
        // Commits and closes without ejecting, so the disc stays in the tray for the next open;
        // the label string is built from set 1 and disc 2.
        auto device = opened();
        ASSERT_TRUE(device->createUserStorage(u"anna"));
        EXPECT_EQ(device->writeDiskLabel(1, 2, u"set-id", u"anna"), u"BackupSet1 CD2");
        ASSERT_EQ(store(*device, u"chunk0001", chunk), 1);
        EXPECT_TRUE(device->close(nullptr, true, false));
    }

    // Declared before the two environment scopes so the paths those scopes build already exist,
    // and destroyed after them so each variable is restored before the tree goes.
    testsupport::TempTree tree;
    testsupport::ScopedEnv drives{"BRIMVEL_DRIVES", (tree / "drives").string()};
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
};

// On F, which has no burner behind it, the device writes plain files into the mount folder; close
// then reports false and the device still ends up closed.
TEST_F(DVDDeviceTest, ALetterWithoutBurnerWritesIntoItsFolderAndRecordsNothing) {
    DVDDevice device(u"F:\\backup", kQuick);
    EXPECT_TRUE(device.isDirect());
    EXPECT_TRUE(device.isMultiDisk());
    ASSERT_TRUE(device.open(nullptr));
    ASSERT_TRUE(device.createUserStorage(u"anna"));
    EXPECT_EQ(device.writeDiskLabel(3, 4, u"id", u"anna"), u"BackupSet3 CD4");
    EXPECT_EQ(store(device, u"chunk0001", "bytes"), 1);
    // Every path the device gives must lie below F's mount folder; the lambda then returns that
    // file's contents for the comparison.
    const auto onDrive = [&](const StorageLocation& location, const CString& name) {
        const std::string path = Util::ToSystemPath(device.getPath(location, name)).toUtf8();
        EXPECT_EQ(path.rfind((tree / "mnt/f").string(), 0), 0u) << path;
        return devtest::readFile(path);
    };
    EXPECT_EQ(onDrive({FilesFolder, u"anna"}, u"chunk0001"), "bytes");
    // The label file holds the label text followed by the set number, the disc number and the id,
    // separated by bars.
    EXPECT_EQ(onDrive({UserFolder, u"anna"}, u"brimvel.label"), "BackupSet3 CD4|3|4|id");
    int set = 0, disc = 0;
    EXPECT_EQ(device.readDiskLabel(&set, &disc, nullptr, u"anna"), u"BackupSet3 CD4");
    EXPECT_EQ(disc, 4);
    EXPECT_EQ(device.getDeleteMode(), 0);
    MediaTypeList media;
    device.getMediaTypes(media);
    EXPECT_TRUE(media.empty());
    EXPECT_FALSE(device.close(nullptr, true, false));
    EXPECT_FALSE(device.isOpened());
}

TEST_F(DVDDeviceTest, AnEmptyPathIsRefused) {
    // The constructor itself throws, so no device object exists to be opened or closed.
    EXPECT_THROW(DVDDevice(u"", kQuick), CriticalGeneralError);
}

TEST_F(DVDDeviceTest, ACommittedCloseRecordsOneSessionReadableThroughTheView) {
    insert("disc.iso", "CD-R");
    const std::string chunk = testsupport::noise(70000, 3);
    // After the committed close the staging folder must be empty again, and the disc must hold
    // exactly one session.
    writeFirstSession(chunk);
    EXPECT_EQ(sessions(), 1);
    EXPECT_EQ(stagingFiles(), 0u);

    auto device = opened();
    EXPECT_TRUE(device->hasUserStorage(u"anna"));
    int set = 0, disc = 0;
    CString id;
    EXPECT_EQ(device->readDiskLabel(&set, &disc, &id, u"anna"), u"BackupSet1 CD2");
    EXPECT_EQ(set, 1);
    EXPECT_EQ(disc, 2);
    EXPECT_EQ(id, u"set-id");
    std::vector<StoredFileEntry> listed;
    ASSERT_TRUE(device->listFiles(listed, {FilesFolder, u"anna"}));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, u"chunk0001");
    EXPECT_EQ(listed[0].size, chunk.size());
    EXPECT_EQ(restore(*device, u"chunk0001"), chunk);
    // A recordable CD gives delete mode 1, unlike the folder-only drive in the first test, which
    // gives 0.
    EXPECT_EQ(device->getDeleteMode(), 1);
    MediaTypeList media;
    device->getMediaTypes(media);
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(media[0].second, 671088640u);
}

TEST_F(DVDDeviceTest, TheFirstStoreOnAWrittenDiscKeepsItsSessionAndAddsNoOldFolderAgain) {
    insert("disc.iso", "CD-R");
    const std::string first = testsupport::noise(70000, 3);
    const std::string second = testsupport::noise(30000, 4);
    writeFirstSession(first);
    {
        auto device = opened();
        ASSERT_TRUE(device->createUserStorage(u"anna"));
        // Storing onto a disc that already has a session appends a second session. The first chunk
        // and the label stay readable because the old folders are not added again.
        ASSERT_EQ(store(*device, u"chunk0002", second), 1);
        EXPECT_TRUE(device->close(nullptr, true, false));
    }
    EXPECT_EQ(sessions(), 2);
    auto device = opened();
    EXPECT_EQ(restore(*device, u"chunk0001"), first);
    EXPECT_EQ(restore(*device, u"chunk0002"), second);
    EXPECT_EQ(device->readDiskLabel(nullptr, nullptr, nullptr, u"anna"), u"BackupSet1 CD2");
}

TEST_F(DVDDeviceTest, AFileLargerThanTheLimitIsStoredPartly) {
    // A capacity this small leaves room for only part of a 4 MiB file, so the store records a
    // prefix of it and returns 2.
    insert("small.iso", "CD-R", 1400);
    auto device = opened();
    ULONGLONG written = 0;
    const std::string big = testsupport::noise(4 << 20, 5);
    EXPECT_EQ(store(*device, u"chunk0001", big, &written), 2);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    // The part that was written waits in exactly one staging file until the committed close
    // records it and removes it.
    EXPECT_EQ(stagingFiles(), 1u);
    EXPECT_TRUE(device->close(nullptr, true, false));
    EXPECT_EQ(stagingFiles(), 0u);
    auto reread = opened();
    EXPECT_EQ(restore(*reread, u"chunk0001"), big.substr(0, written));
}

// Nothing stored sends the file to the next disc; a 2 would have the store
// record a part of it on this disc.
TEST_F(DVDDeviceTest, ANearlyFullDiscTakesNothingWithoutStaging) {
    insert("full.iso", "CD-R", 1050);
    auto device = opened();
    EXPECT_EQ(device->getFreeSpace(), 0u);
    // Preset to 1 so that the expectation below proves the store resets the count to 0 rather than
    // leaving it untouched.
    ULONGLONG written = 1;
    EXPECT_EQ(store(*device, u"chunk0001", "more", &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stagingFiles(), 0u);
}

// A stage whose output outgrows its input: the copy stays within the limit
// by the bytes it reads, the staged file does not fit the disc.
class Inflating : public ProcessingFilter {
public:
    // Repeats the input factor times into a buffer it owns. The returned pointer stays valid only
    // until the next call to process.
    explicit Inflating(size_t factor) : factor_(factor) {}
    bool begin() override { return true; }
    bool finish() override { return true; }
    const BYTE* process(const BYTE* input, uint64_t length, uint64_t& outputLength, bool) override {
        output_.clear();
        for (size_t i = 0; i < factor_; ++i) output_.insert(output_.end(), input, input + length);
        outputLength = output_.size();
        return output_.data();
    }

private:
    size_t factor_;
    std::vector<BYTE> output_;
};

TEST_F(DVDDeviceTest, AStagedFileThatNoLongerFitsTakesNothingAndTheDiscGoesOn) {
    insert("small.iso", "CD-R", 1400);
    auto device = opened();
    const ULONGLONG room = device->getFreeSpace();
    ASSERT_GT(room, 0u);
    const std::string bytes = testsupport::noise(1000, 6);
    // One more than the ratio makes the output exceed the free room: for instance room 300000 and
    // 1000 input bytes give factor 301 and 301000 output bytes.
    Inflating inflating(room / bytes.size() + 1);
    devtest::SequentialBytes source(bytes);
    ULONGLONG written = 1;
    EXPECT_EQ(device->storeFile(source.get(), u"chunk0001", &inflating, nullptr, {FilesFolder, u"anna"}, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stagingFiles(), 0u);
    // The refused file frees its staging and reserves nothing, so the free space is unchanged and
    // the next, smaller chunk still fits.
    EXPECT_EQ(device->getFreeSpace(), room);

    EXPECT_EQ(store(*device, u"chunk0002", "fits"), 1);
    EXPECT_TRUE(device->close(nullptr, true, false));
    auto reread = opened();
    std::vector<StoredFileEntry> listed;
    ASSERT_TRUE(reread->listFiles(listed, {FilesFolder, u"anna"}));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, u"chunk0002");
    EXPECT_EQ(restore(*reread, u"chunk0002"), "fits");
}

TEST_F(DVDDeviceTest, AnUnreadableLastSessionRefusesEveryChange) {
    insert("disc.iso", "CD-R");
    writeFirstSession("bytes");
    {
        // The root folder of the session points beyond the disc.
        std::fstream image(burner() / "disc.iso", std::ios::in | std::ios::out | std::ios::binary);
        const char beyond[8] = {0, 0, 0, 0x7f, 0x7f, 0, 0, 0};
        image.seekp(16 * 2048 + 156 + 2);
        image.write(beyond, sizeof beyond);
    }
    // The disc still counts one session even though the folder data of that session can no longer
    // be read.
    ASSERT_EQ(sessions(), 1);
    auto device = opened();
    try {
        // Any change to such a disc throws a CriticalMediaError carrying the write-protect text;
        // storing is the first change tried.
        store(*device, u"chunk0002", "more");
        ADD_FAILURE() << "the store did not fail";
    } catch (const CriticalMediaError& e) {
        EXPECT_EQ(e.text, devtest::text(u"MsgErrorWriteProtect"));
    }
    EXPECT_THROW(device->writeDiskLabel(1, 3, u"id", u"anna"), CriticalMediaError);
    // Close still succeeds, but it records nothing and leaves no staging file behind.
    EXPECT_TRUE(device->close(nullptr, true, false));
    EXPECT_EQ(sessions(), 1);
    EXPECT_EQ(stagingFiles(), 0u);
}

TEST_F(DVDDeviceTest, ClosingWithoutACommitOrAnythingStagedRecordsNothing) {
    insert("disc.iso", "CD-R");
    // Way 0 stores and closes without a commit, way 1 commits with nothing stored, and way 2
    // stores and leaves the close to the destructor; none of them may record a session.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto device = opened();
        if (way != 1) {
            ASSERT_EQ(store(*device, u"chunk0001", "bytes"), 1);
        }
        if (way == 0) {
            EXPECT_TRUE(device->close(nullptr, false, false));
        } else if (way == 1) {
            EXPECT_TRUE(device->close(nullptr, true, false));
        }
        // After an explicit close this only frees the object; for way 2 the destructor is what
        // closes the device.
        device.reset();  // way 2: the destructor closes
        EXPECT_EQ(sessions(), 0);
        EXPECT_EQ(stagingFiles(), 0u);
    }
}

TEST_F(DVDDeviceTest, AFreshDvdPlusRwIsFormattedBeforeItsFirstRecordingOnly) {
    insert("disc.iso", "DVD+RW", 2295104);
    BurnProgress progress;
    const std::string first = testsupport::noise(20000, 6);
    {
        auto device = opened();
        ASSERT_EQ(store(*device, u"chunk0001", first), 1);
        // The first committed close on a fresh DVD+RW formats it before recording, so the
        // formatting text is the first progress text reported.
        EXPECT_TRUE(device->close(&progress, true, false));
    }
    EXPECT_EQ(sessions(), 1);
    EXPECT_EQ(progress.texts.front(), devtest::text(u"MsgFormattingDisk"));
    // The sidecar marks the medium as formatted, which is why the second recording below reports
    // no formatting text.
    EXPECT_NE(devtest::readFile(burner() / "disc.iso.medium").find("formatted=1"), std::string::npos);
    BurnProgress again;
    {
        auto device = opened();
        ASSERT_EQ(store(*device, u"chunk0002", "second"), 1);
        EXPECT_TRUE(device->close(&again, true, false));
    }
    for (const CString& text : again.texts) EXPECT_NE(text, devtest::text(u"MsgFormattingDisk"));
    EXPECT_EQ(sessions(), 2);
    auto device = opened();
    EXPECT_EQ(restore(*device, u"chunk0001"), first);
    EXPECT_EQ(restore(*device, u"chunk0002"), "second");
}

TEST_F(DVDDeviceTest, AnAbortedRecordingEndsInAnAbortAndCleansUp) {
    insert("disc.iso", "CD-R");
    BurnProgress progress;
    progress.abortWhileRecording = true;
    auto device = opened();
    ASSERT_EQ(store(*device, u"chunk0001", testsupport::noise(200000, 7)), 1);
    // The abort thrown from progress comes out of close, yet the device is left closed and the
    // staging file is removed.
    EXPECT_THROW(device->close(&progress, true, false), CAbortedException);
    EXPECT_FALSE(device->isOpened());
    EXPECT_EQ(stagingFiles(), 0u);
}

// The engine closes a full disc with eject. A user who aborts the recording
// gets the disc out; a program that is ending lets the drive go as it is,
// without opening the tray or waiting for it.
TEST_F(DVDDeviceTest, AnAbortedEjectingCloseOpensTheTrayUnlessTheProgramIsEnding) {
    // A user's cancel opens the tray once, while a program that is ending leaves the tray with no
    // movement at all.
    const struct {
        const char* what;
        bool ending;
        Moves moves;
    } cases[] = {{"the user's Cancel", false, {"open"}}, {"the program's end", true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the movement log makes each case compare only its own tray moves.
        std::filesystem::remove(burner() / "movements");
        insert("disc.iso", "CD-R");
        setProgramEnding(c.ending);
        BurnProgress progress;
        progress.abortWhileRecording = true;
        auto device = opened();
        ASSERT_EQ(store(*device, u"chunk0001", testsupport::noise(200000, 7)), 1);
        EXPECT_THROW(device->close(&progress, true, true), CAbortedException);
        // Cleared straight after the throwing close, so the later checks and the next case run
        // with the program not ending.
        setProgramEnding(false);
        EXPECT_FALSE(device->isOpened());
        EXPECT_EQ(tray().movements(), c.moves);
        // A held marker left in the burner folder would mean the aborted close never released the
        // drive.
        EXPECT_FALSE(fs::exists(burner() / "held")) << "the drive is still held";
        EXPECT_EQ(stagingFiles(), 0u);
        // Pulls the tray back in so that the next case starts with a closed tray.
        tray().close();
    }
}

TEST_F(DVDDeviceTest, AKitFailureIsReportedAfterTheUnlock) {
    insert("disc.iso", "CD-R");
    // This knob makes the kit fail while recording. Close then reports ErrCDWritingFailed followed
    // by the kit's own message, and only after the drive has been unlocked.
    knob("record-at=1");
    auto device = opened();
    ASSERT_EQ(store(*device, u"chunk0001", "bytes"), 1);
    try {
        device->close(nullptr, true, false);
        ADD_FAILURE() << "the failure was not reported";
    } catch (const CriticalMediaError& e) {
        EXPECT_EQ(e.text, devtest::text(u"ErrCDWritingFailed") + u":Write error at sector 1, 6");
    }
    EXPECT_FALSE(device->isOpened());
    EXPECT_EQ(stagingFiles(), 0u);
    EXPECT_EQ(sessions(), 0);
}

TEST_F(DVDDeviceTest, AnEjectingCloseOpensTheTrayAfterTheRecording) {
    insert("disc.iso", "CD-R");
    auto device = opened();
    ASSERT_EQ(store(*device, u"chunk0001", "bytes"), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(device->close(nullptr, true, true));
    // With the tray open the ready wait runs its whole time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kQuick.ready);
    EXPECT_TRUE(tray().isOpen());
    EXPECT_FALSE(device->isMediaPresent());
    EXPECT_EQ(sessions(), 1);
}

TEST_F(DVDDeviceTest, ARefusedUnlockKeepsTheDeviceOpened) {
    insert("disc.iso", "CD-R");
    // While this knob is set the drive refuses to unlock, so close fails and the device stays
    // opened; clearing the knob lets the next close go through.
    knob("unlock");
    auto device = opened();
    EXPECT_FALSE(device->close(nullptr, false, false));
    EXPECT_TRUE(device->isOpened());
    knob("");
    EXPECT_TRUE(device->close(nullptr, false, false));
    EXPECT_FALSE(device->isOpened());
}

TEST_F(DVDDeviceTest, ABurnerThatCannotBeGrabbedFailsTheOpenWithTheKitsReason) {
    insert("disc.iso", "CD-R");
    // Makes the burner impossible to grab; the open throws with the kit's reason text passed
    // through unchanged.
    knob("grab");
    DVDDevice device(u"E:\\", kQuick);
    try {
        device.open(nullptr);
        ADD_FAILURE() << "the open did not fail";
    } catch (const CriticalMediaError& e) {
        EXPECT_EQ(e.text, u"The drive is held by another program");
    }
}

TEST_F(DVDDeviceTest, NoMediumInTheTrayAsksForADisc) {
    // An empty tray file means no medium: the presence check says so, and open throws
    // AbsentMediaError instead of a media failure.
    std::ofstream(burner() / "tray", std::ios::trunc);
    DVDDevice device(u"E:\\", kQuick);
    EXPECT_FALSE(device.isMediaPresent());
    EXPECT_THROW(device.open(nullptr), AbsentMediaError);
}

TEST_F(DVDDeviceTest, ADvdRomOpensAndListsButStoresNothing) {
    insert("disc.iso", "CD-R");
    const std::string chunk = testsupport::noise(20000, 8);
    writeFirstSession(chunk);
    // Turns the written disc into a DVD-ROM, and the reader knob makes the drive a reader. Listing
    // and restoring still work, while storing takes nothing and no user storage can be created.
    std::ofstream(burner() / "disc.iso.medium", std::ios::trunc) << "kind=DVD-ROM\ncapacity=359847\n";
    knob("reader");
    auto device = opened();
    EXPECT_FALSE(device->isRecorder());
    EXPECT_EQ(device->getDeleteMode(), 0);
    std::vector<StoredFileEntry> listed;
    ASSERT_TRUE(device->listFiles(listed, {FilesFolder, u"anna"}));
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(restore(*device, u"chunk0001"), chunk);
    EXPECT_EQ(store(*device, u"chunk0002", "bytes"), 0);
    EXPECT_EQ(device->writeDiskLabel(1, 3, u"id", u"anna"), u"BackupSet1 CD3");
    EXPECT_FALSE(device->createUserStorage(u"bob"));
    EXPECT_EQ(stagingFiles(), 0u);
}

TEST_F(DVDDeviceTest, TheDeleteModeFollowsTheMedium) {
    const struct {
        const char* kind;
        bool closed;
        int mode;
    } cases[] = {{"CD-ROM", false, 0}, {"DVD-ROM", false, 0}, {"DDCD-ROM", false, 0}, {"CD-R", false, 1},
                 {"DVD+R", false, 1},  {"DDCD-R", false, 1},  {"DDCD-RW", false, 1},  {"DDCD-R", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.closed ? " closed" : ""));
        insert("disc.iso", c.kind);
        // Appends the closed flag to the sidecar that insert has just written, keeping its kind
        // and capacity.
        if (c.closed) std::ofstream(burner() / "disc.iso.medium", std::ios::app) << "closed=1\n";
        DVDDevice device(u"E:\\", kQuick);
        EXPECT_EQ(device.getDeleteMode(), c.mode);
    }
}

// Each full disc of a set comes out with the tray; the tray stays out while
// the user is asked for the next disc and comes in only when that disc's
// open loads it.
TEST_F(DVDDeviceTest, AThreeDiscSetOpensTheTrayAfterEachFullDiscAndKeepsItOpenUntilTheNextLoad) {
    // One device serves all three discs, opened and closed once per disc, the way a multi-disc
    // backup uses it.
    DVDDevice device(u"E:\\", kQuick);
    Moves expected;
    for (int disc = 1; disc <= 3; ++disc) {
        SCOPED_TRACE(disc);
        insert("disc" + std::to_string(disc) + ".iso", "CD-R");
        // Insert does not move the tray, so after disc 1 the tray is still open from the previous
        // ejecting close.
        EXPECT_EQ(tray().isOpen(), disc > 1);
        ASSERT_TRUE(device.open(nullptr));
        // Opening discs 2 and 3 pulls the open tray in, which is logged as a close before this
        // disc's eject.
        if (disc > 1) expected.push_back("close");
        EXPECT_FALSE(tray().isOpen());
        // While the device holds the drive, a request to open the tray is refused.
        EXPECT_FALSE(tray().open()) << "an opened disc is locked in";
        ASSERT_EQ(store(device, u"chunk000" + CString::fromUtf8(std::to_string(disc)), "bytes"), 1);
        EXPECT_TRUE(device.close(nullptr, true, true));
        expected.push_back("open");
        EXPECT_TRUE(tray().isOpen());
        // What the program asks while the prompt is up moves nothing.
        EXPECT_FALSE(device.isMediaPresent());
        EXPECT_EQ(device.getDeleteMode(), 0);
        EXPECT_TRUE(tray().isOpen());
        EXPECT_EQ(tray().movements(), expected);
    }
    for (int disc = 1; disc <= 3; ++disc) {
        // Names each disc in the tray file in turn, and sessions loads the tray to count the
        // sessions of that disc.
        std::ofstream(burner() / "tray", std::ios::trunc) << "disc" << disc << ".iso\n";
        EXPECT_EQ(sessions(), 1) << disc;
    }
}

TEST_F(DVDDeviceTest, ADeviceBuiltForAPresenceCheckLeavesAnOpenTrayOpen) {
    insert("disc.iso", "CD-R");
    // The tray is open before any device exists, so its log already holds one open move.
    ASSERT_TRUE(tray().open());
    {
        DVDDevice device(u"E:\\", kQuick);
        EXPECT_TRUE(device.isRecorder());
        // Checking for a medium with the tray open reports none and does not pull the tray in.
        EXPECT_FALSE(device.isMediaPresent());
    }
    EXPECT_TRUE(tray().isOpen());
    EXPECT_EQ(tray().movements(), Moves{"open"});
    // Closed by hand, the drive reads the disc without another move.
    tray().close();
    DVDDevice device(u"E:\\", kQuick);
    EXPECT_TRUE(device.isMediaPresent());
    EXPECT_EQ(tray().movements(), (Moves{"open", "close"}));
}

// The drive table is read afresh on each call. Here the burner leaves the
// table, and its folder the machine, while the device's recorder first reads
// the tray (a pipe the unplugging thread waits on), between the selection's
// look at the table and any later one.
TEST_F(DVDDeviceTest, ABurnerUnpluggedWhileItsDeviceIsBuiltIsNotReady) {
    insert("disc.iso", "CD-R");
    const fs::path trayFile = burner() / "tray";
    fs::remove(trayFile);
    // A FIFO in place of the tray file blocks the writing thread until the device's recorder opens
    // the tray for reading, which fixes the moment of the unplug.
    ASSERT_EQ(mkfifo(trayFile.c_str(), 0600), 0);
    std::thread unplug([&] {
        const int reading = ::open(trayFile.c_str(), O_WRONLY);
        // The rewritten table keeps only F, so any later look for E finds no burner.
        tree.write("drives", "F\t" + (tree / "mnt/f").string() + "\tcdrom\tDISC\t\t100000000\t50000000\n");
        std::error_code ignored;
        fs::remove_all(burner(), ignored);
        // Closing the write end lets the recorder's read of the tray end with nothing read.
        if (reading >= 0) ::close(reading);
    });
    std::unique_ptr<DVDDevice> device;
    EXPECT_NO_THROW(device = std::make_unique<DVDDevice>(u"E:\\", kQuick));
    // Lets the thread go should the tray never have been read.
    const int unblock = ::open(trayFile.c_str(), O_RDONLY | O_NONBLOCK);
    unplug.join();
    if (unblock >= 0) ::close(unblock);
    ASSERT_TRUE(device);
    // The device still counts as a burner because the selection looked at the table before E was
    // removed.
    EXPECT_FALSE(device->isDirect());
    try {
        device->open(nullptr);
        ADD_FAILURE() << "the open did not fail";
    } catch (const CriticalMediaError& e) {
        // The open looks at the table again, finds no burner, and fails with the not-ready text.
        EXPECT_EQ(e.text, getApiErrorText(ERROR_NOT_READY));
    }
    EXPECT_FALSE(device->isOpened());
}

TEST_F(DVDDeviceTest, ARegisteredMakerBuildsTheDiscDevice) {
    // Registering an empty maker hands back the maker that was registered before, and the last
    // line of the test puts it back.
    const DeviceMaker before = registerDeviceMaker(DeviceKind::Disc, {});
    registerDiscDevice();
    DeviceSettings settings;
    settings.path = u"E:\\";
    // Built only from the kind and the path E, as the program builds its device from a profile's
    // settings.
    auto device = makeDevice(DeviceKind::Disc, settings);
    ASSERT_TRUE(device);
    EXPECT_TRUE(isDiscDevice(*device));
    registerDeviceMaker(DeviceKind::Disc, before);
}

}  // namespace
