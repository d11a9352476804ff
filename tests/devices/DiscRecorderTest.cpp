// The recorder on emulated burners: a folder whose tray file names the
// loaded image and whose sidecars give each image's medium. No test opens a
// real drive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>

#include "DeviceTestSupport.h"
#include "devices/disc/DiscKit.h"
#include "devices/disc/DiscRecorder.h"
#include "devices/disc/EmulatedTray.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a completion callback saw, and how often it ran.
struct Completion {
    // Set only by the first callback, because a second set_value on a promise would throw.
    std::promise<int> error;
    // Counts every call, so tests can check that the callback ran exactly once.
    std::atomic<int> calls{0};

    // Matches the completion callback signature and gets the Completion back from the context
    // pointer.
    static void recorded(int error, void* context) {
        auto* self = static_cast<Completion*>(context);
        if (self->calls++ == 0) self->error.set_value(error);
    }
};

// Maps the path of each regular file, relative to root, to its bytes. Empty folders leave no
// entry.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = devtest::readFile(entry.path());
    return files;
}

class DiscRecorderTest : public ::testing::Test {
protected:
    // The tree member is built before SetUp, so the drive folder lives inside this test's
    // temporary tree.
    void SetUp() override { fs::create_directories(drive()); }

    fs::path drive() const { return tree / "drive"; }
    // The emu: prefix makes the recorder use the folder as an emulated burner.
    std::string address() const { return "emu:" + drive().string(); }

    // An empty image of `kind` in the tray.
    void insert(const std::string& image, const std::string& kind, int64_t capacity = 359847,
                const std::string& extra = {}) {
        // The temporary stream creates or empties the image file and closes at the end of the
        // statement.
        std::ofstream(drive() / image, std::ios::trunc);
        // The sidecar gives the medium kind, its capacity and any extra lines.
        std::ofstream(drive() / (image + ".medium"), std::ios::trunc)
            << "kind=" << kind << "\ncapacity=" << capacity << "\n"
            << extra;
        // The tray is written last, so it names an image whose sidecar already exists.
        load(image);
    }
    // Truncated and rewritten on each call. An empty name leaves the tray with no image.
    void load(const std::string& image) { std::ofstream(drive() / "tray", std::ios::trunc) << image << "\n"; }

    // Writes the bytes under sources and returns the file path that addFile takes.
    std::string source(const std::string& name, const std::string& bytes) {
        tree.write("sources/" + name, bytes);
        return (tree / "sources" / name).string();
    }

    // Records what the image holds now and answers the callback's error.
    int record(DiscRecorder& recorder) {
        Completion completion;
        auto result = completion.error.get_future();
        recorder.prepareImage();
        recorder.startRecording(&Completion::recorded, &completion);
        // On a timeout the recording is aborted and the future awaited, so the callback cannot
        // touch completion after this frame ends.
        if (result.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "the recording did not end";
            recorder.abort();
            result.wait();
        }
        int error = result.get();
        // The callback must run exactly once, and no kit write thread may outlive it.
        EXPECT_EQ(completion.calls.load(), 1);
        EXPECT_EQ(dk_write_threads(), 0) << "the recording ended before the kit's write thread";
        return error;
    }

    std::map<std::string, std::string> readWithXorriso(const std::string& image) {
        fs::path out = tree / "xorriso";
        // Removing the earlier extraction keeps files from a previous read out of the result.
        fs::remove_all(out);
        std::string command = "xorriso -osirrox on -indev '" + (drive() / image).string() + "' -extract / '" +
                              out.string() + "' >/dev/null 2>&1";
        // The output of xorriso is discarded and only its exit status is checked before the
        // extracted files are listed.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return filesBelow(out);
    }

    testsupport::TempTree tree;
};

TEST_F(DiscRecorderTest, ABlankCdRIsAnAppendableDiscWithoutSessions) {
    // This disc holds 1000 sectors.
    insert("blank.iso", "CD-R", 1000);
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    EXPECT_TRUE(recorder.isRecorder());
    EXPECT_TRUE(recorder.canWrite(DiscCdR));
    EXPECT_FALSE(recorder.canWrite(DiscDvdRom));
    EXPECT_EQ(recorder.mediumKind(), DiscCdR);
    EXPECT_EQ(recorder.sessionCount(), 0);
    EXPECT_TRUE(recorder.isAppendable());
    EXPECT_FALSE(recorder.isErasable());
    EXPECT_TRUE(recorder.unitReady());
    EXPECT_EQ(recorder.totalSectors(), 1000u);
    // Free sectors stay within the capacity, but some of the 1000 already count as used.
    EXPECT_LE(recorder.freeSectors(), 1000u);
    EXPECT_GT(recorder.freeSectors(), 900u);
}

