/*
 * Checks how message box requests are answered when no user answers them: the standard answer for
 * each Win32 button set and for the program's own styles, the installed service being used unless
 * non-interactive mode is set, and a script file whose lines answer matching boxes one after
 * another. Tests that change the environment or install a service run their body through
 * runInChild. Their results come back as the exit code, with one bit per failed check in the
 * longer tests. The messages logged on stderr are then searched for.
 */
#include "platform/messages/MessageBoxService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"

namespace {

using platform::MessageBoxRequest;

// The caption is always "caption", which the stderr check for "[caption] text" relies on. The key
// defaults to empty, so boxes built without one can only be matched by their text.
MessageBoxRequest box(UINT type, const char16_t* text = u"text", const char16_t* key = u"") {
    MessageBoxRequest r;
    r.type = type;
    r.text = text;
    r.key = key;
    r.caption = u"caption";
    return r;
}

TEST(MessageBoxService, NonInteractiveAnswers) {
    struct Case {
        UINT type;
        int answer;
    };
    // The standard answer is Cancel whenever the box has one, No for yes/no, Ignore for
    // abort/retry/ignore and OK when that is the only button. The last row shows that icon bits
    // leave the answer unchanged.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDIGNORE},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::nonInteractiveAnswer(box(c.type)), c.answer) << c.type;
    MessageBoxRequest custom = box(MB_OK);
    // With custom buttons and no chosen answer, the last button id, 22, is returned. Setting
    // nonInteractiveAnswer to 21 takes precedence over that.
    custom.customButtons = {20, 21, 22};
    EXPECT_EQ(platform::nonInteractiveAnswer(custom), 22);
    custom.nonInteractiveAnswer = 21;
    EXPECT_EQ(platform::nonInteractiveAnswer(custom), 21);
}

TEST(MessageBoxService, NonInteractiveAnswersOfTheProgramsOwnBoxes) {
    struct Case {
        UINT style;
        int answer;
    };
    const Case cases[] = {
        {MSG_BUTTONS_OK | MSG_ICON_SUCCESS, MSG_RESULT_FIRST},
        {MSG_BUTTONS_OKCANCEL, MSG_RESULT_SECOND},
        {MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, MSG_RESULT_SECOND},
        {MSG_BUTTONS_RETRYCANCEL, MSG_RESULT_SECOND},
        {MSG_BUTTONS_RETRYSKIPABORT, MSG_RESULT_SECOND},
        {MSG_BUTTONS_OVERWRITE | MSG_ICON_WARNING, 3},
        {MSG_BUTTONS_CUSTOM2, MSG_RESULT_SECOND},
        {MSG_BUTTONS_CUSTOM3, MSG_RESULT_THIRD},
    };
    for (const auto& c : cases) {
        // The Win32 type stays MB_OK, so the expected answers show that a set style decides the
        // answer instead of the type.
        MessageBoxRequest r = box(MB_OK);
        r.style = c.style;
        EXPECT_EQ(platform::nonInteractiveAnswer(r), c.answer) << c.style;
    }
}

// Remembers the text of the box it was asked to show and always answers IDYES, so a test can tell
// whether the service was called.
class RecordingService : public platform::MessageBoxService {
public:
    int show(const MessageBoxRequest& r) override {
        shown = r.text;
        return IDYES;
    }
    CString shown;
};

TEST(MessageBoxService, UsesTheInstalledServiceUnlessNonInteractive) {
    const auto result = testsupport::runInChild([] {
        // Both variables are cleared so that neither non-interactive mode nor a script answers in
        // place of the service.
        unsetenv("BRIMVEL_NONINTERACTIVE");
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        RecordingService service;
        platform::setMessageBoxService(&service);
        // Exit 1 means the service was not used or saw other text. After uninstalling with
        // nullptr, the standard IDNO must come back (exit 2 otherwise), and the box is logged as
        // answered without a user.
        if (platform::showMessageBox(box(MB_YESNO, u"asked")) != IDYES || service.shown != u"asked") _exit(1);
        platform::setMessageBoxService(nullptr);
        _exit(platform::showMessageBox(box(MB_YESNO)) == IDNO ? 0 : 2);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("without a user: [caption] text"), std::string::npos) << result.err;

    const auto forced = testsupport::runInChild([] {
        setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
        RecordingService service;
        platform::setMessageBoxService(&service);
        // With the variable set, the installed service is bypassed: shown stays empty and the
        // standard IDCANCEL is returned.
        _exit(platform::showMessageBox(box(MB_OKCANCEL)) == IDCANCEL && service.shown.IsEmpty() ? 0 : 1);
    });
    EXPECT_EQ(forced.exitCode, 0);
}

TEST(MessageBoxService, ScriptAnswersMatchingBoxesInOrder) {
    // The process id in the folder name keeps parallel test processes apart.
    const auto dir = std::filesystem::temp_directory_path() / ("brimvel-msgbox-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto scriptPath = dir / "script";
    // The first line ends in CRLF and still matches. Answers are given as button names or as a
    // number, which the test expects back as IDYES. The line "broken=Sometimes" cannot be read, is
    // logged and is passed over.
    std::ofstream(scriptPath) << "MsgOverwrite=Yes\r\nfree text=Retry\nsecond=6\nbroken=Sometimes\n"
                              << "own=Skip\nown=SkipAll\nown=OverwriteAll\nown=Yes\nown=TryAgain\n";
    const auto result = testsupport::runInChild([&] {
        setenv("BRIMVEL_MSGBOX_SCRIPT", scriptPath.c_str(), 1);
        int code = 0;
        if (platform::showMessageBox(box(MB_YESNO, u"Overwrite?", u"MsgOverwrite")) != IDYES) code |= 1;
        // Not the next expected box: the standard answer, and the script waits.
        if (platform::showMessageBox(box(MB_YESNO, u"unexpected")) != IDNO) code |= 2;
        if (platform::showMessageBox(box(MB_RETRYCANCEL, u"free text")) != IDRETRY) code |= 4;
        if (platform::showMessageBox(box(MB_YESNO, u"second")) != IDYES) code |= 8;
        // The program's own boxes read the button names as their own results.
        MessageBoxRequest own = box(MB_OK, u"own");
        own.style = MSG_BUTTONS_OVERWRITE;
        // The five boxes take Skip, SkipAll, OverwriteAll, Yes and TryAgain in order. TryAgain
        // names no button of this style, so it is logged and the style's standard answer is
        // returned.
        const int expected[] = {MSG_RESULT_SECOND, MSG_RESULT_SKIPALL, MSG_RESULT_OVERWRITEALL, MSG_RESULT_FIRST,
                                MSG_RESULT_SKIPALL /* no such button: the answer without a user */};
        for (int result : expected)
            if (platform::showMessageBox(own) != result) code |= 16;
        _exit(code);
    });
    std::filesystem::remove_all(dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("not understood: broken=Sometimes"), std::string::npos);
    EXPECT_NE(result.err.find("answer TryAgain does not fit the box"), std::string::npos) << result.err;
}

TEST(MessageBoxService, AScriptNamedLaterInTheRunIsRead) {
    const auto dir = std::filesystem::temp_directory_path() / ("brimvel-msgbox-late-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "script") << "late=Yes\n";
    const auto result = testsupport::runInChild([&] {
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        // The script variable is looked up on each call, not once per process. Without it the
        // answer is the standard IDNO, and once it is set the same process reads the script and
        // gets IDYES.
        int code = platform::answerWithoutUser(box(MB_YESNO, u"late")) == IDNO ? 0 : 1;
        setenv("BRIMVEL_MSGBOX_SCRIPT", (dir / "script").c_str(), 1);
        if (platform::answerWithoutUser(box(MB_YESNO, u"late")) != IDYES) code |= 2;
        _exit(code);
    });
    std::filesystem::remove_all(dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
