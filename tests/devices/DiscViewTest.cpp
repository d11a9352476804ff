// The view of a disc's last session: index files extracted at open into a
// private cache folder, chunks only when read, everything gone at close.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "DeviceTestSupport.h"
#include "devices/disc/DiscRecorder.h"
#include "devices/disc/DiscView.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Completion callback of startRecording. The context is the waiting test's promise, so the
// recorder's error code reaches the future in recordStorage.
void recorded(int error, void* context) {
    static_cast<std::promise<int>*>(context)->set_value(error);
}

class DiscViewTest : public ::testing::Test {
protected:
    // The drive folder holds an empty image, its medium description and a tray file naming the
    // image in the tray. The cache is redirected into the tree, so the view's folders can be
    // checked there.
    void SetUp() override {
        fs::create_directories(tree / "drive");
        tree.write("drive/disc.iso");
        tree.write("drive/disc.iso.medium", "kind=CD-R\ncapacity=359847\n");
        tree.write("drive/tray", "disc.iso\n");
        cache = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", (tree / "cache").string());
    }

    // The emu: prefix addresses the emulated drive kept in this folder.
    std::string address() const { return "emu:" + (tree / "drive").string(); }

    // Records one session holding the files folder with chunk c1 and the index folder with
    // index.xml under Brimvel.Storage/anna. It also holds a folder with a 120-character name
    // containing two copies of the index, one under a multi-byte UTF-8 name and one under a
    // 150-character name.
    void recordStorage() {
        tree.write("src/chunk", chunk);
        tree.write("src/index", "<index/>");
        DiscRecorder recorder;
        ASSERT_TRUE(recorder.selectAddress(address()));
        recorder.resetImage();
        // Each pair is a parent and a new folder, ordered so every parent is added before its
        // children.
        for (auto [parent, name] : {std::pair{"/", "Brimvel.Storage"},
                                    {"/Brimvel.Storage", "anna"},
                                    {"/Brimvel.Storage/anna", "files"},
                                    {"/Brimvel.Storage/anna", "index"}})
            ASSERT_TRUE(recorder.addFolder(parent, name));
        ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/anna/files", (tree / "src/chunk").string(), "c1", ""));
        ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/anna/index", (tree / "src/index").string(), "index.xml", ""));
        ASSERT_TRUE(recorder.addFolder("/Brimvel.Storage", userFolder));
        ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/" + userFolder, (tree / "src/index").string(), cyrillic, ""));
        ASSERT_TRUE(recorder.addFile("/Brimvel.Storage/" + userFolder, (tree / "src/index").string(), longName, ""));
        // Recording ends on another thread. The 60 s wait turns a recorder that never reports into
        // a failed assertion instead of a hung test, and a non-OK code prints the recorder's own
        // text.
        recorder.prepareImage();
        std::promise<int> done;
        recorder.startRecording(&recorded, &done);
        auto result = done.get_future();
        ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
        ASSERT_EQ(result.get(), DiscOk) << recorder.lastErrorText();
    }

    // Passed to open: folders named files are chunk folders, whose contents stay on the disc until
    // read.
    static bool isChunkFolder(const std::string& folder) { return fs::path(folder).filename() == "files"; }

    testsupport::TempTree tree;
    std::unique_ptr<testsupport::ScopedEnv> cache;
    std::string chunk = testsupport::noise(150000, 7);
    std::string userFolder = std::string(120, 'u');
    std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    std::string longName = std::string(150, 'n');
};

