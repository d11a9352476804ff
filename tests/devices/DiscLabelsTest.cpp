// The label texts, volume labels and progress texts of recorded discs.
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "devices/disc/DiscLabels.h"
#include "devices/disc/DiscRecorder.h"

namespace {

TEST(DiscLabels, LabelsFollowTheSetAndDiscNumbers) {
    struct Case {
        int set, disc;
        const char* text;
        const char* volume;
    };
    // The label text and line keep one shape for every size. The volume label drops letters as the
    // numbers grow and is empty for the last case.
    const Case cases[] = {
        {1, 2, "BackupSet1 CD2", "BRIMVEL_S1_D2"},  // the first format would take 18 characters
        {123, 45, "BackupSet123 CD45", "BRIMVEL_S123_D45"},
        {1234, 56, "BackupSet1234 CD56", "BRIMVEL_1234_56"},
        {12345678, 1234567, "BackupSet12345678 CD1234567", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(discLabelText(c.set, c.disc).toUtf8(), c.text);
        // The line joins the label text, set, disc and the given id with bars.
        EXPECT_EQ(discLabelLine(c.set, c.disc, u"id-7"),
                  std::string(c.text) + "|" + std::to_string(c.set) + "|" + std::to_string(c.disc) + "|id-7");
        EXPECT_EQ(chooseVolumeLabel(c.set, c.disc).toUtf8(), c.volume);
    }
}

TEST(DiscLabels, ProgressShowsThePercentageOrTheState) {
    struct Percentage {
        int64_t done, total;
        int percent;
    };
    // A zero total, or done at or past the total, gives 100. One of 3 gives 33, so the percentage
    // is truncated.
    for (const Percentage& p : {Percentage{0, 0, 100}, Percentage{5, 0, 100}, Percentage{200, 200, 100},
                                Percentage{300, 200, 100}, Percentage{1, 3, 33}, Percentage{50, 200, 25}})
        EXPECT_EQ(burnPercentage(p.done, p.total), p.percent) << p.done << "/" << p.total;

    // The writing state shows the translated text, a space and the percentage.
    EXPECT_EQ(burnProgressText(DiscWriting, 50, 200), devtest::text(u"MsgBurningDisk") + u" 25%");
    EXPECT_EQ(burnProgressText(DiscWriting, 0, 0), devtest::text(u"MsgBurningDisk") + u" 100%");
    EXPECT_EQ(burnProgressText(DiscClosingSession, 1, 2), devtest::text(u"MsgClosingDisk"));
    EXPECT_EQ(burnProgressText(DiscAbortingOnRequest, 1, 2), devtest::text(u"MsgAbortingBurn"));
    EXPECT_EQ(burnProgressText(DiscAbortingAfterError, 1, 2), devtest::text(u"MsgAbortingBurnError"));
    // DiscPreparing and the other listed state numbers fall back to the processing text.
    for (int state : {int(DiscPreparing), 2, 4, 6, 9})
        EXPECT_EQ(burnProgressText(state, 1, 2), devtest::text(u"MsgProcessingDisk")) << state;
}

}  // namespace
