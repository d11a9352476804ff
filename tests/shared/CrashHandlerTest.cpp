/*
 * Drives the crash handling in child processes. Each child installs the terminate handler, the
 * unhandled-exception filter and the fault translator, then crashes; the parent checks the exit
 * status, the messages on stderr and the dump left in a per-test folder. Other tests call the dump
 * writer directly. They check that one thread claims it and a second is turned away, and that it
 * creates its folder. They also check that with the test switch a fault reaches a thread as a
 * catchable CSE. The CSE report text is checked on its own.
 */
#include "shared/CrashHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "FaultingCode.h"
#include "platform/process/Thread.h"
#include "shared/SEException.h"
#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder named after the process id and the test, so runs in different processes
// do not share it. The crash folder is its brimvel subfolder, through XDG_STATE_HOME.
class CrashHandler : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("brimvel-crash-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The child installs what the program installs at start-up, with the
    // crash folder below the test's folder.
    void startUp() const {
        setenv("XDG_STATE_HOME", root_.c_str(), 1);
        std::set_terminate(&terminateHandler);
        SetUnhandledExceptionFilter(&silentExceptionFilter);
        installSETranslator();
    }
    // Lists whatever sits in the crash folder. An absent folder gives an empty list instead of an
    // error from the iterator.
    std::vector<fs::path> dumps() const {
        std::vector<fs::path> found;
        if (fs::exists(root_ / "brimvel"))
            for (const auto& entry : fs::directory_iterator(root_ / "brimvel")) found.push_back(entry.path());
        return found;
    }
    fs::path root_;
};

// One way to crash, with a line its dump report must contain.
struct CrashCase {
    const char* name;
    void (*crash)();
    const char* reportLine;
};

// Not null: the undefined-behaviour checker would stop a null store first.
volatile int* const kUnmapped = reinterpret_cast<volatile int*>(uintptr_t{0x10});

void segfault() { writeThrough(kUnmapped); }
void abortNow() { std::abort(); }
void terminateNow() { std::terminate(); }
// A thread that never installed the translator: the process filter takes it.
void segfaultOnBareThread() {
    // The fault happens inside the new thread, so join is never reached.
    std::thread([] { writeThrough(kUnmapped); }).join();
}

TEST_F(CrashHandler, FatalFaultsLeaveAPrivateDumpAndExitWithMinusFive) {
    // The first and last cases fault the same way and share the access-violation code; only the
    // faulting thread differs.
    const CrashCase cases[] = {
        {"segfault", &segfault, "exception code: 0xc0000005"},
        {"abort", &abortNow, "exception code: 0x40000015"},
        {"terminate", &terminateNow, "reason: std::terminate"},
        {"thread without translator", &segfaultOnBareThread, "exception code: 0xc0000005"},
    };
    // Dump name: year, month, day, hour, minute and second fields, then a number that may be
    // negative.
    const std::regex pattern(R"(brimvel_dump__\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_-?\d+\.dmp)");
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty crash folder, so exactly one dump is expected.
        fs::remove_all(root_ / "brimvel");
        const auto result = testsupport::runInChild([&] {
            startUp();
            c.crash();
        });
        // 251 is how -5 arrives as an exit status: only the low byte is kept, 256 - 5 = 251.
        EXPECT_EQ(result.exitCode, 251);
        EXPECT_NE(result.err.find("Critical Error !"), std::string::npos);
        EXPECT_NE(result.err.find("Crash dump was saved to file:"), std::string::npos) << result.err;
        const auto found = dumps();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(std::regex_match(found[0].filename().string(), pattern)) << found[0];
        EXPECT_NE(result.err.find(found[0].string()), std::string::npos);
        struct stat st {};
        ASSERT_EQ(stat(found[0].c_str(), &st), 0);
        // Only the owner may read and write the dump, which holds the memory map of the process.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(found[0]);
        const std::string report(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(report.find(c.reportLine), std::string::npos) << report.substr(0, 400);
        EXPECT_NE(report.find("memory map:"), std::string::npos);
    }
}

