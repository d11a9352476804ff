/*
 * Checks AbstractOperation's questions and messages against a scripted message box service. For
 * each ask method and translate flag, the tests verify the text, dictionary key, format argument
 * and style handed to the box, and how the pressed button maps to the return value. Without a
 * sink, every question takes a fixed non-interactive answer and logs to stderr, or follows a
 * key=button script named by BRIMVEL_MSGBOX_SCRIPT, which is read in a child process. The last
 * test asks on a separate thread while a box is held open, to check when a device arrival answers
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "OperationTestSupport.h"
#include "operations/SyncDialogs.h"
#include "shared/BackupErrors.h"
#include "support/ChildProcess.h"
#include "support/ScriptedDeviceArrivalSource.h"
#include "support/ScriptedMessageBoxService.h"

namespace {

using optest::RecordingSink;
using optest::TestOperation;
using testsupport::ScriptedMessageBoxService;

// One row of the question table: how to ask, and what the box must receive in each translate mode.
struct Ask {
    const char* name;
    // Two-outcome questions return bool, which the lambdas turn into 1 or 0; the custom question
    // returns the button number.
    std::function<int(AbstractOperation&, bool translate)> call;
    const char16_t* key;      // the text given, a dictionary key when translated
    const char16_t* literal;  // what the box shows untranslated
    const char16_t* translated;
    // The exact style value the box must receive, compared whole.
    UINT style;
    // What the key's text was formatted with, carried so that the box can
    // build its page from the key.
    const char16_t* argument;
};

// Each question with its box; two-outcome questions answer 1 for true.
const Ask asks[] = {
    {"askOkCancel", [](AbstractOperation& o, bool t) { return int(o.askOkCancel(u"MsgInsertNewMedia", t, false)); },
     u"MsgInsertNewMedia", u"MsgInsertNewMedia", u"Insert a new blank disc.", 0x302, u""},
    {"askRetryCancel",
     [](AbstractOperation& o, bool t) { return int(o.askRetryCancel(u"MsgInsertNewMedia", t, false)); },
     u"MsgInsertNewMedia", u"MsgInsertNewMedia", u"Insert a new blank disc.", 0x204, u""},
    {"askYesNo", [](AbstractOperation& o, bool t) { return int(o.askYesNo(u"MsgAskWriteLabel", u"Set 1", t, false)); },
     u"MsgAskWriteLabel", u"MsgAskWriteLabel", u"Please write this label on the disc: Set 1", 0x303, u"Set 1"},
    {"askOkCancelFormatted",
     [](AbstractOperation& o, bool t) {
         // Untranslated, the format string is used directly, so "Label %s?" with "Set 1" shows as
         // "Label Set 1?".
         return int(o.askOkCancelFormatted(t ? u"MsgAskWriteLabel" : u"Label %s?", u"Set 1", t, false));
     },
     u"MsgAskWriteLabel", u"Label Set 1?", u"Please write this label on the disc: Set 1", 0x302, u"Set 1"},
    {"askCustom3Buttons",
     [](AbstractOperation& o, bool t) {
         return o.askCustom3Buttons(u"MsgAskWriteLabel", u"Set 1", u"OverwriteButton", u"SkipButton", u"SkipAllButton",
                                    t, false);
     },
     u"MsgAskWriteLabel", u"MsgAskWriteLabel", u"Please write this label on the disc: Set 1", 0x308, u"Set 1"},
};

// The sink is attached in the constructor so every ask reaches the scripted boxes. The
// ScopedBoxService is declared after the boxes, so it is built after them and released before
// them.
class Questions : public ::testing::Test {
protected:
    Questions() { operation.sink = &sink; }

    RecordingSink sink;
    TestOperation operation;
    ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed{boxes};
};

TEST_F(Questions, AskMethodsByTranslateFlagAndAnswer) {
    for (const Ask& ask : asks) {
        // Only the custom three-button style has its low byte equal to MSG_BUTTONS_CUSTOM3, and
        // only it has a third answer to try.
        const bool custom = (ask.style & 0xFF) == MSG_BUTTONS_CUSTOM3;
        for (bool translate : {false, true}) {
            for (int answer : {1, 2, 3}) {
                if (!custom && answer == 3) continue;
                SCOPED_TRACE(std::string(ask.name) + (translate ? " translated" : " literal") + " answer " +
                             std::to_string(answer));
                boxes.answer(answer);
                const int result = ask.call(operation, translate);
                // Custom questions pass the button number through, while two-outcome questions
                // give true only for button 1, so answer 2 yields 0.
                EXPECT_EQ(result, custom ? answer : int(answer == 1));
                const platform::MessageBoxRequest shown = boxes.shown().back();
                EXPECT_EQ(shown.text, translate ? ask.translated : ask.literal);
                // Untranslated boxes carry neither key nor argument, so the box can only show the
                // given text.
                EXPECT_EQ(shown.key, translate ? CString(ask.key) : CString());
                EXPECT_EQ(shown.argument, translate ? CString(ask.argument) : CString());
                EXPECT_EQ(shown.style, ask.style);
                EXPECT_FALSE(shown.closeOnDeviceArrival);
                if (custom) {
                    // Captions reach the box already resolved ("Replace" when translated), so none
                    // of them is flagged as a key.
                    const CString first = translate ? u"Replace" : u"OverwriteButton";
                    EXPECT_EQ(shown.customCaptions[0], first);
                    EXPECT_EQ(shown.customCaptions[2], translate ? u"Skip all" : u"SkipAllButton");
                    EXPECT_FALSE(shown.customCaptionIsKey[0]);
                }
            }
        }
    }
}

TEST_F(Questions, RetrySkipAbortAndMessagesShowTheirTextAsGiven) {
    // Retry/skip/abort hands back the raw button number and shows its text untranslated.
    for (int answer : {1, 2, 3}) {
        boxes.answer(answer);
        EXPECT_EQ(operation.askRetrySkipAbort(u"MsgInsertNewMedia"), answer);
        EXPECT_EQ(boxes.shown().back().text, u"MsgInsertNewMedia");
        EXPECT_EQ(boxes.shown().back().style, 0x205u);
    }
    operation.showMessage(u"MsgInsertNewMedia", true);
    EXPECT_EQ(boxes.shown().back().text, u"Insert a new blank disc.");
    EXPECT_EQ(boxes.shown().back().style, 0x401u);
    // An untranslated formatted message is filled in before it is shown and keeps no argument; a
    // translated one keeps the key and the raw argument "<b>3</b>".
    operation.showMessageFormatted(u"Done: %s", u"3 files", false);
    EXPECT_EQ(boxes.shown().back().text, u"Done: 3 files");
    EXPECT_EQ(boxes.shown().back().argument, u"");
    operation.showMessageFormatted(u"MsgAskWriteLabel", u"<b>3</b>", true);
    EXPECT_EQ(boxes.shown().back().key, u"MsgAskWriteLabel");
    EXPECT_EQ(boxes.shown().back().argument, u"<b>3</b>");
}

TEST_F(Questions, UnscriptedBoxesTakeTheAnswerOfARunWithoutAUser) {
    // With no answer scripted, the defaults are false, false, 2 for retry/skip/abort, and 3 for
    // the custom question.
    EXPECT_FALSE(operation.askOkCancel(u"a", false, false));
    EXPECT_FALSE(operation.askYesNo(u"a", u"", false, false));
    EXPECT_EQ(operation.askRetrySkipAbort(u"a"), 2);
    EXPECT_EQ(operation.askCustom3Buttons(u"a", u"", u"1", u"2", u"3", false, false), 3);
}

TEST_F(Questions, InsertNewMediaAllowsADeviceArrivalAndCancelAborts) {
    // Insert-new-media marks its box as closable by a device arrival. Answer 1 returns; answer 2
    // throws CAbortedException; afterwards the global flag is back to false.
    boxes.answer(1);
    EXPECT_NO_THROW(operation.askInsertNewMedia());
    EXPECT_TRUE(boxes.shown().back().closeOnDeviceArrival);
    EXPECT_EQ(boxes.shown().back().text, u"Insert a new blank disc.");
    boxes.answer(2);
    EXPECT_THROW(operation.askInsertNewMedia(), CAbortedException);
    EXPECT_FALSE(closeOnDeviceArrival.load());
}

TEST(QuestionsWithoutASink, TakeTheNonInteractiveAnswer) {
    TestOperation operation;
    ::testing::internal::CaptureStderr();
    // Without a sink, nothing is shown, every question takes the same defaults as an unscripted
    // box, and insert-new-media aborts.
    EXPECT_FALSE(operation.askOkCancel(u"MsgInsertNewMedia", true, true));
    EXPECT_FALSE(operation.askRetryCancel(u"x", false, false));
    EXPECT_FALSE(operation.askYesNo(u"x %s", u"y", false, false));
    EXPECT_FALSE(operation.askOkCancelFormatted(u"x %s", u"y", false, false));
    EXPECT_EQ(operation.askCustom3Buttons(u"x", u"", u"a", u"b", u"c", false, false), 3);
    EXPECT_EQ(operation.askRetrySkipAbort(u"x"), 2);
    operation.showMessage(u"x", false);
    operation.showMessageFormatted(u"x", u"", false);
    EXPECT_THROW(operation.askInsertNewMedia(), CAbortedException);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The non-interactive path writes the translated text to stderr under a "without a user"
    // prefix.
    EXPECT_NE(err.find("without a user: [] Insert a new blank disc."), std::string::npos) << err;
    EXPECT_FALSE(closeOnDeviceArrival.load());
}

TEST(QuestionsWithoutASink, FollowTheMessageBoxScriptByKey) {
    testsupport::TempTree folder;
    folder.write("script", "MsgInsertNewMedia=OK\nMsgAskWriteLabel=Yes\nfree=Skip\n");
    // The script variable is set only inside the child, so the environment of the test process
    // stays untouched.
    const auto result = testsupport::runInChild([&] {
        setenv("BRIMVEL_MSGBOX_SCRIPT", (folder / "script").c_str(), 1);
        TestOperation operation;
        int code = 0;
        try {
            operation.askInsertNewMedia();
        } catch (const CAbortedException&) {
            // Each failed expectation sets its own bit: 1 for an aborted insert, 2 for a yes/no
            // answered false, 4 for a retry/skip/abort other than 2.
            code |= 1;
        }
        if (!operation.askYesNo(u"MsgAskWriteLabel", u"1", true, false)) code |= 2;
        if (operation.askRetrySkipAbort(u"free") != 2) code |= 4;
        // _exit ends the child with the bit mask and runs no atexit handlers.
        _exit(code);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

struct ArrivalCase {
    const char* name;
    std::function<int(AbstractOperation&)> call;
    bool answeredByArrival;
    int pressed;  // pressed when the arrival did not answer
    int expected;
};

// A held-open box blocks the asking thread. An arrival answers the first button only for questions
// that allow it; otherwise the test presses c.pressed, and retry/skip/abort is never answered by
// an arrival.
TEST(DeviceArrivalConcurrency, AnswersTheFirstButtonOnlyWhileAllowed) {
    const ArrivalCase cases[] = {
        {"ok/cancel allowed", [](AbstractOperation& o) { return int(o.askOkCancel(u"a", false, true)); }, true, 2, 1},
        {"retry/cancel allowed", [](AbstractOperation& o) { return int(o.askRetryCancel(u"a", false, true)); }, true, 2,
         1},
        {"yes/no allowed", [](AbstractOperation& o) { return int(o.askYesNo(u"a", u"", false, true)); }, true, 2, 1},
        {"ok/cancel not allowed", [](AbstractOperation& o) { return int(o.askOkCancel(u"a", false, false)); }, false, 2,
         0},
        {"retry/skip/abort never", [](AbstractOperation& o) { return o.askRetrySkipAbort(u"a"); }, false, 3, 3},
    };
    testsupport::ScriptedDeviceArrivalSource arrivals;
    ScriptedMessageBoxService boxes(&arrivals);
    optest::ScopedBoxService installed(boxes);
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        TestOperation operation;
        operation.sink = &sink;
        // The box must stay open until the arrival or the press, so the question is still pending
        // when the arrival is sent.
        boxes.holdOpen();
        int result = -1;
        std::thread asker([&] { result = c.call(operation); });
        ASSERT_TRUE(boxes.waitUntilOpen(5000));
        arrivals.arrive();
        if (!c.answeredByArrival) {
            EXPECT_TRUE(boxes.press(c.pressed));
        }
        // The join comes before result is read, because the asking thread writes it.
        asker.join();
        EXPECT_EQ(result, c.expected);
        EXPECT_FALSE(closeOnDeviceArrival.load());
    }
}

}  // namespace
