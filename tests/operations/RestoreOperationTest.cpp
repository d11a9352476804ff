// The restore operation: overwrite answers, the password question, damaged
// chunks, restoring into another folder (and never out of it), read-only
// folders, the realtime monitor and the failure message.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "StoreRestoreFixture.h"
#include "operations/BackupReport.h"
#include "operations/DispatchingEventSink.h"
#include "settings/SettingsEnums.h"
#include "support/ChildProcess.h"
#include "support/HeadlessDispatcher.h"

namespace {

using namespace optest;
using testsupport::ScopedPromptDialogs;
using testsupport::ScriptedMessageBoxService;
using testsupport::TestPromptDialogs;

// The fixture shares one scripted box service, one recording sink and one prompt dialog object per
// test. Boxes and prompts accumulate across the restores of a test.
class RestoreOperationTest : public StoreRestoreFixture {
protected:
    // Files a, b, c ... stored with "new" content, then given "old" content
    // at their places.
    std::vector<CString> storeThenChange(int count) {
        // The file names are single letters starting at 'a'. Each file is stored as "new x" under
        // AES with "pw", then overwritten with "old", so its content shows whether a restore
        // reached it. The paths come back in the same order as the names.
        std::vector<PlannedItem> items;
        std::vector<CString> paths;
        for (int i = 0; i < count; ++i) {
            const std::string name(1, static_cast<char>('a' + i));
            items.push_back(fileItem(name, "new " + name));
            paths.push_back(path(name));
        }
        EXPECT_EQ(store(items, {false, true, u"AES", u"pw"}), "ok");
        for (int i = 0; i < count; ++i) write(std::string(1, static_cast<char>('a' + i)), "old");
        return paths;
    }

