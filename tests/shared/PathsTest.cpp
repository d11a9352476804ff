/*
 * Table tests for the path helpers, item keys and ItemPath. PathsWithHome tests run in
 * PathFixture, whose user-dirs.dirs maps documents to home/Docs and desktop to home/Desk, so token
 * collapsing, user switches and drive and share mapping meet real folders. DisplayNames changes a
 * translator, a caption hook and a flash drive mask, and puts all three back.
 */
#include <optional>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "PathFixture.h"
#include "platform/process/UserContext.h"
#include "platform/text/TextTranslator.h"
#include "shared/ItemCaptions.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/SpecialFolders.h"
#include "shared/UsbFlashDrives.h"

namespace {

struct Case {
    const char16_t* input;
    const char16_t* expected;
};

TEST(Paths, NormalizeTable) {
    const struct {
        const char16_t* input;
        bool noRoot;
        const char16_t* expected;
    } cases[] = {
        {u"/a//b/", false, u"/a/b"},         {u"/", true, u"/"},
        {u"//srv/share/", true, u"/srv/share"}, {u"/a\\b//c", false, u"/a\\b/c"},
        {u"%USERPROFILE%/x/", true, u"%USERPROFILE%/x"},
        {u"C:/a//b/", false, u"C:\\a\\b"},   {u"C:", false, u"C:\\"},
        {u"C:\\", true, u"C:"},              {u"\\\\srv\\share\\", true, u"\\\\srv\\share"},
        {u"///O/Inbox//x", false, u"///O/Inbox//x"}, {u"|a||b", true, u"|a||b"},
        {u"", false, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::NormalizePath(c.input, c.noRoot), c.expected) << CString(c.input) << " " << c.noRoot;
}

TEST(Paths, ParentTable) {
    const struct {
        const char16_t* input;
        bool noRoot;
        const char16_t* expected;
    } cases[] = {
        {u"/home/u/dir", true, u"/home/u"}, {u"/dir", true, u"/"},      {u"/dir/", true, u"/"},
        {u"/", false, u""},                 {u"name", true, u""},       {u"/a/b\\c", true, u"/a"},
        {u"C:\\dir", false, u"C:\\"},       {u"C:\\dir", true, u"C:"},  {u"C:\\dir\\", true, u"C:\\"},
        {u"///O/Inbox", true, u""},         {u"|a|b", true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::GetParentFolder(c.input, c.noRoot), c.expected) << CString(c.input) << " " << c.noRoot;
}

TEST(Paths, CompareIsExactWithSlashFirst) {
    const char16_t* ordered[] = {u"/a", u"/a/b", u"/a b", u"/a-b", u"/aB", u"/a\\b", u"/ab"};
    // Each neighbour pair is checked both ways. A slash ranks below every other character, so /a/b
    // precedes /a b though a space has the lower code; the rest compare by code and case: space,
    // '-', 'B', backslash, 'b'.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(Util::ComparePaths(ordered[i], ordered[i + 1]), 0) << CString(ordered[i]);
        EXPECT_GT(Util::ComparePaths(ordered[i + 1], ordered[i]), 0) << CString(ordered[i]);
    }
    EXPECT_EQ(Util::ComparePaths(u"/x/Data", u"/x/Data"), 0);
    EXPECT_NE(Util::ComparePaths(u"/x/Data", u"/x/data"), 0);
}

// Only the last extension of the last component is cut, so a.b.c gives a.b and dir.x is ignored.
// extractFileName skips trailing slashes and keeps a backslash inside a slash path's name.
// isDriveRoot wants an upper-case letter; IsDriveSpec takes lower case but no leading slash.
TEST(Paths, SmallHelpers) {
    EXPECT_EQ(getFileTitle(u"/dir.x/name"), u"name");
    EXPECT_EQ(getFileTitle(u"/dir/a.b.c"), u"a.b");
    EXPECT_THROW(getFileTitle(u""), std::invalid_argument);
    EXPECT_EQ(extractFileName(u"/a/b\\c//"), u"b\\c");
    EXPECT_EQ(extractFileName(u"C:\\a\\b"), u"b");
    EXPECT_THROW(extractFileName(u"//"), std::invalid_argument);
    EXPECT_EQ(extractDirectory(u"/a/b"), u"/a/");
    std::u16string base = u"/a/";
    appendPath(base, u"b");
    EXPECT_EQ(base, u"/a/b");
    const PathParts parts(u"/x/y/archive.tar.gz");
    EXPECT_EQ(parts.dir, u"/x/y/");
    EXPECT_EQ(parts.name, u"archive.tar");
    EXPECT_EQ(parts.ext, u".gz");
    EXPECT_TRUE(isDriveRoot(u"C:\\"));
    EXPECT_FALSE(isDriveRoot(u"c:\\"));
    EXPECT_TRUE(Util::IsDriveSpec(u"q:"));
    EXPECT_FALSE(Util::IsDriveSpec(u"/q:"));
}

TEST(Paths, ItemKeys) {
    // toRootKey yields exactly two leading bars whether the input has none, one or two; join adds
    // a bar before the first part, and split drops the empty parts that doubled and trailing bars
    // leave.
    EXPECT_EQ(ItemKey::toRootKey(u"a"), u"||a");
    EXPECT_EQ(ItemKey::toRootKey(u"|a"), u"||a");
    EXPECT_EQ(ItemKey::toRootKey(u"||a"), u"||a");
    EXPECT_EQ(ItemKey::join(u"a", u"|b"), u"|a|b");
    EXPECT_EQ(ItemKey::lastPart(u"|a|b"), u"b");
    CString rest;
    EXPECT_EQ(ItemKey::firstPart(u"||a|b|c", rest), u"a");
    EXPECT_EQ(rest, u"|b|c");
    EXPECT_EQ(ItemKey::split(u"||a||b|"), (std::vector<CString>{u"a", u"b"}));
    EXPECT_EQ(ItemKey::toFilePath(u"||///O/Inbox|Sub"), u"%O%Inbox/Sub");
    // Only the slashes of the special prefix turn into "%".
    EXPECT_EQ(ItemKey::toFilePath(u"||///O/Inbox/Deep|x"), u"%O%Inbox/Deep/x");
    EXPECT_EQ(ItemKey::toFilePath(u"||/home/u|docs|a.txt"), u"/home/u/docs/a.txt");
}

class PathsWithHome : public PathFixture {};

// With the fixture's user-dirs.dirs, home/Docs collapses to %USERPROFILE% and home/Desk to
// %DESKTOP%, but only at a whole component.
TEST_F(PathsWithHome, TokensCollapseAtComponentBoundaries) {
    const CString docs = home() + u"/Docs";
    EXPECT_EQ(getMyDocumentsPath(), docs);
    EXPECT_EQ(getDesktopPath(), home() + u"/Desk");
    const Case cases[] = {
        {u"/Docs/a/b", u"%USERPROFILE%/a/b"},
        {u"/Docs", u"%USERPROFILE%"},
        {u"/Docs/", u"%USERPROFILE%"},
        {u"/Docs Old/a", u"/Docs Old/a"},     // a sibling that merely starts alike
        {u"/docs/a", u"/docs/a"},             // another case is another folder
        {u"/Desk/x", u"%DESKTOP%/x"},
    };
    for (const Case& c : cases) {
        const CString input = home() + c.input;
        const CString expected = CString(c.expected).view().starts_with(u"%") ? CString(c.expected) : home() + c.expected;
        EXPECT_EQ(Util::CollapsePathTokens(input), expected) << input;
        // Expanding the collapsed text must give the normalized input back, so home/Docs/ returns
        // as home/Docs without the slash.
        EXPECT_EQ(Util::ToSystemPath(Util::CollapsePathTokens(input)), Util::NormalizePath(input, false)) << input;
    }
    EXPECT_EQ(Util::ToSystemPath(u"%USERPROFILE%/x"), docs + u"/x");
    EXPECT_EQ(ExpandPathVariables(u"%DESKTOP%//y"), home() + u"/Desk//y");
}

// A value that names the home itself or is relative is not taken; the folder falls back to
// Documents or Desktop under the home.
TEST_F(PathsWithHome, UserDirsFallBackToHome) {
    tree.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_DESKTOP_DIR=\"relative\"\n");
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Documents");
    EXPECT_EQ(getDesktopPath(), home() + u"/Desktop");
}

// Each lookup sees the file as it is now: an edit, a removal and a new file count without a reset,
// a missing key falls back, and an absolute value is used as written.
TEST_F(PathsWithHome, UserDirsAreReadAgainWhenTheyChangeComeOrGo) {
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Docs");
    tree.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Papers");
    EXPECT_EQ(getDesktopPath(), home() + u"/Desktop");
    std::filesystem::remove(tree / "config/user-dirs.dirs");
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Documents");
    tree.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    EXPECT_EQ(getDesktopPath(), u"/srv/desk");
}

// While the FixedUserFolders object lives, an edit to the current file is not seen, yet a switch
// to another user reads that user's file; once the switch is undone and the object destroyed, the
// edit shows.
TEST_F(PathsWithHome, UserDirsStayAsReadWhileFixedAndAUserSwitchStillCounts) {
    std::optional<platform::FixedUserFolders> fixed(std::in_place);
    tree.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Docs");
    tree.write("other/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n");
    platform::switchUserContext({u"other", tree.at("other"), tree.at("other/config")});
    EXPECT_EQ(getMyDocumentsPath(), u"/srv/papers");
    platform::resetUserContext();
    fixed.reset();
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Papers");
}

TEST_F(PathsWithHome, DocumentsFollowAUserSwitch) {
    tree.write("other/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\n");
    platform::switchUserContext({u"other", tree.at("other"), tree.at("other/config")});
    EXPECT_EQ(getMyDocumentsPath(), u"/srv/papers");
    // The desktop falls back under the other user's home because that file has no desktop key; the
    // app data folder stays at the fixture's XDG_DATA_HOME.
    EXPECT_EQ(getDesktopPath(), tree.at("other") + u"/Desktop");
    EXPECT_EQ(getAppDataPath(), tree.at("data"));
    platform::resetUserContext();
    EXPECT_EQ(getMyDocumentsPath(), home() + u"/Docs");
}

TEST_F(PathsWithHome, DriveAndShareTextsMapToMountPoints) {
    // Drive letters match in either case and follow the drives table; C: maps to the home folder,
    // and \\NAS\share matches the table's \\nas\Share whatever its case.
    EXPECT_EQ(Util::ToSystemPath(u"E:\\Backups\\x"), tree.at("mnt/usb/Backups/x"));
    EXPECT_EQ(Util::ToSystemPath(u"e:"), tree.at("mnt/usb"));
    EXPECT_EQ(Util::ToSystemPath(u"C:\\work"), home() + u"/work");
    EXPECT_EQ(Util::ToSystemPath(u"\\\\NAS\\share\\a\\b"), tree.at("mnt/nas/a/b"));
    // Absent volumes and unmounted shares stay texts that the file layer never resolves.
    EXPECT_EQ(Util::ToSystemPath(u"F:\\x"), u"F:\\x");
    // Q has no row in the drives table and \\other has no share row, while F's row points at a
    // folder that was never made.
    EXPECT_EQ(Util::ToSystemPath(u"Q:\\x"), u"Q:\\x");
    EXPECT_EQ(Util::ToSystemPath(u"\\\\other\\share\\x"), u"\\\\other\\share\\x");
}

TEST_F(PathsWithHome, ItemPathComparisons) {
    const ItemPath data(home() + u"/Docs/Data");
    EXPECT_EQ(data.str(), u"%USERPROFILE%/Data");
    EXPECT_FALSE(data == ItemPath(home() + u"/Docs/data"));
    EXPECT_TRUE(data == ItemPath(u"%USERPROFILE%/Data/"));
    EXPECT_TRUE(ItemPath(u"///O/Inbox") == ItemPath(u"///o/INBOX"));  // special item paths fold A-Z

    // The set orders by ComparePaths: /A before /a by code, and /a/b before /a b because the slash
    // ranks first.
    std::set<ItemPath> set = {u"/a b", u"/a/b", u"/a", u"/A"};
    std::vector<CString> order;
    for (const ItemPath& p : set) order.push_back(p.str());
    EXPECT_EQ(order, (std::vector<CString>{u"/A", u"/a", u"/a/b", u"/a b"}));

    // isParentOf needs a separator after the parent and matching case, and a path is not its own
    // parent; an empty ItemPath throws.
    EXPECT_TRUE(ItemPath(u"/a").isParentOf(u"/a/b"));
    EXPECT_FALSE(ItemPath(u"/a").isParentOf(u"/A/b"));
    EXPECT_FALSE(ItemPath(u"/a").isParentOf(u"/ab"));
    EXPECT_FALSE(ItemPath(u"/a").isParentOf(u"/a"));
    EXPECT_TRUE(ItemPath(u"/").isParentOf(u"/x"));
    EXPECT_THROW(ItemPath().isParentOf(u"/x"), std::invalid_argument);
    EXPECT_EQ(ItemPath(u"/a/b/c").relativeTo(u"/a"), u"b/c");
    EXPECT_EQ(ItemPath(u"/a/b/c").relativeTo(u"/x"), u"");
    // contains expands the token before comparing and also stops at component boundaries; an empty
    // ItemPath contains nothing.
    EXPECT_TRUE(ItemPath(u"%USERPROFILE%").contains(home() + u"/Docs/x"));
    EXPECT_FALSE(ItemPath(u"%USERPROFILE%").contains(home() + u"/Docs Old/x"));
    EXPECT_FALSE(ItemPath().contains(u"/x"));

    ItemPath appended(u"%USERPROFILE%");
    appended.append(u"sub");
    // After append, str() returns the expanded system form, yet equality with the token form still
    // holds.
    EXPECT_EQ(appended.str(), home() + u"/Docs/sub");
    EXPECT_TRUE(appended == ItemPath(u"%USERPROFILE%/sub"));
    EXPECT_EQ(CombinePath(u"/a/", u"b").str(), u"/a/b");
    EXPECT_EQ(Util::GetParentFolder(ItemPath(u"/a/b")).str(), u"/a");
    EXPECT_EQ(ItemPath(u"/x/report.PDF").getExtension(), u"PDF");
    EXPECT_EQ(ItemPath(u"/x/noext").getExtension(), u"");
}

// The parent of a stored path is what collapsing the parent's text gives,
// whether the path was collapsed, left as it was or is in system form.
TEST_F(PathsWithHome, ParentOfAnItemPathIsInStoredForm) {
    // append leaves str() in system form, as shown above for %USERPROFILE%, so this entry covers
    // that form beside the collapsed ones.
    ItemPath appended(u"%DESKTOP%");
    appended.append(u"sub/file");
    const ItemPath paths[] = {
        ItemPath(home() + u"/Docs/a/b"), ItemPath(home() + u"/Docs/a"), ItemPath(home() + u"/Desk/x"),
        ItemPath(home() + u"/Docs"),     ItemPath(home() + u"/Docs Old/x"), ItemPath(u"/tmp/a//b/"),
        ItemPath(u"%USERPROFILE%/x"),    ItemPath(u"E:\\dir\\file"),     ItemPath(u"\\\\NAS\\share\\a"),
        appended,
    };
    for (const ItemPath& path : paths) {
        const ItemPath collapsed(Util::GetParentFolder(path.str(), true));
        EXPECT_EQ(Util::GetParentFolder(path).str(), collapsed.str()) << path.str();
        EXPECT_TRUE(Util::GetParentFolder(path) == collapsed) << path.str();
    }
}

class Dictionary : public platform::TextTranslator {
public:
    CString translate(const CString& key) const override { return u"<" + key + u">"; }
};

CString groupCaption(const CString& group) { return u"Group " + group; }

TEST_F(PathsWithHome, DisplayNames) {
    const Dictionary dictionary;
    platform::setTextTranslator(&dictionary);
    setFileTypeGroupCaptionHook(groupCaption);
    // Bit 'H' - 'A', that is bit 7, marks H as a flash drive.
    dialogs::SetUSBFlashDriveLetters(1u << ('H' - 'A'));
    tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tremovable\tSTICK\t\t0\t0\n" +
                             "G\t" + (tree / "mnt/nas").string() + "\tnetwork\t\t\t0\t0\n" +
                             "H\t" + (tree / "mnt/usb").string() + "\tremovable\t\t\t0\t0\n");
    // A labelled drive shows its label and an unlabelled network or flash drive a translated kind;
    // a letter with no row gets the untranslated Unknown Drive, and lower-case e: is not read as a
    // drive.
    const Case cases[] = {
        {u"///O/|Inbox", u"<MsgOutlookFolders>"},
        // The default profile is Vista: the mail client is Windows Mail.
        {u"///E/x", u"<MsgWindowsMailFolders>"},
        {u"///97/", u"<MsgOutlook97Mail>"},
        {u"///FTC/", u"<MsgDefaultFileTypes>"},
        {u"///FT/doc|docx", u"Group doc|docx"},
        {u"///WAB/", u"<MsgWindowsAddressBookItemName>"},
        {u"%USERPROFILE%/a", u"<MsgMyDocs>/a"},
        {u"%DESKTOP%", u"<MsgMyDesktop>"},
        {u"|Accounts", u"<MsgWindowsMailAccountsItemName>"},
        {u"/srv/Accounts 2023.ods", u"/srv/Accounts 2023.ods"},  // a file named so stays itself
        {u"E:", u"STICK (E:)"},
        {u"G:\\", u"<NetworkDisk> (G:)"},
        {u"H:", u"<FlashDisk> (H:)"},
        {u"Q:", u"Unknown Drive (Q:)"},
        {u"e:", u"e:"},
        {u"/plain/path", u"/plain/path"},
    };
    for (const Case& c : cases) EXPECT_EQ(ItemPath(c.input).getDisplayName(), c.expected) << CString(c.input);
    EXPECT_EQ(ItemPath(u"%USERPROFILE%/a").getName(true), u"a");
    // These settings are global, so they are cleared for later tests; the checks above are EXPECT,
    // so a failure does not skip this.
    dialogs::SetUSBFlashDriveLetters(0);
    setFileTypeGroupCaptionHook(nullptr);
    platform::setTextTranslator(nullptr);
}

}  // namespace
