// The C glue over the disc libraries: started once with UTF-8 names, and
// their messages kept for the caller instead of printed.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "devices/disc/DiscKit.h"
#include "support/TestEnvironment.h"

namespace {

std::string takeMessage() {
    int code = 0;
    char text[4096] = "";
    return dk_take_message(&code, text, sizeof text) ? std::string(text) : std::string();
}

TEST(DiscKit, StartsWithUtf8NamesInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(dk_initialize(), 1);
    ASSERT_EQ(dk_initialize(), 1);
    EXPECT_STREQ(dk_charset(), "UTF-8");
}

TEST(DiscKit, AFreshImageFileIsABlankDiscWithoutSessions) {
    testsupport::TempTree tree;
    tree.write("disc.iso");
    dk_drive* drive = dk_drive_grab(("stdio:" + (tree / "disc.iso").string()).c_str());
    ASSERT_NE(drive, nullptr) << takeMessage();
    EXPECT_EQ(dk_drive_status(drive), DK_BLANK);
    EXPECT_EQ(dk_drive_sessions(drive), 0);
    // The first 64 KiB stay free for the superblock of the emulated table of contents.
    EXPECT_EQ(dk_drive_next_sector(drive), 32);
    EXPECT_TRUE(dk_drive_random_access(drive));
    EXPECT_TRUE(dk_drive_ready(drive));
    dk_drive_release(drive, 0);
}

TEST(DiscKit, AFailedGrabLeavesItsReasonAndPrintsNothing) {
    testsupport::TempTree tree;
    takeMessage();
    testing::internal::CaptureStderr();
    dk_drive* drive = dk_drive_grab(("stdio:" + (tree / "no/such/folder/disc.iso").string()).c_str());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(drive, nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_NE(takeMessage(), "");
    EXPECT_EQ(takeMessage(), "") << "a message is taken once";
}

TEST(DiscKit, OwnMessagesComeBackLikeTheLibraries) {
    ASSERT_EQ(dk_initialize(), 1);
    takeMessage();
    dk_put_message(0, "first failure");
    dk_put_message(0, "its consequence");
    EXPECT_EQ(takeMessage(), "first failure");
}

}  // namespace
