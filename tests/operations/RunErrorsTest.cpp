// What a backup run that cannot go on says, and what it leaves: a password
// other than the storage's or one too long for the ciphers, a profile that
// cannot be saved at the end, an index cut short, a disk that is full.
#include <algorithm>

#include "DiskBackupFixture.h"
#include "backup/DamagedIndexError.h"
#include "platform/com/Com.h"
#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/time/FileTime.h"
#include "shared/ApiErrorText.h"
#include "shared/PasswordBytes.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestData.h"
#include "xml/LangDictionary.h"

namespace {

using namespace optest;

std::string translated(const char16_t* key) {
    return CLangDictionary::Translate(key).toUtf8();
}

// Arms a fault point at the first empty status after the writing one: the
// store, index included, is done then, and the run ends.
void armAfterStore(StatusSink& sink, const std::string& point) {
    auto writing = std::make_shared<bool>(false);
    sink.onText = [point, writing](const CString& text) {
        if (text == CLangDictionary::Translate(u"MsgWriting")) *writing = true;
        if (!*writing || !text.IsEmpty()) return;
        *writing = false;
        platform::faults::arm(point, platform::faults::Rule::always(HRESULT_FROM_WIN32(ERROR_IO_DEVICE)));
    };
}

class RunErrorsTest : public DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        useDisk("disk");
        put("src/a.txt", "first a");
        put("src/b.bin", testsupport::noise(5000, 3));
    }

    std::string backupWith(const CString& password, const CString& cipher = u"AES",
                           IBackupHandlerEvents* sink = nullptr) {
        BackupOperation operation(disk, u"alice", {tree.at("src")}, false, false, cipher, password, nullptr);
        // The sink only hears the run, which asks nobody.
        operation.sink = sink;
        operation.silent = 1;
        return outcome(operation);
    }

    std::string restoreWith(const CString& password, const std::string& target) {
        fs::create_directories(tree / target);
        RestoreOperation operation(disk, u"alice", tree.at("src"), password, tree.at(target), true,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        return outcome(operation);
    }

    fs::path indexFile() const { return StorageInfoOperation::getIndexFilePath(disk, u"alice").toUtf8(); }
};

TEST_F(RunErrorsTest, AnIncrementalRunWithAnotherPasswordIsRefusedAndWritesNothing) {
    const CString tooLong(std::u16string(kMaxPasswordLength + 1, u'p'));
    const std::string overlong =
        FormatString(CLangDictionary::Translate(u"ErrPasswordTooLong"), FormatString(u"%d", kMaxPasswordLength))
            .toUtf8();
    struct Row {
        const char* name;
        CString cipher;
        CString password;
        std::string outcome;
    };
    const Row rows[] = {
        {"the same password", u"AES", u"first", "ok"},
        {"another password", u"AES", u"second", translated(u"ErrWrongPassword")},
        {"another password, no cipher", u"", u"second", translated(u"ErrWrongPassword")},
        {"an empty password", u"", u"", translated(u"ErrWrongPassword")},
        {"a password too long", u"AES", tooLong, overlong},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useDisk("disk" + std::to_string(++n));
        put("src/a.txt", "first a");
        ASSERT_EQ(backupWith(u"first"), "ok");
        put("src/a.txt", "second a");
        const fs::path storage = tree / ("disk" + std::to_string(n));
        const Files before = filesBelow(storage);
        EXPECT_EQ(backupWith(row.password, row.cipher), row.outcome);
        if (row.outcome != "ok") {
            EXPECT_EQ(filesBelow(storage), before);
        }
        // One password opens everything the storage holds.
        const std::string target = "out" + std::to_string(n);
        ASSERT_EQ(restoreWith(u"first", target), "ok");
        EXPECT_EQ(fileBytes(tree.at(target + "/a.txt")), row.outcome == "ok" ? "second a" : "first a");
    }
}

TEST_F(RunErrorsTest, APasswordTooLongFailsTheFirstRunAndStoresNothing) {
    const CString tooLong(std::u16string(kMaxPasswordLength + 1, u'p'));
    std::string result;
    EXPECT_NO_THROW(result = backupWith(tooLong));
    EXPECT_EQ(result,
              FormatString(CLangDictionary::Translate(u"ErrPasswordTooLong"), FormatString(u"%d", kMaxPasswordLength))
                  .toUtf8());
    EXPECT_FALSE(fs::exists(indexFile()));
}

