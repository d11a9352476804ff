/*
 * Checks the file layer's emulation of CreateFileW share modes. It tests whether a second open is
 * let in beside a first one. It also covers how duplicate handles, closing, deleting, renaming and
 * delete-on-close interact with held opens, and whether the same rules hold across processes. Each
 * test starts from one file f holding the seven bytes of "content", and a refused open reports
 * ERROR_SHARING_VIOLATION.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/process/Handles.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Short names so each row of the case table fits on one line.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE, SALL = SR | SW | SD;

class ShareModes : public ::testing::Test {
protected:
    void SetUp() override { tree.write("f", "content"); }
    // Returns INVALID_HANDLE_VALUE on refusal, with the reason left in GetLastError.
    HANDLE open(DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
        return CreateFileW(tree.at("f"), access, share, nullptr, disposition, flags, nullptr);
    }
    testsupport::TempTree tree;
};

}  // namespace

// A second open succeeds only when each side's share mode admits the other's access; e.g. RW/SR
// then R/SR fails because the first open writes and the second shares no writing. Opens with no
// read, write or delete access take no part.
TEST_F(ShareModes, SecondOpenAgainstTheFirst) {
    struct Case {
        DWORD access1, share1, access2, share2;
        bool allowed;
    };
    const Case cases[] = {
        {R, SR, R, SR, true},           // many readers
        {RW, SR, R, SR, false},         // a writer that shares reading only: the reader shares no writing
        {RW, SR, R, SR | SW, true},     // ...unless the reader shares writing
        {R, SR, RW, SR, false},         // a reader that shares no writing keeps writers out
        {RW, SR, RW, SR, false},        // one writer
        {RW, SR | SW, RW, SR | SW, true},
        {R, 0, R, SALL, false},         // sharing nothing
        {W, SW, W, SW, true},           // write-only opens hold their markers too
        {W, SW, R, SALL, false},
        {R, SR, FILE_READ_ATTRIBUTES, 0, true},  // no data access: no conflict
        {FILE_READ_ATTRIBUTES, 0, RW, 0, true},
        {R, SR, R | DELETE, SR, false},  // delete access needs FILE_SHARE_DELETE
        {R, SR | SD, R | DELETE, SR, true},
    };
    // Both handles are closed at the end of each case, so no case sees another's opens.
    for (const Case& c : cases) {
        HANDLE first = open(c.access1, c.share1);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = open(c.access2, c.share2);
        // Taken before CloseHandle and the stream output below run.
        const DWORD error = GetLastError();
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed)
            << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (second == INVALID_HANDLE_VALUE) EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
        else CloseHandle(second);
        CloseHandle(first);
    }
}

TEST_F(ShareModes, ClosingReleasesAndRefusalsChangeNothing) {
    HANDLE reader = open(R, SR);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), reader, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    // A refused truncating open leaves the content alone.
    EXPECT_EQ(open(W, SALL, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(W, SALL, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(fs::file_size(tree / "f"), 7u);
    CloseHandle(reader);
    // The duplicate is the same open: the file stays shared for reading only.
    EXPECT_EQ(open(RW, SALL), INVALID_HANDLE_VALUE);
    CloseHandle(duplicate);
    // With the last handle gone nothing is held, so an exclusive CREATE_ALWAYS gets in and empties
    // the file.
    HANDLE writer = open(W, 0, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fs::file_size(tree / "f"), 0u);
    CloseHandle(writer);
}

TEST_F(ShareModes, DeletingAndRenaming) {
    HANDLE held = open(R, SR);
    // An open without FILE_SHARE_DELETE blocks both deleting and renaming, and the file stays
    // where it was.
    EXPECT_FALSE(DeleteFileW(tree.at("f")));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileW(tree.at("f"), tree.at("g")));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(fs::exists(tree / "f"));
    CloseHandle(held);

    held = open(R, SR | SD);
    // Sharing delete lets a rename through while the handle is still open.
    EXPECT_TRUE(MoveFileW(tree.at("f"), tree.at("g")));
    CloseHandle(held);
    // Delete-on-close asks for delete access.
    tree.write("f", "x");
    held = open(R, SR);
    // Refused because the held open lacks FILE_SHARE_DELETE.
    EXPECT_EQ(open(R, SALL, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE), INVALID_HANDLE_VALUE);
    CloseHandle(held);
}

TEST_F(ShareModes, BetweenProcesses) {
    testsupport::ProcessSignal opened, done;
    // The child writes with read sharing only and holds the file until done is posted; the 10000
    // ms waits bound the test if either side stalls.
    testsupport::BackgroundChild child([&] {
        HANDLE writer = open(RW, SR);
        if (writer == INVALID_HANDLE_VALUE) return 1;
        opened.post();
        done.wait(10000);
        CloseHandle(writer);
        return 0;
    });
    ASSERT_TRUE(opened.wait(10000));
    // Another process's open counts like one in this process: a writer is kept out, while a reader
    // that shares writing gets in.
    EXPECT_EQ(open(RW, SALL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    HANDLE reader = open(R, SR | SW);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    done.post();
    EXPECT_EQ(child.wait(), 0);
    // The markers went with the process's handle.
    HANDLE writer = open(RW, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}