TEST_F(DiscRecorderTest, AnUnknownAddressSelectsNothing) {
    DiscRecorder recorder;
    // No folder exists at this address.
    EXPECT_FALSE(recorder.selectAddress("emu:" + (tree / "none").string()));
    EXPECT_EQ(recorder.lastError(), DiscNoDrive);
    EXPECT_EQ(recorder.mediumKind(), DiscNone);
}

TEST_F(DiscRecorderTest, SessionsKeepTheTreeOfEarlierOnesAfterAnImport) {
    insert("disc.iso", "CD-R");
    std::string first = testsupport::noise(70000, 1);
    std::string second = testsupport::noise(5000, 2);
    {
        // The first recorder lives in its own block, so it is destroyed before the image is read
        // and a second recorder selects the drive.
        DiscRecorder recorder;
        ASSERT_TRUE(recorder.selectAddress(address()));
        recorder.resetImage();
        ASSERT_TRUE(recorder.addFolder("/", "Brimvel.Storage"));
        ASSERT_TRUE(recorder.addFolder("/Brimvel.Storage", "files"));
        ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/files", source("a", first), "chunk1", "brimvel.dat"));
        ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/files", source("b", "index"), "index.xml", "brimvel.dat"));
        ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();
        EXPECT_EQ(recorder.sessionCount(), 1);
        EXPECT_TRUE(recorder.isAppendable());
    }
    EXPECT_EQ(readWithXorriso("disc.iso"),
              (std::map<std::string, std::string>{{"Brimvel.Storage/files/chunk1", first},
                                                  {"Brimvel.Storage/files/index.xml", "index"}}));
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    recorder.resetImage();
    // Importing session 0 brings its tree into the new image, so chunk1 stays visible and the
    // index.xml added here replaces the old one.
    ASSERT_TRUE(recorder.importSession(0, "/"));
    ASSERT_TRUE(recorder.addFolder("/Brimvel.Storage", "files"));
    ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/files", source("c", second), "chunk2", "brimvel.dat"));
    ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/files", source("d", "index 2"), "index.xml", "brimvel.dat"));
    ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();
    EXPECT_EQ(recorder.sessionCount(), 2);
    EXPECT_EQ(readWithXorriso("disc.iso"),
              (std::map<std::string, std::string>{{"Brimvel.Storage/files/chunk1", first},
                                                  {"Brimvel.Storage/files/chunk2", second},
                                                  {"Brimvel.Storage/files/index.xml", "index 2"}}));
}

TEST_F(DiscRecorderTest, LongAndNonLatinNamesRoundTrip) {
    insert("disc.iso", "DVD+R", 2295104);
    // A 150-character file name in a 120-character folder, next to a UTF-8 name with non-Latin
    // letters.
    std::string longName(150, 'n');
    std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";
    std::string userFolder(120, 'u');
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    recorder.resetImage();
    ASSERT_TRUE(recorder.addFolder("/", userFolder));
    ASSERT_TRUE(recorder.addFile("/" + userFolder, source("1", "long"), longName, "brimvel.dat"));
    ASSERT_TRUE(recorder.addFile("/" + userFolder, source("2", "cyrillic"), cyrillic, "brimvel.dat"));
    ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();
    EXPECT_EQ(readWithXorriso("disc.iso"),
              (std::map<std::string, std::string>{{userFolder + "/" + longName, "long"},
                                                  {userFolder + "/" + cyrillic, "cyrillic"}}));
}

TEST_F(DiscRecorderTest, AClosedDiscTakesNoMoreSessions) {
    insert("disc.iso", "CD-R");
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    recorder.resetImage();
    ASSERT_TRUE(recorder.addFile("/", source("a", "bytes"), "a", "brimvel.dat"));
    // Closing the disc with this recording leaves it not appendable, with no free sectors.
    recorder.setCloseDisc(true);
    ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();
    EXPECT_FALSE(recorder.isAppendable());
    EXPECT_EQ(recorder.freeSectors(), 0u);
    // The import and the add still succeed. Only the recording is refused, and the session count
    // stays 1.
    ASSERT_TRUE(recorder.importSession(0, "/"));
    ASSERT_TRUE(recorder.addFile("/", source("b", "more"), "b", "brimvel.dat"));
    EXPECT_EQ(record(recorder), DiscNotWritable);
    EXPECT_EQ(recorder.sessionCount(), 1);
}