TEST_F(RunErrorsTest, AProfileThatCannotBeSavedFailsTheRun) {
    for (const char* point : {"FlushFileBuffers", "MoveFileExW"}) {
        SCOPED_TRACE(point);
        StatusSink sink;
        armAfterStore(sink, point);
        EXPECT_EQ(backupWith(u"pw", u"AES", &sink),
                  FormatString(CLangDictionary::Translate(u"MsgUserProfileNotSaved"), getApiErrorText(ERROR_IO_DEVICE))
                      .toUtf8());
        platform::faults::disarm(point);
        // The data are stored all the same.
        ASSERT_EQ(restoreWith(u"pw", std::string("out-") + point), "ok");
        EXPECT_EQ(fileBytes(tree.at(std::string("out-") + point + "/a.txt")), "first a");
    }
}

// The run's own error for an index cut short, whatever the cut.
std::string runError(AbstractOperation& operation) {
    try {
        return outcome(operation);
    } catch (const Index::DamagedIndexError& error) {
        return error.what();
    }
}

// A backup refuses whatever the cut, and so does a restore, but for a cut in
// the storage-info record, which lies behind the items' records and leads to
// no file: the restore then brings every file back and names the record and
// the version-control record behind it, which the cut took too.
TEST_F(RunErrorsTest, AnIndexCutShortSaysSoForBackupAndRestore) {
    ASSERT_EQ(backupWith(u"pw"), "ok");
    const std::string whole = fileBytes(CString::fromUtf8(indexFile().string()));
    const auto [metaStart, metaEnd] = [&] {
        Index::FileStorageIndex index(CString::fromUtf8(indexFile().string()), 0);
        const size_t at = index.find(u"///BSI///").getOffset();
        const auto field = [&](size_t offset) {
            size_t value = 0;
            for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(whole[offset + i]);
            return value;
        };
        return std::pair{at, at + 48 + field(at + 36) + field(at + 40)};
    }();
    const size_t inMeta = whole.size() / 3;
    ASSERT_GT(inMeta, metaStart);
    ASSERT_LT(inMeta, metaEnd);
    int n = 0;
    for (const size_t cut : {size_t{10}, size_t{60}, inMeta}) {
        SCOPED_TRACE(cut);
        std::ofstream(indexFile(), std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        StorageInfoOperation::DropCached();
        BackupOperation backup(disk, u"alice", {tree.at("src")}, false, false, u"AES", u"pw", nullptr);
        EXPECT_EQ(runError(backup), translated(u"ErrIndexDamaged"));
        const std::string out = "out" + std::to_string(++n);
        fs::create_directories(tree / out);
        RestoreOperation restore(disk, u"alice", tree.at("src"), u"pw", tree.at(out), true,
                                 static_cast<LONGLONG>(platform::systemTimeTicks()));
        restore.ignoreReleaseDelayMs = 0;
        if (cut != inMeta) {
            EXPECT_EQ(runError(restore), translated(u"ErrIndexDamaged"));
            continue;
        }
        EXPECT_EQ(runError(restore), translated(u"MsgRestoreFailed") + "///BSI/// (" +
                                         translated(u"ErrIndexRecordDamaged") + ")," + "///SVC// (" +
                                         translated(u"ErrIndexRecordDamaged") + ")");
        EXPECT_EQ(filesBelow(tree / out), filesBelow(tree / "src"));
    }
}

// A disk that fills up while the index is saved; chunks are not flushed one
// by one on a local disk.
TEST_F(RunErrorsTest, AFullDiskSaysSo) {
    ASSERT_EQ(backupWith(u"pw"), "ok");
    put("src/a.txt", "second a");
    StatusSink sink;
    sink.onText = [](const CString& text) {
        if (text != CLangDictionary::Translate(u"MsgWriting")) return;
        platform::faults::arm("FlushFileBuffers", platform::faults::Rule::always(HRESULT_FROM_WIN32(ERROR_DISK_FULL)));
    };
    const std::string result = backupWith(u"pw", u"AES", &sink);
    platform::faults::disarm("FlushFileBuffers");
    EXPECT_EQ(result, FormatString(CLangDictionary::Translate(u"ErrFileSystem"),
                                   CString::fromUtf8(indexFile().string()), getApiErrorText(ERROR_DISK_FULL))
                          .toUtf8());
}

// The question for a file that cannot be read names it, whether the entries
// are stored one by one or by several workers.
TEST_F(RunErrorsTest, TheQuestionForAnUnreadableFileNamesIt) {
    for (const unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        useDisk("disk" + std::to_string(workers));
        put("src/vanishes.txt", "version one");
        ASSERT_EQ(backupWith(u"pw"), "ok");
        put("src/vanishes.txt", "version two");
        put("src/a.txt", "a, changed");
        StatusSink sink;
        sink.onText = [&](const CString& text) {
            if (text == CLangDictionary::Translate(u"MsgWriting")) fs::remove(tree / "src/vanishes.txt");
        };
        testsupport::ScriptedMessageBoxService boxes;
        ScopedBoxService installed(boxes);
        boxes.answer(2);  // Skip
        BackupOperation operation(disk, u"alice", {tree.at("src")}, false, false, u"AES", u"pw", nullptr);
        operation.sink = &sink;
        operation.storeWorkers = workers;
        ASSERT_EQ(outcome(operation), "ok");
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.Find(tree.at("src/vanishes.txt")), -1) << shown[0].text.toUtf8();
    }
}

