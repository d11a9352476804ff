/*
 * Checks the built assist library from outside. It checks which symbols the library exports and
 * which libraries it needs, compares the version stamped in the file with the test program's own,
 * and runs the library from a renamed copy. Each test finds the library through
 * BRIMVEL_ASSIST_MODULE.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AssistModule.h"
#include "platform/com/ModuleVersion.h"
#include "platform/process/Event.h"
#include "support/ElfDynamicView.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using assisttest::AssistModule;

using testsupport::DynamicView;
using testsupport::dynamicViewOf;

TEST(AssistLibrary, ExportsExactlyItsFunctionsAndNeedsNoQt) {
    const DynamicView view = dynamicViewOf(BRIMVEL_ASSIST_MODULE);
    // Comparing whole sets fails on an extra export as well as a missing one.
    EXPECT_EQ(view.exports, (std::set<std::string>{"fnUnloadInvisible", "fnbviassist", "fnbvikickold", "fnportable",
                                                   "brimvel_module_version"}));
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(view.needed.empty());
    // Any needed library whose name contains "Qt" fails, and that name is printed.
    for (const std::string& library : view.needed) EXPECT_EQ(library.find("Qt"), std::string::npos) << library;
}

TEST(AssistLibrary, HasTheProgramsVersion) {
    uint64_t version = 0;
    ASSERT_TRUE(platform::readFileVersion(CString::fromUtf8(BRIMVEL_ASSIST_MODULE), version));
    EXPECT_EQ(version, platform::ownFileVersion());
}

// Loaded under another file name the library has no strings: whatever needs
// them does nothing, the rest works.
TEST(AssistLibrary, UnderAnotherFileNameOnlyTheStringFreeWorkIsDone) {
    testsupport::TempTree dir;
    // The copy's file name is what differs; its bytes are those of the built library.
    fs::copy_file(BRIMVEL_ASSIST_MODULE, dir / "libbrimassist-renamed.so");
    const AssistModule renamed = AssistModule::load((dir / "libbrimassist-renamed.so").string());
    ASSERT_NE(renamed.kickold, nullptr);
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.root().c_str());
    testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (dir / "drives").c_str());
    fs::create_directories(dir / "vol");
    // The drive list has one tab-separated line that maps letter E to the vol folder, which is
    // what portable reports below.
    std::ofstream(dir / "drives") << "E\t" << (dir / "vol").string() << "\tremovable\tPORT\tuuid-e\t100\t50\n";
    dir.write("vol/Brimvel.Storage/index_1.dat", "p1");
    dir.write("prog/brimvel", "new");
    // This is a manual-reset event that starts unset, so the zero-timeout wait below shows whether
    // unloadInvisible set it.
    HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, u"BrimvelCloseInvisibleSignal");
    ASSERT_NE(exitEvent, nullptr);

    // The program file goes away and no ".old" copy is left behind.
    renamed.kickold((dir / "prog/brimvel").c_str());
    EXPECT_FALSE(fs::exists(dir / "prog/brimvel"));
    EXPECT_FALSE(fs::exists(dir / "prog/brimvel.old"));
    renamed.unloadInvisible();
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0), WAIT_TIMEOUT);
    // A null result, with the index file still present, means bviassist did nothing.
    EXPECT_EQ(renamed.bviassist("E:\\Brimvel", nullptr, "brimvel-portable"), nullptr);
    EXPECT_TRUE(fs::exists(dir / "vol/Brimvel.Storage/index_1.dat"));
    EXPECT_EQ(renamed.portable(), 'E');
    CloseHandle(exitEvent);
}

}  // namespace