TEST_F(DiscRecorderTest, FailedRecordingsReportThroughTheCallbackAndAddNoSession) {
    struct Case {
        const char* name;
        const char* kind;
        int64_t capacity;
        const char* knobs;
        int error;
    };
    // Each case records a 300000-byte file. The DVD-ROM refuses writing, a capacity of 60 is too
    // small, and the third case keeps the default capacity but fails through its knobs line.
    const Case cases[] = {
        {"read-only medium", "DVD-ROM", 359847, "", DiscNotWritable},
        {"past capacity", "CD-R", 60, "", DiscRecordFailed},
        {"write error", "CD-R", 359847, "record-at=40\n", DiscRecordFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inserting again empties disc.iso, so no case sees the data of the one before.
        insert("disc.iso", c.kind, c.capacity);
        // Written for every case, so the knob of an earlier case does not stay behind.
        std::ofstream(drive() / "knobs", std::ios::trunc) << c.knobs;
        DiscRecorder recorder;
        ASSERT_TRUE(recorder.selectAddress(address()));
        recorder.resetImage();
        ASSERT_TRUE(recorder.addFile("/", source("big", testsupport::noise(300000)), "big", "brimvel.dat"));
        EXPECT_EQ(record(recorder), c.error);
        EXPECT_EQ(recorder.lastError(), c.error);
        EXPECT_NE(recorder.lastErrorText(), "");
        // A failed recording adds no session.
        EXPECT_EQ(recorder.sessionCount(), 0);
    }
}

TEST_F(DiscRecorderTest, TheCallbackRunsOnceWhenNoDiscIsLoaded) {
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    // No tray file was written, so no medium is ready, yet record still gets exactly one callback,
    // with DiscNoMedium.
    EXPECT_FALSE(recorder.unitReady());
    EXPECT_EQ(record(recorder), DiscNoMedium);
}

TEST_F(DiscRecorderTest, RewritingTheTrayChangesTheMediumAndEjectEmptiesIt) {
    insert("one.iso", "CD-RW");
    // Each insert rewrites the tray, so two.iso is the loaded image.
    insert("two.iso", "DVD+R");
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    EXPECT_EQ(recorder.mediumKind(), DiscDvdPlusR);
    // Rewriting the tray changes the medium that the selected recorder sees, without selecting it
    // again.
    load("one.iso");
    EXPECT_EQ(recorder.mediumKind(), DiscCdRw);
    EXPECT_TRUE(recorder.isErasable());
    EXPECT_TRUE(recorder.unitReady());
    EXPECT_TRUE(recorder.eject());
    EXPECT_FALSE(recorder.unitReady());
    EXPECT_EQ(recorder.mediumKind(), DiscNone);
}

// The tray as a real drive moves it: only a load pulls it in, a grabbed
// drive keeps it locked, and nothing grabs a drive whose tray is out.
TEST_F(DiscRecorderTest, TheTrayMovesOnlyForALoadAnUnlockedButtonOrAnEject) {
    using Moves = std::vector<std::string>;
    // The tray helper works on the same drive folder as the recorder.
    const EmulatedTray tray(drive());
    insert("disc.iso", "CD-R");
    // Nothing holds the drive yet, so the tray can be opened.
    ASSERT_TRUE(tray.open());
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    EXPECT_EQ(recorder.mediumKind(), DiscNone);
    EXPECT_FALSE(recorder.unitReady());
    EXPECT_TRUE(tray.isOpen()) << "a query pulls no tray in";

    ASSERT_TRUE(recorder.loadTray());
    EXPECT_FALSE(tray.isOpen());
    EXPECT_EQ(recorder.mediumKind(), DiscCdR);
    EXPECT_FALSE(tray.open()) << "a grabbed drive keeps its tray locked";
    ASSERT_TRUE(recorder.lockTray());
    EXPECT_FALSE(tray.open());
    ASSERT_TRUE(recorder.unlockTray());
    EXPECT_TRUE(tray.open()) << "the button works once unlocked";
    EXPECT_EQ(recorder.mediumKind(), DiscNone);

    ASSERT_TRUE(recorder.loadTray());
    EXPECT_TRUE(recorder.eject());
    EXPECT_TRUE(tray.isOpen());
    EXPECT_FALSE(recorder.unitReady());
    // Pushed in by hand, the disc is read where it lies.
    tray.close();
    // Once closed by hand, the disc counts as ready again.
    EXPECT_TRUE(recorder.unitReady());
    ASSERT_TRUE(recorder.loadTray());
    // The moves are: open by hand, close by loadTray, open by the unlocked button, close by
    // loadTray, open by eject, close by hand. The last loadTray finds the tray shut and adds no
    // move.
    EXPECT_EQ(tray.movements(), (Moves{"open", "close", "open", "close", "open", "close"}));
}

TEST_F(DiscRecorderTest, ErasingFormatsAFreshDvdPlusRwAndBlanksAWrittenOne) {
    insert("disc.iso", "DVD+RW", 2295104);
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    ASSERT_TRUE(recorder.isErasable());
    auto erase = [&] {
        std::promise<int> finished;
        // The callback is a plain function with no captures, so it reaches this call's promise
        // through a static pointer set just before erase.
        static std::promise<int>* current;
        current = &finished;
        int result = 0;
        recorder.erase(
            true,
            [](int error, int* result) {
                // Error 0 gives 3 and any other error gives 2, so erase() returns 3 on success.
                const int value = error == 0 ? 3 : 2;
                *result = value;
                current->set_value(value);  // the waiting test may end `result` from here on
                return value;
            },
            &result);
        auto future = finished.get_future();
        EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
        return future.get();
    };
    EXPECT_EQ(erase(), 3);
    // Erasing the fresh DVD+RW marks its sidecar as formatted.
    EXPECT_NE(devtest::readFile(drive() / "disc.iso.medium").find("formatted=1"), std::string::npos);
    recorder.resetImage();
    ASSERT_TRUE(recorder.addFile("/", source("a", "bytes"), "a", "brimvel.dat"));
    ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();
    ASSERT_EQ(recorder.sessionCount(), 1);
    // Erasing a written disc blanks it and leaves no sessions.
    EXPECT_EQ(erase(), 3);
    EXPECT_EQ(recorder.sessionCount(), 0);

    // A DVD+R is not erasable, so the erase reports failure through the callback.
    insert("once.iso", "DVD+R");
    EXPECT_FALSE(recorder.isErasable());
    EXPECT_EQ(erase(), 2);
    EXPECT_EQ(recorder.lastError(), DiscEraseFailed);
}

TEST_F(DiscRecorderTest, ATruncatedImageFailsTheImport) {
    insert("disc.iso", "CD-R");
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    recorder.resetImage();
    ASSERT_TRUE(recorder.addFolder("/", "a"));
    ASSERT_TRUE(recorder.addFile("/a", source("x", testsupport::noise(100000)), "x", "brimvel.dat"));
    ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();
    // The tray is emptied while the image is cut, then loaded again so the recorder reads the
    // shortened file.
    load("");
    EXPECT_FALSE(recorder.unitReady());
    // Cut to 40 blocks of 2048 bytes, far short of the 100000-byte file that was recorded.
    fs::resize_file(drive() / "disc.iso", 40 * 2048);
    load("disc.iso");
    EXPECT_FALSE(recorder.importSession(0, "/"));
    EXPECT_EQ(recorder.lastError(), DiscImageFailed);
    EXPECT_NE(recorder.lastErrorText(), "");
}

}  // namespace