    ScriptedMessageBoxService boxes;
    RecordingSink sink;
    TestPromptDialogs prompts;
};

TEST_F(RestoreOperationTest, OverwriteAnswers) {
    struct Row {
        std::vector<int> answers;
        std::vector<std::string> contents;
        size_t questions;
    };
    // The answer codes follow the inline notes: 1 overwrite, 2 skip, 3 skip all, 4 overwrite all.
    // After an "all" answer no further question is asked. For example {2, 4} skips a, then covers
    // b and c with a single question, for 2 questions in total.
    const std::vector<Row> rows = {
        {{1, 2, 1}, {"new a", "old", "new c"}, 3},  // Overwrite, Skip, Overwrite
        {{3}, {"old", "old", "old"}, 1},            // Skip all
        {{4}, {"new a", "new b", "new c"}, 1},      // Overwrite all
        {{2, 4}, {"old", "new b", "new c"}, 2},     // Skip, then Overwrite all
    };
    ScopedBoxService scope(boxes);
    const std::vector<CString> paths = storeThenChange(3);
    for (const Row& row : rows) {
        // Every file is reset to "old" because the row before may have overwritten some of them.
        for (const CString& file : paths) write(fs::path(file.toUtf8()).filename().string(), "old");
        for (int answer : row.answers) boxes.answer(answer);
        // shown() keeps the boxes of earlier rows, so this row's questions are counted from this
        // mark.
        const size_t before = boxes.shown().size();
        // A restore whose files were all skipped still reports "ok".
        EXPECT_EQ(restore(paths, u"pw", false, &sink), row.answers == std::vector<int>{3} ? "ok" : "ok");
        for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(read(paths[i]), row.contents[i]) << i;
        const auto shown = boxes.shown();
        ASSERT_EQ(shown.size() - before, row.questions);
        EXPECT_EQ(shown.back().style & MSG_BUTTONS_MASK, MSG_BUTTONS_OVERWRITE);
        EXPECT_EQ(shown.back().key, u"MsgOverwriteFile");
    }
}

TEST_F(RestoreOperationTest, WrongPasswordThenTheRightOne) {
    ScopedBoxService scope(boxes);
    ScopedPromptDialogs dialogs(prompts);
    const std::vector<CString> paths = storeThenChange(2);
    // The planned password replaces the wrong one and is kept, so the second file is restored
    // without another box or prompt.
    boxes.answer(1);  // OK: enter another password
    prompts.planPassword(CString(u"pw"));
    EXPECT_EQ(restore(paths, u"wrong", true, &sink), "ok");
    EXPECT_EQ(read(paths[0]), "new a");
    EXPECT_EQ(read(paths[1]), "new b");
    ASSERT_EQ(boxes.shown().size(), 1u);  // the new password serves the second file too
    EXPECT_EQ(boxes.shown()[0].key, u"MsgInvalidPassword");
    ASSERT_EQ(prompts.passwordPrompts().size(), 1u);
    EXPECT_EQ(prompts.passwordPrompts()[0].text.toUtf8(), text(u"MsgPassword"));

    // Skip all: one question, both files fail and keep their content.
    for (const char* name : {"a", "b"}) write(name, "old");
    boxes.answer(3);
    const std::string failed = restore(paths, u"wrong", true, &sink);
    // Skip all fails both files. The message lists their paths joined by a comma, directly after
    // the heading text.
    EXPECT_EQ(failed, text(u"MsgRestoreWrongPassword") + paths[0].toUtf8() + "," + paths[1].toUtf8());
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(read(paths[0]), "old");
}

TEST_F(RestoreOperationTest, WrongPasswordWithoutAUserFailsWithoutAsking) {
    const std::vector<CString> paths = storeThenChange(1);
    // With no sink passed, the wrong password fails the restore at once, and the existing file
    // keeps "old".
    EXPECT_EQ(restore(paths, u"wrong"), text(u"MsgRestoreWrongPassword") + paths[0].toUtf8());
    EXPECT_EQ(read(paths[0]), "old");
}

// A wrong password says so, apart from damaged data, and leaves nothing
// behind: not the empty file, which checks no password, nor the folders.
// Damage fails the file whose data it hit; the intact empty one comes back.
TEST_F(RestoreOperationTest, WrongPasswordIsToldApartFromDamageAndCreatesNothing) {
    struct Row {
        const char* name;
        const char16_t* password;
        bool damaged;
        const char16_t* message;
        const char16_t* logged;
        size_t failures;
        bool madeAnything;
    };
    // A wrong password fails both stored files of docs, so the item is named twice in the message
    // and logged twice. Damage fails only data.txt, while the empty file and its folders come
    // back.
    const Row rows[] = {
        {"wrong password", u"wrong", false, u"MsgRestoreWrongPassword", u"ErrWrongPassword", 2, false},
        {"damaged data", u"pw", true, u"MsgRestoreFailed", u"ErrStoredDataDamaged", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own storage folder, so damage from one row never reaches the other.
        useFolder(std::string("storage ") + row.name);
        ASSERT_EQ(store({{path("docs"), {{u"data.txt", bytesSource("data")}, {u"sub/empty.txt", bytesSource("")}}, 0}},
                        {false, true, u"AES", u"pw"}),
                  "ok");
        if (row.damaged) damageChunks();
        // docs is removed first, so whatever exists afterwards was made by this restore.
        fs::remove_all(tree / "docs");
        ReportLines report;
        RestoreOperation operation(device, u"alice", {path("docs")}, row.password, true, 0);
        operation.report = std::make_shared<BackupReport>();
        operation.ignoreReleaseDelayMs = 0;
        const std::string docs = path("docs").toUtf8();
        // The path is repeated after a comma only when there are two failures.
        EXPECT_EQ(outcome(operation), text(row.message) + docs + (row.failures == 2 ? "," + docs : ""));
        EXPECT_EQ(report.lines, std::vector<std::string>(row.failures, docs + ": " + text(row.logged)));
        EXPECT_EQ(exists(path("docs")), row.madeAnything);
        EXPECT_EQ(exists(path("docs/sub/empty.txt")), row.madeAnything);
        EXPECT_FALSE(exists(path("docs/data.txt")));
    }
}

TEST_F(RestoreOperationTest, DamagedChunkLeavesTheExistingFileUnchanged) {
    const std::vector<CString> paths = storeThenChange(1);
    damageChunks();
    EXPECT_EQ(restore(paths, u"pw"), text(u"MsgRestoreFailed") + paths[0].toUtf8());
    EXPECT_EQ(read(paths[0]), "old");
    // No half-restored sibling is left beside it.
    size_t entries = 0;
    // "bvr" is the prefix of the restore's temporary files. None may be left in the folder after a
    // chunk fails.
    for (const auto& entry : fs::directory_iterator(tree.root()))
        entries += entry.path().filename().string().rfind("bvr", 0) == 0;
    EXPECT_EQ(entries, 0u);
}

// Files of the user's named as a restore's temporary files were once named,
// or as they are named now but of no restore of the program's: each stays.
TEST_F(RestoreOperationTest, UserFilesNamedLikeTemporaryFilesStay) {
    const std::vector<CString> paths = storeThenChange(1);
    // Each file holds its own name as content, so the check below proves that every one survived a
    // successful restore unchanged.
    const char* const names[] = {"bvr1A.TMP", "bvr1A2B.TMP", "bvrFFFF.TMP",
                                 "bvr1.TMP",  "bvr1A.tmp",   "bvr-0123456789ABCDEF-1.TMP"};
    for (const char* name : names) write(name, name);
    EXPECT_EQ(restore(paths, u"pw"), "ok");
    EXPECT_EQ(read(paths[0]), "new a");
    for (const char* name : names) EXPECT_EQ(read(path(name)), name) << name;
}

// A restore's temporary file stays while its restore lives, whatever
// another restore into that folder does; once its restore was killed, the
// next restore removes it.
TEST_F(RestoreOperationTest, ATemporaryFileGoesOnlyOnceItsRestoreIsKilled) {
    const std::vector<CString> paths = storeThenChange(1);
    write("bvr1A.TMP", "mine");
    // The user's own bvr1A.TMP is left out, so only temporary files made by restores are counted.
    const auto temporaryFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tree.root()))
            if (const std::string name = entry.path().filename().string();
                name.starts_with("bvr") && name != "bvr1A.TMP")
                names.push_back(name);
        return names;
    };
    testsupport::ProcessSignal writing;
    // The child process writes half a file through a restore output target, signals, then pauses
    // forever. Its temporary file stays behind, belonging to a restore that is still alive.
    testsupport::BackgroundChild killed([&] {
        RestoreFileOutputTarget target(path("b"), {}, false);
        target.write(reinterpret_cast<const BYTE*>("half"), 4);
        writing.post();
        for (;;) pause();
        return 0;
    });
    ASSERT_TRUE(writing.wait(30000));
    ASSERT_EQ(temporaryFiles().size(), 1u);
    // While the child lives, a complete restore into the same folder leaves the child's temporary
    // file in place.
    EXPECT_EQ(restore(paths, u"pw"), "ok");
    EXPECT_EQ(temporaryFiles().size(), 1u);
    killed.kill(SIGKILL);
    // After SIGKILL the next restore removes the dead restore's file. The user's bvr1A.TMP keeps
    // its content.
    EXPECT_EQ(restore(paths, u"pw"), "ok");
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>());
    EXPECT_EQ(read(path("bvr1A.TMP")), "mine");
    EXPECT_EQ(read(paths[0]), "new a");
}

