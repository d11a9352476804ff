/*
 * Exercises the shared file layer against a real temporary tree from PathFixture. It covers
 * existence checks, Win32 error codes, wildcard matching, sorted find results, the FileIterator
 * walk with its callback, tree removal, folder creation, renames, times, attributes, copies, the
 * private temp folder, mapped views, handle wrappers and shell info. Each case builds files with
 * tree.write, names them with tree.at, and checks results with std::filesystem or POSIX calls.
 * messageOf turns a thrown CEasyException into its message key so expectations compare plain
 * strings. Tests that set process-wide state (abort probe, icon provider) clear it again at their
 * end.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "PathFixture.h"
#include "platform/files/Wildcard.h"
#include "platform/time/FileTime.h"
#include "shared/AbortRequest.h"
#include "shared/BackupErrors.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/EventHandle.h"
#include "shared/File.h"
#include "shared/FileFinder.h"
#include "shared/FileIterator.h"
#include "shared/MappedFileView.h"
#include "shared/TempFiles.h"
#include "support/ChildProcess.h"
#include "support/TestIconProvider.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempTree;

// Runs body and returns the UTF-8 message of a CEasyException it throws, or the literal no
// exception if it returns normally; any other exception type propagates to the test.
std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CEasyException& e) {
        return e.message().toUtf8();
    }
    return "no exception";
}

class Files : public PathFixture {};

// In the fixture's volume table E: is mounted (EnsureDirExists below maps it under mnt/usb), F: is
// known but its mount point is absent, and Q: names no volume at all.
TEST_F(Files, CheckExistsErrorTable) {
    tree.write("dir/file", "x");
    const struct {
        CString path;
        bool exists;
    } cases[] = {
        {tree.at("dir/file"), true},
        {tree.at("dir"), true},
        {tree.at("dir/missing"), false},       // missing file
        {tree.at("nodir/missing"), false},     // missing parent
        {tree.at("dir/file/below"), false},    // a path through a regular file
        {u"Q:", false},                        // a drive spec without a volume
        {u"Q:\\x", false},
        {u"F:\\x", false},                     // a remembered volume that is not mounted
        {u"E:", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::File::CheckExists(c.path), c.exists) << c.path;
    // An unreachable UNC server is not answered with false: CheckExists throws, with the message
    // key ErrNetUserWrong.
    EXPECT_EQ(messageOf([] { Util::File::CheckExists(u"\\\\absent\\share\\x"); }), "ErrNetUserWrong");
}

TEST_F(Files, ErrorCodesOfTheFileLayer) {
    tree.write("file", "x");
    const struct {
        CString path;
        DWORD error;
    } cases[] = {
        {tree.at("missing"), ERROR_FILE_NOT_FOUND},
        {tree.at("no/missing"), ERROR_PATH_NOT_FOUND},
        {tree.at("file/x"), ERROR_PATH_NOT_FOUND},
        {u"relative/path", ERROR_PATH_NOT_FOUND},
        {u"\\\\srv\\share", ERROR_BAD_NETPATH},
    };
    // Each path must fail with INVALID_FILE_ATTRIBUTES and leave its own code: a missing leaf
    // gives FILE_NOT_FOUND, a missing or non-directory parent and a relative path give
    // PATH_NOT_FOUND, and a bare server share gives BAD_NETPATH.
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // CREATE_NEW refuses an existing file; the Util::File constructor, unlike the raw call, throws
    // ErrFileSystem for a missing file instead of handing back an invalid handle.
    EXPECT_EQ(CreateFileW(tree.at("file"), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(messageOf([&] { Util::File(tree.at("missing"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0); }),
              "ErrFileSystem");
}

TEST(Wildcards, WindowsRules) {
    // Expected Windows conventions: only A-Z fold case, *.* also matches a dotless name, a.*
    // matches a alone, a trailing-dot pattern matches only dotless names, and ? takes exactly one
    // character.
    const struct {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*.*", u"noext", true},   {u"*.*", u".hidden", true},  {u"*", u"a.b", true},
        {u"*.txt", u"A.TXT", true}, {u"*.txt", u"a.txt.bak", false}, {u"index_*.dat", u"Index_12.DAT", true},
        {u"?", u"a", true},         {u"?", u"ab", false},         {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},     {u"a.*", u"a", true},         {u"a.*", u"ab", false},
        {u"*.", u"readme", true},   {u"*.", u"read.me", false},   {u"\u00c4*", u"\u00e4x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::matchesWildcard(c.pattern, c.name), c.match) << CString(c.pattern) << " " << CString(c.name);
}

TEST_F(Files, FinderListsSortedMatches) {
    for (const char* name : {"b.dat", "a.dat", "C.dat", "x.txt"}) tree.write(std::string("dir/") + name);
    Util::FileFinder finder(tree.at("dir/*.dat"));
    std::vector<CString> names{finder.data.cFileName};
    while (finder.next()) names.push_back(finder.data.cFileName);
    // Results come in ordinal order, so upper-case C.dat precedes a.dat; the first match is
    // already in data after construction, and next returns false once none remain.
    EXPECT_EQ(names, (std::vector<CString>{u"C.dat", u"a.dat", u"b.dat"}));
    // A pattern with no match makes the constructor throw ErrSystem rather than yield an empty
    // finder.
    EXPECT_EQ(messageOf([&] { Util::FileFinder(tree.at("dir/*.none")); }), "ErrSystem");
}

// Records the walk; rejects the paths it is told to.
class Recorder : public FileSystem::FileIteratorCallback {
public:
    // Full paths for which accept answers false; the expectations below show such files unreported
    // and such folders not entered.
    std::vector<CString> rejected;
    int foldersDone = 0;
    bool accept(const CString& path, const WIN32_FIND_DATAW&) override {
        return std::find(rejected.begin(), rejected.end(), path) == rejected.end();
    }
    // Only counts folderDone calls; the bool argument is ignored.
    void folderDone(bool) override { ++foldersDone; }
};

// Records every visited path relative to start, with a trailing slash on directories, so a
// directory start appears as / and a file start as the empty string.
std::vector<CString> walk(const CString& start, FileSystem::FileIteratorCallback* callback = nullptr) {
    std::vector<CString> seen;
    for (FileSystem::FileIterator it(start, callback); !it.atEnd(); it.next())
        seen.push_back(it.getPath().Mid(start.GetLength()) + (it.isDirectory() ? u"/" : u""));
    return seen;
}

TEST_F(Files, WalkOrderAndPruning) {
    for (const char* name : {"w/f1", "w/f2", "w/d1/g", "w/d2/h", "w/d2/e/i"}) tree.write(name);
    const CString root = tree.at("w");
    // Expected order: the start, its files by name, then subfolders depth-first with d2 before d1,
    // each folder followed by its own contents.
    EXPECT_EQ(walk(root), (std::vector<CString>{u"/", u"/f1", u"/f2", u"/d2/", u"/d2/h", u"/d2/e/", u"/d2/e/i",
                                                 u"/d1/", u"/d1/g"}));
    Recorder recorder;
    recorder.rejected = {root + u"/d2", root + u"/f1"};
    EXPECT_EQ(walk(root, &recorder), (std::vector<CString>{u"/", u"/f2", u"/d1/", u"/d1/g"}));
    // Only two folderDone calls arrive although three folders exist; the third is the rejected d2.
    EXPECT_EQ(recorder.foldersDone, 2);
    EXPECT_EQ(walk(root + u"/f1"), (std::vector<CString>{u""}));
    // A missing start yields no entries instead of throwing.
    EXPECT_TRUE(walk(root + u"/missing").empty());
}

TEST_F(Files, WalkSkipsLinksFifosAndSockets) {
    tree.write("outside/secret");
    tree.write("w/file");
    fs::create_directory_symlink(tree / "outside", tree / "w/dirlink");
    fs::create_symlink(tree / "outside/secret", tree / "w/filelink");
    ASSERT_EQ(mkfifo((tree / "w/fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (tree / "w/sock").string();
    // The address is zero-initialised, so copying without the terminator still leaves one; the
    // strict less-than keeps room for it.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Only the regular file is listed: the two symlinks, the FIFO and the bound socket are all
    // left out.
    EXPECT_EQ(walk(tree.at("w")), (std::vector<CString>{u"/", u"/file"}));
    // Opening a FIFO neither blocks nor succeeds; links are not followed.
    EXPECT_EQ(CreateFileW(tree.at("w/fifo"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(tree.at("w/filelink"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A link reports only the reparse-point bit and a FIFO only the device bit, not the attributes
    // of what lies behind them.
    EXPECT_EQ(Util::File::GetAttributes(tree.at("w/dirlink")), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(Util::File::GetAttributes(tree.at("w/fifo")), FILE_ATTRIBUTE_DEVICE);
    close(sock);
}

TEST_F(Files, WalkOfAMountRoot) {
    FileSystem::FileIterator it(u"/");
    ASSERT_FALSE(it.atEnd());
    EXPECT_TRUE(it.isDirectory());
    EXPECT_EQ(it.getPath(), u"/");
    it.next();
    EXPECT_FALSE(it.atEnd());
    // Joining the root / with a child name must not produce a doubled slash.
    EXPECT_EQ(it.getPath().Find(u"//"), -1);
}

TEST_F(Files, RemoveTreeDeletesLinksNotTheirTargets) {
    tree.write("outside/keep", "x");
    tree.write("t/sub/a", "x");
    tree.write("t/ro", "x");
    fs::permissions(tree / "t/ro", fs::perms::owner_read);
    fs::create_directory_symlink(tree / "outside", tree / "t/sub/link");
    ASSERT_EQ(mkfifo((tree / "t/fifo").c_str(), 0600), 0);
    // With true only the contents go and t remains; the read-only file and FIFO are removed too,
    // and the link inside sub is removed as an entry, so outside/keep survives.
    Util::Directory::RemoveTree(tree.at("t"), true);
    EXPECT_TRUE(fs::exists(tree / "t"));
    EXPECT_TRUE(fs::is_empty(tree / "t"));
    EXPECT_TRUE(fs::exists(tree / "outside/keep"));
    Util::Directory::RemoveTree(tree.at("t"), false);
    EXPECT_FALSE(fs::exists(tree / "t"));
    // Removing a tree that no longer exists throws ErrFileSystem.
    EXPECT_EQ(messageOf([&] { Util::Directory::RemoveTree(tree.at("t"), false); }), "ErrFileSystem");
}

TEST_F(Files, RemoveTreeStopsWhenAborted) {
    tree.write("t/a");
    tree.write("t/b");
    // The probe answers true at every check; per the expectations one entry (a) is already removed
    // when the abort is raised, and t itself is kept.
    setAbortRequestProbe([] { return true; });
    EXPECT_THROW(Util::Directory::RemoveTree(tree.at("t"), false), CAbortedException);
    // The probe is process-wide, so it is cleared before any later test runs.
    setAbortRequestProbe(nullptr);
    EXPECT_TRUE(fs::exists(tree / "t"));
    EXPECT_FALSE(fs::exists(tree / "t/a"));
}

TEST_F(Files, EnsureDirExistsNeverCreatesAMountPoint) {
    // A trailing separator is accepted and every missing level is created.
    Util::Directory::EnsureDirExists(tree.at("new/a/b/"));
    EXPECT_TRUE(fs::is_directory(tree / "new/a/b"));
    // The drive path is mapped into the fixture's mount tree; E's mount point exists, so
    // Backups/set is made below it.
    Util::Directory::EnsureDirExists(u"E:\\Backups\\set");
    EXPECT_TRUE(fs::is_directory(tree / "mnt/usb/Backups/set"));
    // F's mount point is missing: the volume is not mounted.
    EXPECT_EQ(messageOf([] { Util::Directory::EnsureDirExists(u"F:\\Backups"); }), "ErrSystem");
    // A missing mount point under mnt is never created as a plain folder: the call fails with
    // PATH_NOT_FOUND and mnt/gone stays absent.
    EXPECT_EQ(messageOf([&] { Util::Directory::EnsureDirExists(tree.at("mnt/gone/Backups")); }), "ErrSystem");
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(tree / "mnt/gone"));
    EXPECT_EQ(messageOf([] { Util::Directory::EnsureDirExists(u"\\\\absent\\share\\x"); }), "ErrSystem");
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

TEST_F(Files, RenameAndRemoveFolders) {
    tree.write("a/x");
    // A trailing separator on the source is accepted; a missing source gives false, and an
    // existing target folder is not replaced.
    EXPECT_TRUE(Util::Directory::RenameDirectory(tree.at("a/"), tree.at("b")));
    EXPECT_TRUE(fs::exists(tree / "b/x"));
    EXPECT_FALSE(Util::Directory::RenameDirectory(tree.at("a"), tree.at("c")));
    tree.write("d/y");
    EXPECT_FALSE(Util::Directory::RenameDirectory(tree.at("b"), tree.at("d")));  // never replaces a folder
    // Removing a non-empty folder throws ErrSystem with false, while true suppresses the error and
    // leaves the folder in place.
    EXPECT_EQ(messageOf([&] { Util::Directory::Remove(tree.at("b"), false); }), "ErrSystem");
    Util::Directory::Remove(tree.at("b"), true);
    EXPECT_TRUE(fs::exists(tree / "b"));
}

TEST_F(Files, TimesAndAttributes) {
    tree.write("f", "data");
    // The low digits are non-zero, so the comparisons below would catch lost sub-second precision.
    FILETIME lastWrite = platform::fileTimeFromTicks(132'000'000'001'234'567);
    FILETIME lastAccess = platform::fileTimeFromTicks(131'000'000'000'000'001);
    {
        Util::File file(tree.at("f"), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0);
        // Creation time is passed as null, so only access and last-write times are set.
        ASSERT_TRUE(file.SetTime(nullptr, &lastAccess, &lastWrite));
        EXPECT_TRUE(file.Close());
    }
    Util::File file(tree.at("f"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0);
    FILETIME creation, access, write;
    ASSERT_TRUE(file.GetTime(&creation, &access, &write));
    EXPECT_EQ(CompareFileTime(&write, &lastWrite), 0);
    EXPECT_EQ(CompareFileTime(&access, &lastAccess), 0);
    WIN32_FILE_ATTRIBUTE_DATA data;
    Util::File::GetAttributesEx(tree.at("f"), &data);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &lastWrite), 0);
    EXPECT_EQ(data.nFileSizeLow, 4u);

    EXPECT_EQ(Util::File::GetAttributes(tree.at("f")), FILE_ATTRIBUTE_NORMAL);
    // READONLY is mirrored on the POSIX file as the owner losing write permission.
    ASSERT_TRUE(Util::File::SetAttributes(tree.at("f"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Util::File::GetAttributes(tree.at("f")) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(fs::status(tree / "f").permissions() & fs::perms::owner_write, fs::perms::none);
    file.Close();  // it shares nothing, deleting included
    Util::File::Remove(tree.at("f"), false);
    EXPECT_FALSE(fs::exists(tree / "f"));
    // With true a missing file is ignored; with false it throws ErrFileSystem.
    Util::File::Remove(tree.at("f"), true);
    EXPECT_EQ(messageOf([&] { Util::File::Remove(tree.at("f"), false); }), "ErrFileSystem");

    tree.write(".hidden");
    // A leading dot makes a name hidden; tree.at("") is the tree root itself, a directory.
    EXPECT_EQ(Util::File::GetAttributes(tree.at(".hidden")), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Util::File::GetAttributes(tree.at("")), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(Util::File::IsDirectory(tree.at("")));
    EXPECT_FALSE(Util::File::IsDirectory(tree.at(".hidden")));
}

TEST_F(Files, CopyReplacesOnlyWhenAllowed) {
    tree.write("src", "new");
    tree.write("dst", "old");
    // With the flag true an existing target stays and the error is ERROR_FILE_EXISTS; with false
    // it is overwritten with the source's content.
    EXPECT_FALSE(Util::File::Copy(tree.at("src"), tree.at("dst"), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(Util::File::Copy(tree.at("src"), tree.at("dst"), false));
    std::ifstream in(tree / "dst");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    EXPECT_FALSE(Util::File::Copy(tree.at("missing"), tree.at("x"), false));
    // Neither the successful nor the failed copy may leave a temporary sibling with the prefix
    // checked here in the tree root.
    for (const auto& entry : fs::directory_iterator(tree.root()))
        EXPECT_EQ(entry.path().filename().string().find(".brimvel-"), std::string::npos);  // no copy left behind
}

TEST_F(Files, TemporaryFolderIsPrivate) {
    // The temp folder lies under the fixture's cache root and ends with a separator.
    const CString folder = getTempFolder();
    EXPECT_EQ(folder, tree.at("cache/brimvel/tmp/"));
    // GetTempFileName creates the file at once, keeps the first three prefix characters (BVidx
    // gives BVi) and returns a new name on each call.
    const CString name = Util::GetTempFileName(u"BVidx");
    EXPECT_TRUE(name.view().starts_with((folder + u"brimvel/BVi").view())) << name;
    EXPECT_TRUE(fs::exists(name.toUtf8()));
    EXPECT_NE(Util::GetTempFileName(u"BVidx"), name);
    // The inner folder is readable, writable and enterable by its owner only.
    EXPECT_EQ(fs::status(tree / "cache/brimvel/tmp/brimvel").permissions() & fs::perms::all, fs::perms::owner_all);
    // makeTempFileName only forms a name and creates nothing.
    const CString onlyName = makeTempFileName();
    EXPECT_TRUE(onlyName.view().starts_with((folder + u"brimvel_").view()));
    EXPECT_FALSE(fs::exists(onlyName.toUtf8()));

    fs::remove_all(tree / "cache/brimvel/tmp");
    // If the temp folder is a symlink, getTempFolder refuses it with ErrFileSystem instead of
    // using the link's target.
    fs::create_directory_symlink(tree / "outside", tree / "cache/brimvel/tmp");
    EXPECT_EQ(messageOf([] { getTempFolder(); }), "ErrFileSystem");
}

TEST_F(Files, MappedViewMovesAndStaysInsideTheFile) {
    std::string content(200 * 1024, '\0');
    // Byte i holds i % 251, so any offset can be checked: offset 70000 holds 222 and 70010 holds
    // 232.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    tree.write("big", content);
    Util::File file(tree.at("big"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0);
    MappedFileView view(false);
    ASSERT_TRUE(view.open(file.GetHandle()));
    ASSERT_TRUE(view.map(70000, 100));
    EXPECT_EQ(view.data()[0], static_cast<uint8_t>(70000 % 251));
    // This write at file offset 70001 is read back from disk after close, showing it went through
    // the mapping.
    view.data()[1] = 0xEE;
    // Inside the current view: no read, so a truncated file does not matter yet.
    ASSERT_TRUE(view.map(70010, 10));
    EXPECT_EQ(view.data()[0], static_cast<uint8_t>(70010 % 251));
    // A window running one byte past the 204800-byte end is refused; one ending exactly at the end
    // is allowed.
    EXPECT_FALSE(view.map(200 * 1024 - 10, 11));
    ASSERT_TRUE(view.map(200 * 1024 - 10, 10));
    EXPECT_TRUE(view.close());
    std::ifstream in(tree / "big", std::ios::binary);
    in.seekg(70001);
    EXPECT_EQ(static_cast<uint8_t>(in.get()), 0xEE);
}

TEST(Handles, DuplicatesAndClosing) {
    EventHandle event(true, false);
    // The event starts unsignalled, so a short wait returns false.
    EXPECT_FALSE(event.Wait(10));
    SmartHandle<HANDLE, &CloseHandle> first;
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    first.reset(raw);
    // Copying a SmartHandle duplicates the handle: a different value, the same event, so
    // signalling the copy is still seen after the original is closed.
    const SmartHandle<HANDLE, &CloseHandle> copy(first);
    EXPECT_NE(copy.get(), first.get());
    ASSERT_TRUE(SetEvent(copy));
    first.close();
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);  // the same event behind both
    EXPECT_TRUE(first.isInvalid());
    // Copying an invalid handle gives null rather than a duplicate.
    const SmartHandle<HANDLE, &CloseHandle> ofInvalid(first);
    EXPECT_EQ(ofInvalid.get(), nullptr);

    // raw was already closed by first.close, so flushing and closing it again fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(Util::FlushAndCloseHandle(raw));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Closing a stale handle through SmartHandle is expected to end the process with code 255 and
    // report the failed CloseFun call; running it in a child keeps the test process alive.
    const auto result = testsupport::runInChild([raw] {
        SmartHandle<HANDLE, &CloseHandle> stale;
        stale.set(raw);  // already closed above
        stale.close();
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("(*CloseFun)(handle_)"), std::string::npos);
}

TEST_F(Files, ShellInfoGoesThroughTheIconProvider) {
    tree.write("doc.txt");
    SHFILEINFOW info;
    // Without an icon provider GetShellInfo returns 0; with the test provider it yields a 16-pixel
    // icon and a type name taken from the extension.
    EXPECT_EQ(Util::File::GetShellInfo(tree.at("doc.txt"), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON), 0u);
    const testsupport::TestIconProvider provider;
    platform::setIconProvider(&provider);
    ASSERT_NE(Util::File::GetShellInfo(tree.at("doc.txt"), 0, &info, sizeof info,
                                       SHGFI_ICON | SHGFI_SMALLICON | SHGFI_TYPENAME),
              0u);
    platform::IconImage image;
    ASSERT_TRUE(platform::iconImage(info.hIcon, image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(CString(info.szTypeName), u"txt file");
    // The caller owns the icon: the first DestroyIcon succeeds and a second one on the same handle
    // fails.
    EXPECT_TRUE(DestroyIcon(info.hIcon));
    EXPECT_FALSE(DestroyIcon(info.hIcon));
    // The provider is process-wide and points at a local, so it is cleared before the local goes
    // away.
    platform::setIconProvider(nullptr);
}

}  // namespace