namespace {

TEST_F(DiscRecorderTest, TheCallbackMayAskTheDrive) {
    insert("disc.iso", "DVD-ROM");
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    // The callback asks the recorder for its medium kind from inside the callback, and the test
    // passes only if that call returns.
    struct Asker {
        DiscRecorder* recorder;
        std::promise<int> kind;
    } asker{&recorder, {}};
    auto kind = asker.kind.get_future();
    // No image is prepared and the error is ignored; only the kind that the callback reads is
    // checked.
    recorder.startRecording(
        [](int, void* context) {
            auto* self = static_cast<Asker*>(context);
            self->kind.set_value(self->recorder->mediumKind());
        },
        &asker);
    ASSERT_EQ(kind.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(kind.get(), DiscDvdRom);
}

}  // namespace

namespace {

TEST(DiscMediumKind, DrivesWithoutAProfileQueryAreClassedAsCdDrives) {
    struct Case {
        bool loaded, writable, erasable;
        DiscMediumKind kind;
    };
    const Case cases[] = {
        {false, false, false, DiscNone}, {true, false, false, DiscCdRom}, {true, true, false, DiscCdR},
        {true, true, true, DiscCdRw},    {true, false, true, DiscCdRw},
    };
    // Not loaded gives DiscNone. A loaded erasable medium is CD-RW whether writable or not,
    // writable alone gives CD-R, and neither gives CD-ROM.
    for (const Case& c : cases)
        EXPECT_EQ(mediumKindWithoutProfile(c.loaded, c.writable, c.erasable), c.kind)
            << c.loaded << c.writable << c.erasable;
}

// Holds every recording of the test once it has read `bytes` of the files
// added from now on, so a test acts while the recording is surely running.
class PausedRecording {
public:
    // The pause point is set at construction, so only recordings started after it are held.
    explicit PausedRecording(int64_t bytes) { dk_pause_at(bytes); }
    // Releasing in the destructor frees a held recording even when an assertion ends the test
    // early.
    ~PausedRecording() { dk_pause_release(); }
    // True only when dk_pause_wait answers 1.
    bool held() { return dk_pause_wait(60000) == 1; }
    void release() { dk_pause_release(); }
};

class DiscRecorderConcurrency : public DiscRecorderTest {
protected:
    // Starts recording what the image holds; the completion reports the end.
    void start(DiscRecorder& recorder, Completion& completion) {
        // Same order as record, but it returns at once so the test can act while the recording
        // runs.
        recorder.prepareImage();
        recorder.startRecording(&Completion::recorded, &completion);
    }
    // Waits for the completion and checks that no kit write thread is left. Unlike record, it does
    // not count the callbacks.
    int end(Completion& completion) {
        auto result = completion.error.get_future();
        EXPECT_EQ(result.wait_for(60s), std::future_status::ready);
        const int error = result.get();
        EXPECT_EQ(dk_write_threads(), 0) << "the recording ended before the kit's write thread";
        return error;
    }
};

TEST_F(DiscRecorderConcurrency, AnAbortMidRecordingCallsBackOnceAndAddsNoSession) {
    insert("disc.iso", "CD-R");
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    recorder.resetImage();
    ASSERT_TRUE(recorder.addFile("/", source("a", "first"), "a", "brimvel.dat"));
    ASSERT_EQ(record(recorder), DiscOk) << recorder.lastErrorText();

    // Set after the first recording, so only the second is held, at 65536 of its 400000 bytes.
    PausedRecording pause(65536);
    // The second session imports the first, so an abort must leave the disc as the first session
    // wrote it.
    ASSERT_TRUE(recorder.importSession(0, "/"));
    ASSERT_TRUE(recorder.addFile("/", source("big", testsupport::noise(400000, 3)), "big", "brimvel.dat"));
    Completion completion;
    start(recorder, completion);
    ASSERT_TRUE(pause.held()) << recorder.lastErrorText();
    recorder.abort();
    EXPECT_EQ(end(completion), DiscAborted);
    EXPECT_EQ(completion.calls.load(), 1);
    EXPECT_EQ(recorder.lastError(), DiscAborted);
    EXPECT_EQ(recorder.recordingState(), DiscAbortingOnRequest);
    // The aborted recording adds no session, and the disc keeps only file a.
    EXPECT_EQ(recorder.sessionCount(), 1);
    auto files = readWithXorriso("disc.iso");
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(files["a"], "first");
}

TEST_F(DiscRecorderConcurrency, ASecondRecorderAsksWhileTheFirstRecords) {
    insert("disc.iso", "CD-R");
    // Set before the first recording, so it stops at 65536 bytes of its file.
    PausedRecording pause(65536);
    DiscRecorder first;
    ASSERT_TRUE(first.selectAddress(address()));
    first.resetImage();
    std::string big = testsupport::noise(400000, 4);
    ASSERT_TRUE(first.addFile("/", source("big", big), "big", "brimvel.dat"));
    Completion completion;
    start(first, completion);
    ASSERT_TRUE(pause.held()) << first.lastErrorText();

    // A second recorder selects the same address while the first is held.
    DiscRecorder second;
    ASSERT_TRUE(second.selectAddress(address()));
    EXPECT_EQ(second.mediumKind(), DiscCdR);
    EXPECT_TRUE(second.isAppendable());
    EXPECT_TRUE(second.unitReady());
    // Ejecting is refused with DiscBusy while the recording runs.
    EXPECT_FALSE(second.eject()) << "the tray stays shut while a recording runs";
    EXPECT_EQ(second.lastError(), DiscBusy);

    pause.release();
    // Once released, the first recording ends normally.
    EXPECT_EQ(end(completion), DiscOk) << first.lastErrorText();
    // The second recorder sees the new session without selecting again.
    EXPECT_EQ(second.sessionCount(), 1);
    // The maps are compared with == inside EXPECT_TRUE, so a failure does not print the 400000
    // bytes.
    EXPECT_TRUE(readWithXorriso("disc.iso") == (std::map<std::string, std::string>{{"big", big}}));
}

}  // namespace
