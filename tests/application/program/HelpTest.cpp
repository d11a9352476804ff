/*
 * Tests how a language name picks a help page, how the page's path is chosen from a program
 * folder, and what ShowHelp does with the path. ShowHelp hands the path to an opener that each
 * test replaces with a lambda through setHelpOpener. The tests reset the opener to empty, and the
 * message box service to null, before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "application/program/Help.h"
#include "platform/files/Folders.h"
#include "platform/messages/MessageBoxService.h"
#include "settings/Settings.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"

using namespace application;

TEST(Help, FileOfEachLanguage) {
    struct Case {
        const char16_t* language;
        const char16_t* file;
    };
    // Matching is exact: lowercase "deutsch", an unknown name and the empty string all fall back
    // to the English page.
    const Case cases[] = {
        {u"English", u"English.html"},
        {u"Deutsch", u"deutsch.html"},
        {u"Dansk", u"Dansk.html"},
        {u"Français", u"francais.html"},
        {u"Italiano", u"Italiano.html"},
        {u"Norsk", u"Norsk.html"},
        {u"Svenska", u"Svenska.html"},
        {u"Suomi", u"Suomi.html"},
        {u"简体中文", u"chinese_simplified.html"},
        {u"繁體中文", u"chinese_traditional.html"},
        {u"ภาษาไทย", u"thai.html"},
        {u"日本語", u"japanese.html"},
        {u"deutsch", u"English.html"},
        {u"Klingon", u"English.html"},
        {u"", u"English.html"},
    };
    // The language goes into the failure message as UTF-8, so a failing case is named.
    for (const Case& c : cases) EXPECT_EQ(HelpFileNameOf(c.language), c.file) << CString(c.language).toUtf8();
}

TEST(Help, WithoutSettingsTheEnglishPageIsShown) {
    EXPECT_EQ(GetHelpFileName(), u"English.html");
    CString opened;
    setHelpOpener([&](const CString& path) {
        opened = path;
        return true;
    });
    ShowHelp();
    // An empty opener is set here so later tests do not call this lambda, which refers to a local
    // that is gone by then.
    setHelpOpener({});
    // No pages lie beside this test program: they are looked for where an
    // installed program keeps them.
    ASSERT_FALSE(std::filesystem::exists((platform::folders::executableFolder() + u"/English.html").toUtf8()));
    EXPECT_EQ(opened, platform::folders::installedDataFolder() + u"/English.html");
}

class HelpOfUser : public ::testing::Test {
protected:
    void SetUp() override {
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"reader", true));
        // The current user's language is stored as Japanese, so GetHelpFileName reads it from the
        // profile.
        settings::set<CString>(u"Current Language", u"日本語", u"__CurrentUser_PROFILE_ID__");
    }
    void TearDown() override { settings::shutdown(); }

    testsupport::TempTree home_;
    // Declared after home_ because it is built from home_'s path, and members are initialized in
    // declaration order.
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::TempTree program_;
};

TEST_F(HelpOfUser, PageOfTheUsersLanguageWithEnglishWhenItIsMissing) {
    EXPECT_EQ(GetHelpFileName(), u"japanese.html");
    program_.write("English.html");
    // japanese.html is not there yet, so the path falls back to English.html in the same folder.
    EXPECT_EQ(HelpFilePath(program_.at()), program_.at() + u"/English.html");
    program_.write("japanese.html");
    EXPECT_EQ(HelpFilePath(program_.at()), program_.at() + u"/japanese.html");
    // A trailing slash on the folder still yields a single slash before the file name.
    EXPECT_EQ(HelpFilePath(program_.at() + u"/"), program_.at() + u"/japanese.html");
}

// A page that nothing could open (no browser) is named in a box, so that
// the user can open it by hand; a page handed on shows no box.
TEST(Help, APageNothingOpenedIsNamedInABox) {
    // The variable is held at null for this scope, so ShowHelp is expected to report through the
    // box service.
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    platform::setMessageBoxService(&boxes);
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened);
        CString asked;
        setHelpOpener([&](const CString& path) {
            asked = path;
            return opened;
        });
        const size_t before = boxes.shown().size();
        ShowHelp();
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        // Counting against the earlier size shows that a box is added only when the opener returns
        // false.
        ASSERT_EQ(before + (opened ? 0 : 1), shown.size());
        if (!opened) {
            EXPECT_EQ(u"MsgHelpPageNotOpened", shown.back().key);
            EXPECT_EQ(asked, shown.back().argument);
            EXPECT_NE(-1, shown.back().text.Find(asked));
        }
    }
    setHelpOpener({});
    platform::setMessageBoxService(nullptr);
}
