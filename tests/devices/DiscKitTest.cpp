// The C glue over the disc libraries: started once with UTF-8 names, and
// their messages kept for the drive they concern instead of printed.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "devices/disc/DiscKit.h"
#include "support/TestEnvironment.h"

namespace {

// Gives the drive's pending message, or an empty string when none is waiting. The message code is
// read but dropped.
std::string takeMessage(dk_drive* drive) {
    int code = 0;
    char text[4096] = "";
    return dk_drive_take_message(drive, &code, text, sizeof text) ? std::string(text) : std::string();
}

// The stdio: prefix addresses an image file. On failure the kit's reason is printed with the
// expectation and null is returned.
dk_drive* grab(const std::filesystem::path& image) {
    char reason[4096] = "";
    dk_drive* drive = dk_drive_grab(("stdio:" + image.string()).c_str(), 0, reason, sizeof reason);
    EXPECT_NE(drive, nullptr) << reason;
    return drive;
}

TEST(DiscKit, StartsWithUtf8NamesInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    // A second call also reports 1, so starting twice is accepted.
    ASSERT_EQ(dk_initialize(), 1);
    ASSERT_EQ(dk_initialize(), 1);
    // The kit reports UTF-8 names even though the C locale was set above.
    EXPECT_STREQ(dk_charset(), "UTF-8");
}

TEST(DiscKit, AFreshImageFileIsABlankDiscWithoutSessions) {
    testsupport::TempTree tree;
    // An empty file.
    tree.write("disc.iso");
    dk_drive* drive = grab(tree / "disc.iso");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(dk_drive_status(drive), DK_BLANK);
    EXPECT_EQ(dk_drive_sessions(drive), 0);
    // The first 64 KiB stay free for the superblock of the emulated table of contents.
    EXPECT_EQ(dk_drive_next_sector(drive), 32);
    EXPECT_TRUE(dk_drive_random_access(drive));
    EXPECT_TRUE(dk_drive_ready(drive));
    dk_drive_release(drive, 0);
}

TEST(DiscKit, AFailedGrabGivesItsReasonAndPrintsNothing) {
    testsupport::TempTree tree;
    char reason[4096] = "";
    // Stderr is captured to show that the kit prints nothing. The folder does not exist, so the
    // grab fails.
    testing::internal::CaptureStderr();
    dk_drive* drive =
        dk_drive_grab(("stdio:" + (tree / "no/such/folder/disc.iso").string()).c_str(), 0, reason, sizeof reason);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(drive, nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_STRNE(reason, "");
}

TEST(DiscKit, EachDriveKeepsItsOwnMessages) {
    testsupport::TempTree tree;
    tree.write("a.iso");
    tree.write("b.iso");
    // A 300000-byte file that is added to drive b.
    tree.write("big", std::string(300000, 'x'));
    dk_drive* a = grab(tree / "a.iso");
    dk_drive* b = grab(tree / "b.iso");
    ASSERT_TRUE(a && b);
    // Opening a view of a, which has no session, fails and leaves a message on a.
    EXPECT_EQ(dk_view_open(a), nullptr);
    ASSERT_EQ(dk_image_reset(b), 1);
    ASSERT_EQ(dk_image_add_file(b, "/", (tree / "big").c_str(), "big"), 1);
    // This start fails on b and leaves on b a message that mentions sectors.
    EXPECT_EQ(dk_record_start(b, 1, 0, 64), 0);
    // The message of b is taken before that of a, and each drive still gives its own.
    EXPECT_NE(takeMessage(b).find("sectors"), std::string::npos);
    EXPECT_NE(takeMessage(a).find("no session"), std::string::npos);
    // Taking a message removes it, so a second take finds nothing.
    EXPECT_EQ(takeMessage(a), "") << "a message is taken once";
    EXPECT_EQ(takeMessage(b), "");
    dk_drive_release(a, 0);
    dk_drive_release(b, 0);
}

}  // namespace