TEST_F(DiscViewTest, ExtractsIndexFilesAtOpenAndChunksOnFirstRead) {
    recordStorage();
    DiscView view;
    // Tracing the layout: index.xml and both user-folder files are extracted at open, while
    // files/c1 has only its folder created.
    ASSERT_TRUE(view.open(address(), isChunkFolder)) << view.error();
    fs::path root = view.root();
    EXPECT_EQ(root.parent_path(), tree / "cache/brimvel/ISOTemp");
    EXPECT_EQ(devtest::modeOf(root), 0700u);
    EXPECT_EQ(devtest::readFile(root / "Brimvel.Storage/anna/index/index.xml"), "<index/>");
    EXPECT_TRUE(fs::is_directory(root / "Brimvel.Storage/anna/files"));
    EXPECT_FALSE(fs::exists(root / "Brimvel.Storage/anna/files/c1"));
    EXPECT_EQ(devtest::readFile(root / "Brimvel.Storage" / userFolder / cyrillic), "<index/>");
    EXPECT_EQ(devtest::readFile(root / "Brimvel.Storage" / userFolder / longName), "<index/>");

    // Listing a chunk needs no extraction. The size and modification time come from the recorded
    // entry and must equal the source file's st_size and st_mtime.
    auto listed = view.list("/Brimvel.Storage/anna/files");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "c1");
    EXPECT_EQ(listed[0].size, static_cast<int64_t>(chunk.size()));
    struct stat source {};
    ASSERT_EQ(stat((tree / "src/chunk").c_str(), &source), 0);
    EXPECT_EQ(listed[0].mtime, source.st_mtime);

    // localPath extracts c1 on first request. An unknown name gives an empty result.
    auto local = view.localPath("/Brimvel.Storage/anna/files/c1");
    ASSERT_TRUE(local);
    EXPECT_EQ(devtest::readFile(*local), chunk);
    EXPECT_FALSE(view.localPath("/Brimvel.Storage/anna/files/none"));

    view.close();
    // close removes the whole root, extracted chunks included.
    EXPECT_FALSE(fs::exists(root));
}

// Without recordStorage the image is blank. Open must fail with a non-empty error and leave no
// view folder behind.
TEST_F(DiscViewTest, ABlankDiscHasNoSessionToView) {
    DiscView view;
    EXPECT_FALSE(view.open(address(), isChunkFolder));
    EXPECT_NE(view.error(), "");
    EXPECT_TRUE(!fs::exists(tree / "cache/brimvel/ISOTemp") || fs::is_empty(tree / "cache/brimvel/ISOTemp"));
}

TEST_F(DiscViewTest, AnEjectedDiscReadsNoMoreChunks) {
    recordStorage();
    DiscView view;
    ASSERT_TRUE(view.open(address(), isChunkFolder)) << view.error();
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    ASSERT_TRUE(recorder.eject());
    EXPECT_FALSE(recorder.unitReady());
    // After the eject a chunk not yet extracted cannot be read, and the failure is reported
    // through error(). Files extracted at open stay served.
    EXPECT_FALSE(view.localPath("/Brimvel.Storage/anna/files/c1"));
    EXPECT_NE(view.error(), "");
    EXPECT_TRUE(view.localPath("/Brimvel.Storage/anna/index/index.xml")) << "what was extracted stays";
    view.close();

    // Rewriting the tray file puts the image back, but the ejected tray stays out, so opening
    // fails until loadTray closes it.
    tree.write("drive/tray", "disc.iso\n");
    EXPECT_FALSE(view.open(address(), isChunkFolder)) << "the tray is out";
    ASSERT_TRUE(recorder.loadTray());
    ASSERT_TRUE(view.open(address(), isChunkFolder)) << view.error();
    auto local = view.localPath("/Brimvel.Storage/anna/files/c1");
    ASSERT_TRUE(local);
    EXPECT_EQ(devtest::readFile(*local), chunk);
}

// The tray now names a blank DVD+R with no sessions, and the open view must stop serving chunks of
// the disc it was opened on.
TEST_F(DiscViewTest, AnotherDiscInTheTrayTakesThePlaceOfAViewedOne) {
    recordStorage();
    DiscView view;
    ASSERT_TRUE(view.open(address(), isChunkFolder)) << view.error();
    tree.write("drive/other.iso");
    tree.write("drive/other.iso.medium", "kind=DVD+R\ncapacity=2295104\n");
    tree.write("drive/tray", "other.iso\n");
    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectAddress(address()));
    EXPECT_EQ(recorder.mediumKind(), DiscDvdPlusR);
    EXPECT_EQ(recorder.sessionCount(), 0);
    EXPECT_FALSE(view.localPath("/Brimvel.Storage/anna/files/c1"));
}

}  // namespace