TEST_F(RestoreOperationTest, FiveFailuresNameThreeAndTheCount) {
    const std::vector<CString> paths = storeThenChange(5);
    damageChunks();
    // Only the first three paths are named, joined by commas. The total is appended directly after
    // the third, with no separator.
    EXPECT_EQ(restore(paths, u"pw"), text(u"MsgRestoreFailed") + paths[0].toUtf8() + "," + paths[1].toUtf8() + "," +
                                         paths[2].toUtf8() + "(5 items total)");
}

TEST_F(RestoreOperationTest, ToAnotherFolderLeavesTheOriginalsUntouched) {
    ASSERT_EQ(store({{path("docs"), {{u"one.txt", bytesSource("1")}, {u"two.txt", bytesSource("2")}}, 0}}), "ok");
    write("docs/one.txt", "original");
    // The originals under docs stay as they were, and two.txt is not created there.
    RestoreOperation operation(device, u"alice", path("docs"), {}, path("elsewhere"), true, 0);
    EXPECT_EQ(outcome(operation), "ok");
    EXPECT_EQ(read(path("elsewhere/one.txt")), "1");
    EXPECT_EQ(read(path("elsewhere/two.txt")), "2");
    EXPECT_EQ(read(path("docs/one.txt")), "original");
    EXPECT_FALSE(exists(path("docs/two.txt")));
}