// A file of the documents folder, selected through its token, that cannot
// be read: the question and the report line name it as the disk has it.
TEST_F(RunErrorsTest, TheQuestionAndTheReportLineForAnUnreadableDocumentNameItsExpandedPath) {
    put("home/Docs/doc3.bin", "version one");
    BackupOperation first(disk, u"alice", {u"%USERPROFILE%"}, false, false, u"AES", u"pw", nullptr);
    ASSERT_EQ(outcome(first), "ok");
    put("home/Docs/doc3.bin", "version two");
    StatusSink sink;
    sink.onText = [&](const CString& text) {
        if (text == CLangDictionary::Translate(u"MsgWriting")) fs::remove(tree / "home/Docs/doc3.bin");
    };
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    boxes.answer(2);  // Skip
    ReportLines report;
    BackupOperation operation(disk, u"alice", {u"%USERPROFILE%"}, false, false, u"AES", u"pw", nullptr);
    operation.sink = &sink;
    operation.report = std::make_shared<BackupReport>();
    ASSERT_EQ(outcome(operation), "ok");
    const std::string file = tree.at("home/Docs/doc3.bin").toUtf8();
    const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.toUtf8().find(file), std::string::npos) << shown[0].text.toUtf8();
    EXPECT_EQ(shown[0].text.Find(u"%USERPROFILE%"), -1) << shown[0].text.toUtf8();
    ASSERT_EQ(report.lines.size(), 1u);
    EXPECT_TRUE(report.lines[0].starts_with(file + ": ")) << report.lines[0];
    EXPECT_EQ(report.lines[0].find("%USERPROFILE%"), std::string::npos) << report.lines[0];
}

// A backup of the documents folder through its token: the status line and
// the report name its files as the disk has them, never by the token.
TEST_F(RunErrorsTest, TheStatusesAndTheReportOfADocumentsBackupNameThePathsOnTheDisk) {
    put("home/Docs/big/d1/f1.doc", "first");
    put("home/Docs/big/a|b.doc", "a name the backup list cannot hold");
    const std::string folder = tree.at("home/Docs/big").toUtf8();
    std::vector<std::string> statuses;
    StatusSink sink;
    sink.onText = [&](const CString& text) { statuses.push_back(text.toUtf8()); };
    ReportLines report;
    BackupOperation operation(disk, u"alice", {u"%USERPROFILE%"}, false, false, u"AES", u"pw", nullptr);
    operation.sink = &sink;
    operation.silent = 1;
    operation.report = std::make_shared<BackupReport>();
    ASSERT_EQ(outcome(operation), "ok");
    for (const char16_t* key : {u"MsgScanningItem", u"MsgScanningFile"}) {
        const std::string expected = translated(key) + " " + folder + "/d1/f1.doc";
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), expected), statuses.end()) << expected;
    }
    for (const std::string& status : statuses) EXPECT_EQ(status.find("%USERPROFILE%"), std::string::npos) << status;
    ASSERT_EQ(report.lines.size(), 1u);
    EXPECT_TRUE(report.lines[0].starts_with(folder + "/a|b.doc: ")) << report.lines[0];
    EXPECT_EQ(report.lines[0].find("%USERPROFILE%"), std::string::npos) << report.lines[0];
}

}  // namespace