TEST_F(CrashHandler, SaysSoWhenTheDumpCannotBeWritten) {
    { std::ofstream(root_ / "brimvel") << "a file where the crash folder should be"; }
    const auto result = testsupport::runInChild([&] {
        startUp();
        segfault();
    });
    EXPECT_EQ(result.exitCode, 251);
    EXPECT_NE(result.err.find("Crash dump could not be written"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("was saved"), std::string::npos);
    // The blocking file is left as it was.
    EXPECT_TRUE(fs::is_regular_file(root_ / "brimvel"));
}

TEST_F(CrashHandler, OnlyOneThreadWritesAndASecondOneDoesNotWaitForever) {
    const auto result = testsupport::runInChild([&] {
        setenv("XDG_STATE_HOME", root_.c_str(), 1);
        // Exit codes 2 to 4 name the step that failed; 0 means every check held.
        if (runMiniDumpThread(5, nullptr, GetCurrentThreadId(), nullptr) != DUMP_BAD_ARGUMENTS) _exit(2);
        // The first call took the writer for good, as a crash would.
        if (runMiniDumpThread(5, "/nonexistent", GetCurrentThreadId(), nullptr) != DUMP_WRITE_FAILED) _exit(3);
        int second = -1;
        // Another thread asks for the writer the first call took, and gets busy instead of
        // blocking; join would hang if it waited.
        std::thread other([&] { second = runMiniDumpThread(5, "/nonexistent", GetCurrentThreadId(), nullptr); });
        other.join();
        _exit(second == DUMP_WRITER_BUSY ? 0 : 4);
    });
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(CrashHandler, WriterNeedsAUsableCrashFolder) {
    const auto result = testsupport::runInChild([&] {
        // Before any load the status reports that nothing was tried.
        if (dumpStatus() != DUMP_NOT_TRIED) _exit(2);
        // Points the state folder two levels below a folder that does not exist yet.
        setenv("XDG_STATE_HOME", (root_ / "missing" / "state").c_str(), 1);
        // Loading the writer must create the missing folders, which the checks below find
        // owner-only.
        if (!loadMiniDumpWriteDump() || dumpStatus() != DUMP_WRITTEN) _exit(3);
        const std::string file = (root_ / "missing" / "state" / "brimvel" / "direct.dmp").string();
        _exit(runMiniDumpThread(5, file.c_str(), GetCurrentThreadId(), nullptr) == DUMP_WRITTEN ? 0 : 4);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(fs::exists(root_ / "missing" / "state" / "brimvel" / "direct.dmp"));
    // Mode 0700: read, write and search for the owner only.
    EXPECT_EQ(fs::status(root_ / "missing" / "state" / "brimvel").permissions() & fs::perms::all,
              fs::perms::owner_all);
}

// Runs as a thread body whose return value becomes the thread's exit code. It returns 0 when both
// faults arrive as CSE with the expected records, and 2 to 4 to name the check that failed.
UINT catchFault(void* param) {
    // The translator is installed per thread, and the fault is raised on this one.
    installSETranslator();
    auto* target = static_cast<volatile int*>(param);
    try {
        writeThrough(target);
    } catch (const CSE& e) {
        // For an access violation the first parameter is 1 on a write and the second is the
        // faulting address, here 0x10. The report must list both parameters.
        const bool ok = e.record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && e.record.NumberParameters == 2 &&
                        e.record.ExceptionInformation[0] == 1 &&
                        e.record.ExceptionInformation[1] == reinterpret_cast<ULONG_PTR>(target) &&
                        e.GetReport().Find(u"\n Number Parameters:\t0x2\n\n Extened Info: \n\t0x1\n") >= 0;
        if (!ok) return 2;
    }
    // The translator stays in place for the next fault.
    try {
        readThrough(target);
    } catch (const CSE& e) {
        // A read fault carries 0 as its first parameter.
        return e.record.ExceptionInformation[0] == 0 ? 0 : 3;
    }
    // Reached only if the read neither faulted nor came through as a CSE.
    return 4;
}

TEST_F(CrashHandler, WithTheTestSwitchAThreadCatchesTheFaultAsCSE) {
    const auto result = testsupport::runInChild([&] {
        setenv("XDG_STATE_HOME", root_.c_str(), 1);
        // With the switch set, a fault throws a CSE that can be caught, instead of ending in a
        // dump.
        setFaultsThrowForTesting(true);
        auto thread = AfxBeginThread(&catchFault, reinterpret_cast<void*>(uintptr_t{0x10}));
        WaitForSingleObject(thread->m_hThread, INFINITE);
        DWORD code = 99;
        GetExitCodeThread(thread->m_hThread, &code);
        // The thread's exit code, or 99 if it could not be read, becomes the child's exit code.
        _exit(static_cast<int>(code));
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(CSEReport, ListsTheRecordInLowerCaseHex) {
    EXCEPTION_RECORD record;
    record.ExceptionCode = 0xC0000005;
    record.ExceptionFlags = 0;
    record.ExceptionAddress = reinterpret_cast<void*>(uintptr_t{0x401A2B});
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0xDEADBEEF;
    EXPECT_EQ(CSE(record, CONTEXT{}).GetReport(),
              u"\nSEH report:\n Exception Code:\t\t0xc0000005\n Exception Flags:\t\t0x0\n Exception "
              u"Address:\t0x401a2b\n Number Parameters:\t0x2\n\n Extened Info: \n\t0x1\n\t0xdeadbeef\n");
    // Never more parameters than the record holds.
    record.NumberParameters = 40;
    // Forty parameters are claimed, yet the report prints fifteen, the size of the
    // ExceptionInformation array.
    const CString report = CSE(record, CONTEXT{}).GetReport();
    int lines = 0;
    // Counts each "\t0x" entry after the Extened Info heading; the fields printed above the
    // heading are not counted.
    for (int at = report.Find(u"Extened Info"); (at = report.Find(u"\t0x", at + 1)) >= 0;) ++lines;
    EXPECT_EQ(lines, 15);
}

}  // namespace