TEST_F(RestoreOperationTest, TranslatePathReplacesTheItemsPathAtAComponentBoundary) {
    RestoreOperation operation(device, u"alice", u"/data/a", {}, u"/restore/here", true, 0);
    EXPECT_EQ(operation.translatePath(u"/data/a"), u"/restore/here");
    // Only the leading occurrence is replaced, and only where it ends at a separator or at the end
    // of the path. "/data/ab/x" shares characters without sharing a component, and "/other/data/a"
    // does not start with the item, so both give an empty CString.
    EXPECT_EQ(operation.translatePath(u"/data/a/data/a/x"), u"/restore/here/data/a/x");
    // Elsewhere: the item is failed, the others go on.
    EXPECT_EQ(operation.translatePath(u"/data/ab/x"), CString());
    EXPECT_EQ(operation.translatePath(u"/other/data/a"), CString());
}

// Each item that would land outside is named; the others are restored.
TEST_F(RestoreOperationTest, NothingIsWrittenOutsideTheChosenFolder) {
    // The expected message is the heading, the stored path, then the ErrRestoreOutsideTarget text
    // formatted with the stored and the chosen path, in parentheses.
    const auto refused = [&](const std::string& stored, const std::string& chosen) {
        const std::string name = path(stored).toUtf8();
        return text(u"MsgRestoreFailed") + name + " (" +
               FormatString(CLangDictionary::Translate(u"ErrRestoreOutsideTarget"), path(stored), path(chosen))
                   .toUtf8() +
               ")";
    };
    // A stored name that climbs out, and a link below the chosen folder.
    ASSERT_EQ(store({{path("docs"), {{u"../../escaped", bytesSource("x")}, {u"kept", bytesSource("k")}}, 0}}), "ok");
    RestoreOperation climbing(device, u"alice", path("docs"), {}, path("out/docs"), true, 0);
    // "../../escaped" resolves outside out/docs, so that file is refused while "kept" is restored.
    EXPECT_EQ(outcome(climbing), refused("docs/../../escaped", "out/docs"));
    EXPECT_FALSE(exists(path("escaped")));
    EXPECT_EQ(read(path("out/docs/kept")), "k");

    useFolder("second");
    ASSERT_EQ(store({{path("pics"), {{u"sub/f", bytesSource("y")}}, 0}}), "ok");
    fs::create_directories(tree / "outside");
    fs::create_directories(tree / "chosen/pics");
    // chosen/pics/sub is a link to outside. Writing pics/sub/f through it would land outside the
    // chosen folder, so the file is refused.
    fs::create_directory_symlink(tree / "outside", tree / "chosen/pics/sub");
    RestoreOperation linked(device, u"alice", path("pics"), {}, path("chosen/pics"), true, 0);
    EXPECT_EQ(outcome(linked), refused("pics/sub/f", "chosen/pics"));
    EXPECT_FALSE(exists(path("outside/f")));
}

