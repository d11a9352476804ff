// Deleting stored items: their chunk files and records go, the index is
// saved before any chunk file is deleted, the last item takes the index and
// icons with it, and media that cannot delete refuse.
#include <gtest/gtest.h>

#include "StoreRestoreFixture.h"
#include "operations/DeleteOperation.h"

namespace {

using namespace optest;

class DeleteOperationTest : public StoreRestoreFixture {
protected:
    std::string remove(const std::vector<CString>& paths, IBackupHandlerEvents* sink = nullptr) {
        DeleteOperation operation(device, u"alice", paths);
        operation.sink = sink;
        return outcome(operation);
    }

    // Whether alice's index holds a record of that name.
    bool hasRecord(const CString& name) {
        StorageInfoOperation loader(device, u"alice");
        std::unique_ptr<BackupStorageInfo> view(loader.loadIndex(true));
        return view && view->getIndex() && !view->getIndex()->find(name).isEnd();
    }

    // Four items: two folders of two files, two single files.
    void storeFour() {
        ASSERT_EQ(store({{path("docs"), {{u"a", bytesSource("A")}, {u"b", bytesSource("B")}}, 0},
                         {path("pics"), {{u"c", bytesSource("C")}, {u"d", bytesSource("D")}}, 0},
                         fileItem("e", "E"),
                         fileItem("kept", "K")}),
                  "ok");
    }

    testsupport::ScriptedMessageBoxService boxes;
    RecordingSink sink;
};

TEST_F(DeleteOperationTest, ThreeItemsOfFiveFilesGoWithOneStatusPerFile) {
    storeFour();
    ASSERT_EQ(chunkFiles().size(), 6u);
    EXPECT_EQ(remove({path("docs"), path("pics"), path("e")}, &sink), "ok");
    EXPECT_EQ(chunkFiles().size(), 1u);
    for (const char* gone : {"docs", "pics", "e"}) EXPECT_FALSE(hasRecord(path(gone))) << gone;
    EXPECT_TRUE(hasRecord(path("kept")));

    std::vector<std::string> progress;
    std::vector<std::string> removing;
    const std::string status = "status [" + text(u"MsgRemovingItem") + " " + tree.root().string();
    for (const std::string& event : sink.events()) {
        if (event.rfind("progress %TOTAL%", 0) == 0) progress.push_back(event.substr(17));
        if (event.rfind(status, 0) == 0) removing.push_back(event.substr(status.size()));
    }
    const std::vector<std::string> expected = {"0/5", "1/5", "2/5", "3/5", "4/5", "5/5"};
    // Saving the index may report progress of its own before the files go.
    ASSERT_GE(progress.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(progress.end() - 6, progress.end()), expected);
    std::sort(removing.begin(), removing.end());
    EXPECT_EQ(removing, (std::vector<std::string>{"/docs]", "/docs]", "/e]", "/pics]", "/pics]"}));

    fs::remove(tree / "kept");
    EXPECT_EQ(restore({path("kept")}), "ok");
    EXPECT_EQ(read(path("kept")), "K");
}

TEST_F(DeleteOperationTest, TheLastItemEmptiesTheIndexAndIconsFolders) {
    ASSERT_EQ(store({fileItem("only", "O")}), "ok");
    ASSERT_FALSE(names(*folder, {IndexFolder, u"alice"}).empty());
    folder->open(nullptr);
    storeBytes(*folder, u"x", "");  // a stray file of the index folder goes too
    std::fstream(folder->getPath({IconsFolder, u"alice"}, u"0123456789ABCDEF0123456789ABCDEF.i").toUtf8(),
                 std::ios::out)
        << "icon";
    EXPECT_EQ(remove({path("only")}), "ok");
    EXPECT_TRUE(chunkFiles().empty());
    EXPECT_TRUE(names(*folder, {IndexFolder, u"alice"}).empty());
    EXPECT_TRUE(names(*folder, {IconsFolder, u"alice"}).empty());
}

TEST_F(DeleteOperationTest, PathsWithoutARecordChangeNothing) {
    storeFour();
    const std::string index = indexBytes();
    const std::vector<CString> chunks = chunkFiles();
    EXPECT_EQ(remove({path("never stored"), u"///O/"}), "ok");
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(chunkFiles(), chunks);
}

// The index is saved before the chunk files go, so a delete that stops
// half-way leaves unused chunk files, never records without their files.
TEST_F(DeleteOperationTest, StoppedHalfWayLeavesNoRecordWithoutItsFile) {
    storeFour();
    int deletes = 0;
    device->beforeDelete = [&](const CString&, const StorageLocation& at) {
        if (at.kind == FilesFolder && ++deletes == 2) throw CriticalMediaError(u"connection lost");
    };
    EXPECT_EQ(remove({path("docs"), path("e")}), "connection lost");
    device->beforeDelete = nullptr;
    EXPECT_FALSE(hasRecord(path("docs")));
    EXPECT_FALSE(hasRecord(path("e")));
    EXPECT_EQ(chunkFiles().size(), 5u);  // one file went, two are left over
    for (const char* name : {"pics", "kept"}) fs::remove_all(tree / name);
    EXPECT_EQ(restore({path("pics"), path("kept")}), "ok");
    EXPECT_EQ(read(path("pics/d")), "D");
    EXPECT_EQ(read(path("kept")), "K");
}

TEST_F(DeleteOperationTest, AnIndexThatCannotBeSavedKeepsEveryChunkFile) {
    ScopedBoxService scope(boxes);
    auto remote = std::make_shared<testsupport::TestRemoteDevice>();
    device = std::make_shared<testsupport::FaultInjectingDevice>(remote);
    services.target = device;
    ASSERT_EQ(store({fileItem("one", "1"), fileItem("two", "2")}), "ok");
    std::vector<StoredFileEntry> before;
    remote->listFiles(before, {FilesFolder, u"alice"});
    device->storeFault = [](const CString&, const StorageLocation& at) { return at.kind == IndexFolder ? 0 : -1; };
    EXPECT_EQ(remove({path("one")}, &sink), "ok");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].key, u"CantStoreIndex");
    std::vector<StoredFileEntry> after;
    remote->listFiles(after, {FilesFolder, u"alice"});
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(DeleteOperationTest, AMediumThatCannotDeleteSaysSo) {
    ScopedBoxService scope(boxes);
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    disc->insert(disc->addMedium({}));
    DeleteOperation operation(disc, u"alice", {path("one")});
    operation.sink = &sink;
    EXPECT_EQ(outcome(operation), "ok");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].key, u"MsgDeleteReadOnly");
    EXPECT_EQ(operation.getOperationType(), 9);
}

}  // namespace
