/*
 * Tests kickold, the assist call that takes an installed program file out of the way. Each case
 * lays out the program file and its ".old" sibling in a temporary tree and calls kickold with the
 * file's path while the test holds the instance's exit event. It then checks which files remain,
 * that any survivors keep their content, and whether the event got set. The fixture's members put
 * a runtime folder and a 200 ms close wait into the environment before the assist module loads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AssistModule.h"
#include "platform/process/Event.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using assisttest::AssistModule;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct KickCase {
    const char* name;
    // Inputs are file and old; the three fields after them are what the test expects once kickold
    // returns.
    bool file;  // the file exists
    bool old;   // "<file>.old" exists
    bool fileAfter;
    bool oldAfter;
    bool eventSet;
};

// Cases print as their names in test output.
void PrintTo(const KickCase& c, std::ostream* os) {
    *os << c.name;
}

// The test holds the exit event itself and sees whether it was set; the
// bound is short since the event cannot go away while the test holds it.
class KickOld : public ::testing::TestWithParam<KickCase> {
protected:
    // Members initialize in declaration order. So the temporary tree exists before the two
    // environment settings take paths from it, and both settings are in place before
    // AssistModule::load runs.
    testsupport::TempTree dir_;
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
    testsupport::ScopedEnv bound_{"BRIMVEL_ASSIST_CLOSE_WAIT_MS", "200"};
    AssistModule assist_ = AssistModule::load();
};

TEST_P(KickOld, RenamesDeletesAndClosesTheInstance) {
    const KickCase& c = GetParam();
    fs::create_directories(dir_ / "run");
    // The event is created unset and manual-reset, so a set done inside kickold stays visible to
    // the zero-timeout poll afterwards.
    HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, u"BrimvelCloseInvisibleSignal");
    ASSERT_NE(exitEvent, nullptr);
    if (c.file) dir_.write("prog/brimvel", "new");
    if (c.old) dir_.write("prog/brimvel.old", "old");
    // Makes the folder exist also in the case where no file was written into it.
    fs::create_directories(dir_ / "prog");
    // kickold gets the program file's own path, not its folder.
    assist_.kickold((dir_ / "prog/brimvel").c_str());
    EXPECT_EQ(fs::exists(dir_ / "prog/brimvel"), c.fileAfter);
    EXPECT_EQ(fs::exists(dir_ / "prog/brimvel.old"), c.oldAfter);
    if (c.fileAfter) {
        EXPECT_EQ(contentOf(dir_ / "prog/brimvel"), "new");
    }
    if (c.oldAfter) {
        EXPECT_EQ(contentOf(dir_ / "prog/brimvel.old"), "old");
    }
    // A zero timeout only polls the event's state, without waiting.
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0) == WAIT_OBJECT_0, c.eventSet);
    CloseHandle(exitEvent);
}

// A lone file disappears without leaving an ".old" behind. When both names exist, both keep their
// contents. The event is set whenever the file existed, and left alone when it did not.
INSTANTIATE_TEST_SUITE_P(Cases, KickOld,
                         ::testing::Values(KickCase{"MissingFileDoesNothing", false, false, false, false, false},
                                           KickCase{"FileIsRenamedAndDeleted", true, false, false, false, true},
                                           KickCase{"ExistingOldFileKeepsBoth", true, true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