TEST_F(RestoreOperationTest, ReadOnlyFolderIsRestoredWithItsFiles) {
    ASSERT_EQ(store({{path("ro"),
                      {{u"f1", bytesSource("1")}, {u"f2", bytesSource("2")}},
                      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY}}),
              "ok");
    EXPECT_EQ(restore({path("ro")}), "ok");
    EXPECT_EQ(read(path("ro/f1")), "1");
    EXPECT_EQ(read(path("ro/f2")), "2");
    // The folder carries the attribute as far as this file system keeps it.
    fs::create_directories(tree / "probe");
    SetFileAttributesW(path("probe"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesW(path("ro")) & FILE_ATTRIBUTE_READONLY,
              GetFileAttributesW(path("probe")) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(RestoreOperationTest, DeletedFolderIsRestoredToItsPlaceWithoutAQuestion) {
    ASSERT_EQ(store({fileItem("gone/deeper/f", "content")}), "ok");
    ScopedBoxService scope(boxes);
    EXPECT_EQ(restore({path("gone/deeper/f")}, {}, true, &sink), "ok");
    EXPECT_EQ(read(path("gone/deeper/f")), "content");
    // Even with a sink present, which would allow a question, no box is shown.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(RestoreOperationTest, UnavailablePlaceAsksOnceForAnotherFolder) {
    ASSERT_EQ(store({{u"Q:\\docs\\f.txt", {{CString(), bytesSource("q1")}}, 0},
                     {u"Q:\\docs\\g.txt", {{CString(), bytesSource("q2")}}, 0}}),
              "ok");
    ScopedBoxService scope(boxes);
    ScopedPromptDialogs dialogs(prompts);
    // Q: is not available here. Answer 1 leads to one folder prompt, and "picked" then serves both
    // files.
    boxes.answer(1);  // Yes
    prompts.planFolder(path("picked"));
    EXPECT_EQ(restore({u"Q:\\docs\\f.txt", u"Q:\\docs\\g.txt"}, {}, true, &sink), "ok");
    EXPECT_EQ(read(path("picked/f.txt")), "q1");
    EXPECT_EQ(read(path("picked/g.txt")), "q2");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].key, u"MsgSelectRestoreTarget");
    ASSERT_EQ(prompts.folderPrompts().size(), 1u);

    // Refused: nothing of those places is restored, without further questions.
    boxes.answer(2);  // No
    EXPECT_EQ(restore({u"Q:\\docs\\f.txt", u"Q:\\docs\\g.txt"}, {}, true, &sink), "ok");
    EXPECT_EQ(boxes.shown().size(), 2u);
}

TEST_F(RestoreOperationTest, RealtimeMonitorIgnoresTheRestoredFilesUntilTheEnd) {
    const std::vector<CString> paths = storeThenChange(1);
    RecordingIgnoreList monitor;
    setRealtimeIgnoredPaths(&monitor);
    // The monitor is consulted only in realtime backup mode, so the mode is set for the current
    // user profile.
    settings::set<settings::backupmode>(settings::keys::BackupMode, settings::BACKUP_REALTIME,
                                        settings::kCurrentUserProfile);
    EXPECT_EQ(restore(paths, u"pw"), "ok");
    // The monitor pointer is cleared before the local monitor goes out of scope.
    setRealtimeIgnoredPaths(nullptr);
    // The recorded calls are the restored path prefixed with "+", then a single "*" once the
    // restore has ended.
    EXPECT_EQ(monitor.calls(), (std::vector<CString>{u"+" + paths[0], u"*"}));
}

TEST_F(RestoreOperationTest, FailedNotificationIsReportedWithItsText) {
    // The item's own failure after its data are in.
    ASSERT_EQ(store({fileItem("n", "data")}), "ok");
    // The factory is replaced, so the items that this restore creates report a failed notification
    // after their data are written.
    registerStorableItemType(kTestStoredItemType, [](BackupStorageInfo* storage, bool) {
        auto* item = new TestStoredItem(storage);
        item->failNotification = true;
        return item;
    });
    EXPECT_EQ(restore({path("n")}), text(u"MsgRestoreFailed") + path("n").toUtf8() + " (notification failed)");
}

TEST_F(RestoreOperationTest, ItemsWithoutChunksShowOneOfOne) {
    const std::vector<CString> paths = storeThenChange(1);
    // A path the storage does not hold is reported, and still reaches 1 of 1.
    EXPECT_EQ(restore({paths[0], path("not stored")}, u"pw", true, &sink),
              text(u"MsgRestoreFailed") + path("not stored").toUtf8() + " (" + text(u"ErrNotInStorage") + ")");
    EXPECT_EQ(read(paths[0]), "new a");
    const auto events = sink.events();
    // The missing item still reaches a progress event of 1/1.
    EXPECT_NE(std::find(events.begin(), events.end(), "progress " + path("not stored").toUtf8() + " 1/1"),
              events.end());
}

// The restore's prompts run on the UI thread while the worker waits.
class RestorePromptsConcurrency : public RestoreOperationTest {
protected:
    // Receiver ignores every event. It only gives the dispatching sink somewhere to deliver.
    class Receiver : public OperationEventReceiver {
    public:
        void progressChanged(const CString&, ULONGLONG, ULONGLONG) override {}
        void statusChanged(const CString&) override {}
        void operationFinished(int, const std::any&) override {}
    };
};

TEST_F(RestorePromptsConcurrency, PasswordAndFolderPromptsRunOnTheUiThread) {
    ASSERT_EQ(store({{u"Q:\\x\\f.txt", {{CString(), bytesSource("secret data")}}, 0}}, {false, false, u"AES", u"pw"}),
              "ok");
    ScopedBoxService scope(boxes);
    ScopedPromptDialogs dialogs(prompts);
    // Both answers are queued in the order asked: first the folder question for the unavailable
    // Q:, then the wrong password question.
    boxes.answer(1);  // Yes: choose another folder
    boxes.answer(1);  // OK: enter another password
    prompts.planFolder(path("picked"));
    prompts.planPassword(CString(u"pw"));
    testsupport::HeadlessDispatcher ui;
    Receiver receiver;
    DispatchingEventSink uiSink(ui, receiver);
    std::string result;
    // The restore runs on a worker thread. The prompt records below must show the dispatcher's UI
    // thread, not the worker's.
    std::thread worker([&] { result = restore({u"Q:\\x\\f.txt"}, u"wrong", true, &uiSink); });
    worker.join();
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(read(path("picked/f.txt")), "secret data");
    ASSERT_EQ(prompts.folderPrompts().size(), 1u);
    ASSERT_EQ(prompts.passwordPrompts().size(), 1u);
    EXPECT_EQ(prompts.folderPrompts()[0].thread, ui.uiThreadId());
    EXPECT_EQ(prompts.passwordPrompts()[0].thread, ui.uiThreadId());
}

// Two restores into one folder at once, from two storages: each file of
// both comes back whole, and neither takes the other's temporary files for
// leftovers. The second starts once the first has files waiting for their
// batch, and the first reads on once the second is reading too.
class TwoRestoresConcurrency : public RestoreOperationTest {
protected:
    static constexpr int kFiles = 300;
    // For example content('a', 7) is 3000 'a' characters followed by "7", 3001 bytes. The index
    // suffix makes each file distinct.
    static std::string content(char storage, int i) { return std::string(3000, storage) + std::to_string(i); }
    // Each call switches to a fresh storage folder and stores 300 files under docs. It returns
    // that storage's device, since useFolder replaces device.
    std::shared_ptr<testsupport::FaultInjectingDevice> storeAs(const std::string& storage, char mark) {
        useFolder(storage);
        PlannedItem docs{path("docs"), {}, 0};
        for (int i = 0; i < kFiles; ++i)
            docs.files.emplace_back(CString::fromUtf8("f" + std::to_string(i)), bytesSource(content(mark, i)));
        EXPECT_EQ(store({docs}), "ok");
        return device;
    }
    static std::string run(std::shared_ptr<Device> from, const CString& item) {
        RestoreOperation operation(std::move(from), u"alice", {item}, {}, true, 0);
        operation.ignoreReleaseDelayMs = 0;
        // One worker keeps each restore's reads in order, so the read counts in the faults follow
        // the files read.
        operation.restoreWorkers = 1;
        return outcome(operation);
    }
};

TEST_F(TwoRestoresConcurrency, BothRestoreEveryFileWhole) {
    const auto first = storeAs("first", 'a');
    const auto second = storeAs("second", 'b');
    std::promise<void> secondReads;
    std::atomic<int> secondCalls{0};
    second->restoreFault = [&](const CString&, const StorageLocation&) {
        if (++secondCalls == 1) secondReads.set_value();
        return false;
    };
    std::string secondResult;
    std::thread secondRun;
    int firstCalls = 0;
    // At the 100th read (kFiles / 3) the first restore starts the second and blocks until the
    // second has made its first read. Both faults return false, so no read fails.
    first->restoreFault = [&](const CString&, const StorageLocation&) {
        if (++firstCalls == kFiles / 3) {
            secondRun = std::thread([&] { secondResult = run(second, path("docs")); });
            secondReads.get_future().wait();
        }
        return false;
    };
    EXPECT_EQ(run(first, path("docs")), "ok");
    // joinable() proves the first restore reached its 100th read and started the second.
    ASSERT_TRUE(secondRun.joinable());
    secondRun.join();
    EXPECT_EQ(secondResult, "ok");
    for (int i = 0; i < kFiles; ++i) {
        const std::string restored = read(path("docs/f" + std::to_string(i)));
        // Either storage may win a given file, but each file must match one storage's content
        // whole.
        EXPECT_TRUE(restored == content('a', i) || restored == content('b', i)) << i << ": " << restored.size();
    }
    for (const auto& entry : fs::directory_iterator(tree / "docs"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("bvr")) << entry.path();
}

}  // namespace
