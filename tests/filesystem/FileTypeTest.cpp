// The backup by file type: the catalogue of groups and keys, the file-type
// item's folder tree, the collection's drive walk, and whole backup, restore
// and delete runs of "///FTC/" selections over drives of a fixture table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "FileBackupFixture.h"
#include "backup/IconStorage.h"
#include "backup/ProgressInfo.h"
#include "backup/StorableItemFactory.h"
#include "filesystem/FileTypeBackupItem.h"
#include "filesystem/FileTypeCatalogue.h"
#include "filesystem/FileTypeCollBackupItem.h"
#include "filesystem/FileVBackupItem.h"
#include "filesystem/FolderBackupItem.h"
#include "operations/BackupReport.h"
#include "operations/ExtBackupFilter.h"
#include "platform/files/FileApi.h"
#include "platform/shell/IconProvider.h"
#include "settings/SettingsTools.h"
#include "shared/ItemPath.h"
#include "support/TestIconProvider.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

using Strings = std::vector<CString>;
using StringSet = std::set<CString>;

TEST(FileTypeCatalogue, GroupsExpandToTheirExtensions) {
    // A group name expands to the extensions listed for it, so "jpg" also brings "jpeg" and "jpe",
    // while a name with no group of its own, such as "mp3", stays alone.
    EXPECT_EQ(ExpandFileTypeGroup(u"jpg"), (Strings{u"jpg", u"jpeg", u"jpe"}));
    // The combined name "doc|docx" is itself a group key, and it expands to "doc" and "rtf" rather
    // than to its two halves.
    EXPECT_EQ(ExpandFileTypeGroup(u"doc|docx"), (Strings{u"doc", u"rtf"}));
    EXPECT_EQ(ExpandFileTypeGroup(u"mp3"), (Strings{u"mp3"}));
    // Groups compare exactly.
    EXPECT_EQ(ExpandFileTypeGroup(u"JPG"), (Strings{u"JPG"}));
}

TEST(FileTypeCatalogue, ATypeListIsSplitBeforeEachPartExpands) {
    // A list is split at each bar first, and each part is then expanded on its own, so "jpg|mp3"
    // gives the three jpg extensions plus "mp3".
    EXPECT_EQ(ParseFileTypeList(u"jpg|mp3"), (StringSet{u"jpe", u"jpeg", u"jpg", u"mp3"}));
    EXPECT_EQ(ParseFileTypeList(u""), StringSet{});
    // Splitting comes before expansion, so "doc|docx" yields the two plain names and never the
    // combined group's "rtf".
    EXPECT_EQ(ParseFileTypeList(u"doc|docx"), (StringSet{u"doc", u"docx"}));
    // A leading "///FTC/" is stripped before the list is parsed.
    EXPECT_EQ(ParseFileTypeList(u"///FTC/txt"), (StringSet{u"txt"}));
}

TEST(FileTypeCatalogue, KeysOfTheCollection) {
    const struct {
        const char16_t* text;
        const char16_t* key;
    } cases[] = {
        {u"/home/a/x.jpg", u"||///FTC/|*|/home/a/x.jpg"},
        {u"|/home/a/x.jpg", u"||///FTC/|*|/home/a/x.jpg"},
        {u"", u"||///FTC/|*"},
    };
    for (const auto& c : cases) {
        // A leading bar in the text is absorbed, so both path forms give the same key, and empty
        // text gives the bare "||///FTC/|*" key.
        const CString key = FileTypeCollBackupItem::makeTypePath(c.text);
        EXPECT_EQ(key, CString(c.key)) << CString(c.text);
        EXPECT_TRUE(IsFileTypeCollectionPath(key)) << key;
    }
    // A plain "///FTC/" selection without the "||" prefix is not taken as a collection key.
    EXPECT_FALSE(IsFileTypeCollectionPath(u"///FTC/jpg"));
}

class FileTypeBackup : public FileBackupFixture {
protected:
    void SetUp() override {
        FileBackupFixture::SetUp();
        // Icons come from the fixture's own provider. TearDown resets the provider to null because
        // `icons` dies with the fixture.
        platform::setIconProvider(&icons);
        // C is the home folder; D a volume of its own.
        fs::create_directories(tree / "home");
        fs::create_directories(tree / "d");
        // The drives table is tab separated: letter, folder, kind, label, an empty field, then two
        // sizes. The walk test reads 1000 and 400 as 600 bytes in use.
        setDrives("D\t" + (tree / "d").string() + "\tfixed\tDATA\t\t1000\t400\n");
    }
    void TearDown() override {
        platform::setIconProvider(nullptr);
        FileBackupFixture::TearDown();
    }

    void setDrives(const std::string& lines) const { tree.write("drives", lines); }

    // Every record below the root but the meta data, indented by depth, as
    // "<sign> <name>"; names inside the test tree relative to it, version
    // keys as "v".
    std::vector<std::string> allRecords() {
        // The cache is dropped first so the dump reads the index file as the last run left it.
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0);
        std::vector<std::string> lines;
        dumpAll(index, index.root(), 0, lines);
        return lines;
    }

    // The records of one group: the files below its "ftyp" record with their
    // version counts, "<name> <versions>".
    std::vector<std::string> groupFiles(const std::string& group) {
        std::vector<std::string> files;
        const std::string head = "ftyp ///FT/" + group;
        const std::vector<std::string> lines = allRecords();
        const auto start = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            // Matches only a line that ends with the head, so "///FT/doc" does not also match
            // "///FT/docx".
            return line.find(head) != std::string::npos && line.size() == line.find(head) + head.size();
        });
        if (start == lines.end()) return files;
        // The column of the 'f' in "ftyp" is the group's indent. Lines indented further belong to
        // it.
        const size_t depth = start->find('f');
        // The scan stops at the first line that is no deeper than the group, which is where its
        // subtree ends.
        for (auto line = std::next(start); line != lines.end() && line->find_first_not_of(' ') > depth; ++line) {
            const size_t at = line->find("filV ");
            // Folder records are passed over; only versioned file records are reported.
            if (at == std::string::npos) continue;
            size_t versions = 0;
            // The versions are the records indented past the "filV" column. For example, "    filV
            // /d/a.jpg" at column 4 followed by two "      file v" lines gives "/d/a.jpg 2".
            for (auto below = std::next(line); below != lines.end() && below->find_first_not_of(' ') > at; ++below)
                ++versions;
            files.push_back(line->substr(at + 5) + " " + std::to_string(versions));
        }
        // Sorted so the expectations do not depend on index order.
        std::sort(files.begin(), files.end());
        return files;
    }

    static size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // The backup times counted for the files of the collection.
    size_t countedVersions() {
        StorageInfoOperation::DropCached();
        BackupStorageInfo view(
            std::make_unique<Index::FileStorageIndex>(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0));
        backup::VersionTimes times;
        // Counts the versions recorded under the collection's key, which is how a whole run's
        // versions are checked to appear and disappear.
        view.getVersionControl()->getVersions(u"%FTC%", times);
        return times.size();
    }

    // Lines that are exactly `text` but for their indent.
    static size_t countNamed(const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            const size_t start = line.find_first_not_of(' ');
            return start != std::string::npos && line.substr(start) == text;
        });
    }

    // Backs up the paths with a run report and the filter; its error lines.
    std::vector<std::string> reportedErrors(const std::vector<CString>& paths,
                                            std::unique_ptr<ExtBackupFilter> filter = nullptr) {
        optest::ReportLines report;
        TestBackupRun backupRun(folder, paths);
        backupRun.filter = std::move(filter);
        // A run report is attached so errors such as unusable names reach `report.lines`.
        backupRun.report = std::make_shared<BackupReport>();
        EXPECT_EQ("ok", outcome(backupRun));
        // The index is closed after the run so that allRecords can open the same file afterwards.
        if (BackupStorageInfo* view = backupRun.loadedStorageInfo()) view->closeIndex();
        return report.lines;
    }

    testsupport::TestIconProvider icons;

private:
    void dumpAll(Index::FileStorageIndex& index, const Index::FileStorageIndex::iterator& record, int depth,
                 std::vector<std::string>& lines) {
        const std::string root = tree.at().toUtf8();
        for (auto child = index.begin(record); !child.isEnd(); ++child) {
            const DWORD sign = child.getSign();
            // Meta data and password check records are left out so only item records are compared.
            if (sign == MetaDataType || sign == PasswordCheckType) continue;
            std::string name = child.getName().toUtf8();
            // Paths inside the test tree are shortened to be relative to it, so expectations read
            // "/d/p" whatever the temporary root is.
            if (name.rfind(root, 0) == 0) name = name.substr(root.size());
            // A version record is named by a 16-character key without slashes that varies per run,
            // so it is shown as "v".
            if (sign == FileItemType && name.size() == 16 && name.find('/') == std::string::npos) name = "v";
            // The sign's four bytes, low byte first, spell the record kind shown in each line,
            // such as "ftyp" or "filV".
            const char code[5] = {static_cast<char>(sign), static_cast<char>(sign >> 8), static_cast<char>(sign >> 16),
                                  static_cast<char>(sign >> 24), 0};
            // Two spaces of indent per level below the root.
            lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + code + " " + name);
            dumpAll(index, child, depth + 1, lines);
        }
    }
};

TEST_F(FileTypeBackup, CaptionsOfGroups) {
    EXPECT_EQ(GetFileTypeGroupCaption(u"xls|xlsx"), CLangDictionary::Translate(u"ExcelCheck"));
    const CString mp3 = GetFileTypeGroupCaption(u"mp3");
    // A group without a caption of its own is shown through the "FTFiles" template with its name
    // filled in.
    EXPECT_EQ(mp3, FormatString(CLangDictionary::Translate(u"FTFiles"), CString(u"mp3")));
    EXPECT_GE(mp3.Find(u"mp3"), 0);
    EXPECT_EQ(ItemPath(u"///FT/mp3").getDisplayName(), mp3);
}

TEST_F(FileTypeBackup, DriveRootsArePresentDrivesInLetterOrder) {
    fs::create_directories(tree / "e");
    // F's folder "gone" is never created, so F is absent and dropped.
    setDrives("E\t" + (tree / "e").string() + "\tremovable\t\t\t0\t0\n" +  //
              "F\t" + (tree / "gone").string() + "\tremovable\t\t\t0\t0\n" + "D\t" + (tree / "d").string() +
              "\tfixed\t\t\t0\t0\n");
    // The home folder comes first, then present drives by letter, even though the table lists E
    // before D.
    EXPECT_EQ(GetScanDriveRoots(), (Strings{home(), path("d"), path("e")}));
}

// ---- the folder tree of a file-type item

TEST_F(FileTypeBackup, AFileDeepBelowADriveIsFiledInFoldersUpToTheRoot) {
    write("d/a/b/x.jpg", "x");
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    std::vector<std::string> expected{"ftco ///FTC/", "  ftyp ///FT/jpg"};
    // Every level from "/" down to the file has its folder record.
    std::vector<CString> levels;
    // The loop climbs parent folders until the parent is empty. Each level is inserted at the
    // front, so `levels` runs from the top folder down to d/a/b.
    for (CString level = path("d/a/b"); !level.IsEmpty(); level = Util::GetParentFolder(level, true))
        levels.insert(levels.begin(), level);
    const std::string root = tree.at().toUtf8();
    for (size_t depth = 0; depth < levels.size(); ++depth) {
        std::string name = levels[depth].toUtf8();
        if (name.rfind(root, 0) == 0) name = name.substr(root.size());
        // Folder records start at indent 4 because they sit below the "ftco" record at 0 and the
        // "ftyp" record at 2; each deeper folder adds 2.
        expected.push_back(std::string(4 + 2 * depth, ' ') + "fldr " + name);
    }
    // The file record sits one level below its deepest folder, and its single version one level
    // below that.
    expected.push_back(std::string(4 + 2 * levels.size(), ' ') + "filV /d/a/b/x.jpg");
    expected.push_back(std::string(6 + 2 * levels.size(), ' ') + "file v");
    EXPECT_EQ(allRecords(), expected);
}

TEST_F(FileTypeBackup, FilesOfOneFolderShareItsRecordAndUnchangedOnesAddNone) {
    write("d/p/x.jpg", "x");
    write("d/p/y.jpg", "y");
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    std::vector<std::string> lines = allRecords();
    // Two files in /d/p share a single folder record.
    EXPECT_EQ(1u, countContaining(lines, "fldr /d/p"));
    EXPECT_EQ(groupFiles("jpg"), (std::vector<std::string>{"/d/p/x.jpg 1", "/d/p/y.jpg 1"}));

    // The stored files are unchanged; only the new one in another folder
    // adds records.
    write("home/q/z.jpg", "z");
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    lines = allRecords();
    EXPECT_EQ(1u, countContaining(lines, "fldr /d/p"));
    // countNamed matches the whole line, so "fldr /d/p" is not counted as "fldr /d".
    EXPECT_EQ(1u, countNamed(lines, "fldr /d"));
    EXPECT_EQ(groupFiles("jpg"), (std::vector<std::string>{"/d/p/x.jpg 1", "/d/p/y.jpg 1", "/home/q/z.jpg 1"}));
    // There is one chunk per distinct content: x and y from the first run and z from the second.
    // The unchanged files add no chunk.
    EXPECT_EQ(3u, chunkFiles().size());
}

TEST_F(FileTypeBackup, ARecordOfAnotherKindUnderANameCountsAsNotFound) {
    write("d/p/x.jpg", "x");
    write("d/q/y.jpg", "y");
    BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(path("index.dat"), 1));
    Index::FileStorageIndex& index = *view.getIndex();
    FileTypeBackupItem stored(nullptr, u"jpg");
    // The index is seeded by hand with a group record holding conflicting children before the item
    // reads it.
    const auto own = index.insert(index.root(), &stored);
    // A file record under the name of the folder d/p; a folder record under
    // the name of the file d/q/y.jpg, below a folder record d/q.
    backup::FileVBackupItem fileNamedAsFolder(path("d/p"), nullptr);
    index.insert(own, &fileNamedAsFolder);
    FolderBackupItem folderQ(path("d/q"), nullptr, false);
    const auto q = index.insert(own, &folderQ);
    FolderBackupItem folderNamedAsFile(path("d/q/y.jpg"), nullptr, false);
    index.insert(q, &folderNamedAsFile);

    FileTypeBackupItem item(&view, u"jpg");
    // Reading the seeded group must not fail because a stored name has the wrong record kind.
    ASSERT_TRUE(item.update(own));
    EXPECT_TRUE(item.addFile(path("d/p/x.jpg")));
    EXPECT_TRUE(item.addFile(path("d/q/y.jpg")));
    item.collectRoots();
    item.storeToIndex(own);
    // The file is filed under d/p even though a file record already holds the name d/p.
    EXPECT_EQ(VersionedFileItemType, index.findFrom(own, path("d/p/x.jpg")).getSign());
    // The new file record stands beside the folder record of its name.
    std::vector<DWORD> below;
    for (auto child = index.begin(q); !child.isEnd(); ++child)
        if (child.getName() == path("d/q/y.jpg")) below.push_back(child.getSign());
    // Both sides are sorted so the check does not depend on child order.
    std::sort(below.begin(), below.end());
    std::vector<DWORD> expected{FolderItemType, VersionedFileItemType};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(below, expected);
}

TEST_F(FileTypeBackup, TheGroupOfAStoredItemComesFromItsRecordName) {
    FileTypeBackupItem written(nullptr, u"jpg");
    written.iconKey = u"0123456789ABCDEF0123456789ABCDEF";
    std::string data;
    CString name;
    // serialize gives both the data and the record name; the group is read back from that name.
    written.serialize(data, name);
    EXPECT_EQ(name, u"///FT/jpg");
    std::unique_ptr<StorableItem> read(createStorableItem(FileTypeItemType, nullptr, false));
    auto* item = dynamic_cast<FileTypeBackupItem*>(read.get());
    ASSERT_NE(nullptr, item);
    // The item is built from its kind alone and then filled from the data and name, as when it is
    // loaded from an index.
    item->setMetaData(data, name);
    EXPECT_EQ(item->group(), u"jpg");
    EXPECT_EQ(item->path, u"///FT/jpg");
    EXPECT_EQ(item->iconKey, written.iconKey);
}

TEST_F(FileTypeBackup, TheIconIsTheProvidersIconForAFileOfTheFirstExtension) {
    BackupStorageInfo view;
    FileTypeBackupItem item(&view, u"jpg");
    // Updating against the end iterator, with no stored record, still sets the icon key.
    item.update(Index::FileStorageIndex::end());
    EXPECT_FALSE(item.iconKey.IsEmpty());
    // The key equals the one for a made-up file of the group's first extension; the file need not
    // exist.
    EXPECT_EQ(item.iconKey, iconStorage().getFileIconKey(u"/no/such/file.jpg", FILE_ATTRIBUTE_NORMAL));
    EXPECT_NE(item.iconKey, iconStorage().getFileIconKey(u"/no/such/file.txt", FILE_ATTRIBUTE_NORMAL));
    std::vector<CString> keys;
    view.getIconKeys(keys);
    // The icon key is also registered with the storage info as its only icon.
    EXPECT_EQ(keys, Strings{item.iconKey});
}

// ---- the collection

TEST_F(FileTypeBackup, TheCollectionShowsTheProgramsFileTypeIcon) {
    BackupStorageInfo view;
    FileTypeCollBackupItem item(u"///FTC/jpg", &view);
    platform::IconImage shown, expected;
    ASSERT_TRUE(platform::iconImage(item.getIcon(), shown));
    ASSERT_TRUE(platform::iconImage(icons.programIcon(4310), expected));
    // The images' pixel data are compared rather than the icon values.
    EXPECT_EQ(shown.argb, expected.argb);
}

TEST_F(FileTypeBackup, TheCollectionTakesTheExtensionsOfItsGroupsOnly) {
    for (const char* name : {"d/x.jpg", "d/s/y.JPEG", "home/z.jpe", "d/t.txt", "d/n.png", "d/noext", "d/x.jpgx",
                             "home/t.txt.bak", "d/A.jpg", "d/a.jpg"})
        write(name, name);
    // "jpg|txt" selects two groups, each filed under its own "ftyp" record.
    ASSERT_EQ("ok", backup({u"///FTC/jpg|txt"}));
    // Names that differ in case are two files.
    EXPECT_EQ(groupFiles("jpg"),
              (std::vector<std::string>{"/d/A.jpg 1", "/d/a.jpg 1", "/d/s/y.JPEG 1", "/d/x.jpg 1", "/home/z.jpe 1"}));
    // "t.txt.bak" ends in "bak" and is not taken, just as "x.jpgx", "n.png" and "noext" are left
    // out.
    EXPECT_EQ(groupFiles("txt"), (std::vector<std::string>{"/d/t.txt 1"}));
}

TEST_F(FileTypeBackup, DocAndDocxAreTwoGroups) {
    // "c.rtf" belongs to the combined "doc|docx" group's list, but that group is not selected here
    // because the list is split first.
    for (const char* name : {"d/a.doc", "d/b.docx", "d/c.rtf"}) write(name, name);
    ASSERT_EQ("ok", backup({u"///FTC/doc|docx"}));
    EXPECT_EQ(groupFiles("doc"), (std::vector<std::string>{"/d/a.doc 1"}));
    EXPECT_EQ(groupFiles("docx"), (std::vector<std::string>{"/d/b.docx 1"}));
}

// Notes the progress a walk reports.
class ProgressNotes : public ProgressInfo {
public:
    ProgressNotes() : ProgressInfo(0) {}
    void setTotal(ULONGLONG value) override { total = value; }
    void setProgressValue(ULONGLONG) override {}
    void setProgress(ULONGLONG done, const CString& text1, const CString& text2) override {
        // Each step keeps the reported amount and the two texts joined, so expectations compare
        // both at once.
        steps.emplace_back(done, text1 + text2);
    }
    void setStatus(const CString&, const CString&) override {}
    void askInsertNewMedia() override {}

    ULONGLONG total = 0;
    std::vector<std::pair<ULONGLONG, CString>> steps;
};

TEST_F(FileTypeBackup, TheWalkReportsProgressEveryHundredEntries) {
    // Only D is there, with 600 bytes in use; 250 files of 5 bytes.
    setDrives("C\t" + (tree / "absent").string() + "\tfixed\t\t\t0\t0\n" +  //
              "D\t" + (tree / "d").string() + "\tfixed\t\t\t1000\t400\n");
    // Three-digit names keep the walk order alphabetical, so the 100th and 200th entries are f099
    // and f199.
    for (int i = 0; i < 250; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d/f%03d.bin", i);
        write(name, "12345");
    }
    BackupStorageInfo view;
    ProgressNotes notes;
    view.setCurrentOperation(&notes);
    FileTypeCollBackupItem collection(u"///FTC/jpg", &view);
    // update returns false because no jpg file turns up in the walk.
    EXPECT_FALSE(collection.update(Index::FileStorageIndex::end()));
    // The total 1200 is twice the 600 bytes in use.
    EXPECT_EQ(1200u, notes.total);
    // Bytes seen (capped at the bytes in use) plus the arctangent share of
    // the entries counted.
    const CString scanning = CLangDictionary::Translate(u"MsgScanningItem") + u": ";
    // After 100 files, 100 × 5 = 500 bytes have been seen. After 200, the 1000 bytes seen are
    // capped at the 600 in use. The added 3 and 7 are the entry shares.
    const std::vector<std::pair<ULONGLONG, CString>> expected{{500 + 3, scanning + path("d/f099.bin")},
                                                              {600 + 7, scanning + path("d/f199.bin")}};
    EXPECT_EQ(notes.steps, expected);
}

TEST_F(FileTypeBackup, AnEmptySelectionHasNothingToDo) {
    for (int i = 0; i < 100; ++i) write("d/f" + std::to_string(i) + ".jpg", "x");
    BackupStorageInfo view;
    ProgressNotes notes;
    view.setCurrentOperation(&notes);
    FileTypeCollBackupItem empty(u"///FTC/", &view);
    EXPECT_TRUE(empty.selection().empty());
    // With an empty selection, update returns false without walking, so no progress is reported.
    EXPECT_FALSE(empty.update(Index::FileStorageIndex::end()));
    // No walk: a hundred entries would have reported progress.
    EXPECT_TRUE(notes.steps.empty());
    // An empty part between two bars is kept in the selection as an empty name.
    EXPECT_EQ(FileTypeCollBackupItem(u"///FTC/jpg||txt", &view).selection(), (StringSet{u"", u"jpg", u"txt"}));
}

TEST_F(FileTypeBackup, TheForestsCollectionTakesOnlyFilesOfSelectedGroups) {
    for (const char* name : {"d/noext", "d/a.png", "d/a.JPG", "d/b.txt"}) write(name, name);
    BackupStorageInfo view;
    FileTypeCollBackupItem collection(&view);
    collection.setSelection(u"jpg|txt");
    // In this mode the collection does not walk; files are offered to it through addFile, which
    // returns whether the file's group is selected.
    collection.takeFilesFromForest();
    ASSERT_TRUE(collection.update(Index::FileStorageIndex::end()));
    const struct {
        const char* file;
        bool taken;
    } cases[] = {{"d/noext", false}, {"d/a.png", false}, {"d/a.JPG", true}, {"d/b.txt", true}};
    for (const auto& c : cases) EXPECT_EQ(c.taken, collection.addFile(path(c.file), nullptr)) << c.file;
}

TEST_F(FileTypeBackup, TheStorageFolderInTheTargetIsSkippedItsSiblingsWalked) {
    // The backup target is set to drive D, which marks D's own storage folder as the one to skip.
    settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                settings::kCurrentUserProfile);
    settings::set<CString>(settings::keys::DriveName, u"D", settings::kCurrentUserProfile);
    // E's folder begins with D's: only the folder in D's own is the storage.
    fs::create_directories(tree / "d2");
    setDrives("D\t" + (tree / "d").string() + "\tfixed\t\t\t1000\t400\n" +  //
              "E\t" + (tree / "d2").string() + "\tremovable\t\t\t100\t50\n");
    for (const char* name :
         {"d/top.jpg", "d/Brimvel.Storage/s.jpg", "d/sub/Brimvel.Storage/k.jpg", "d2/Brimvel.Storage/e.jpg"})
        write(name, name);
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    EXPECT_EQ(groupFiles("jpg"), (std::vector<std::string>{"/d/sub/Brimvel.Storage/k.jpg 1", "/d/top.jpg 1",
                                                           "/d2/Brimvel.Storage/e.jpg 1"}));
}

TEST_F(FileTypeBackup, FilesOfASelectedFolderAreLeftToItUnlessTheFilterRejectsThem) {
    write("home/sel/x.jpg", "x");
    write("home/sel/y.txt", "y");
    // A selected folder keeps its own files, so x.jpg is stored under the folder and the jpg group
    // stays empty.
    ASSERT_TRUE(reportedErrors({path("home/sel"), u"///FTC/jpg"}).empty());
    EXPECT_EQ(1u, countNamed(allRecords(), "filV /home/sel/x.jpg"));
    EXPECT_TRUE(groupFiles("jpg").empty());

    // A fresh target gives the second run an empty index, so its records are not mixed with the
    // first.
    folder = std::make_shared<testsupport::TestFolderDevice>(tree.at("target2"));
    services.target = folder;
    // With the filter, the folder's own backup keeps y.txt, and x.jpg is filed in the jpg group
    // instead.
    ASSERT_TRUE(reportedErrors({path("home/sel"), u"///FTC/jpg"}, std::make_unique<ExtBackupFilter>(u"txt")).empty());
    EXPECT_EQ(1u, countNamed(allRecords(), "filV /home/sel/y.txt"));
    EXPECT_EQ(groupFiles("jpg"), (std::vector<std::string>{"/home/sel/x.jpg 1"}));
}

TEST_F(FileTypeBackup, AChildWithoutNewFilesIsNotRewritten) {
    write("d/a.jpg", "a");
    BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(path("index.dat"), 1));
    // The "txt" group is selected, but no txt file is ever added.
    FileTypeCollBackupItem collection(u"///FTC/jpg|txt", &view);
    collection.takeFilesFromForest();
    ASSERT_TRUE(collection.update(Index::FileStorageIndex::end()));
    ASSERT_TRUE(collection.addFile(path("d/a.jpg")));
    Index::FileStorageIndex& index = *view.getIndex();
    const auto record = index.insert(index.root(), &collection);
    collection.storeToIndex(record);
    std::map<CString, Index::FileStorageIndex::iterator> children;
    index.getContent(record, children);
    // Only the jpg child is written, because the txt group received no files.
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ(children.begin()->first, u"///FT/jpg");
}

TEST_F(FileTypeBackup, LinksAreNotFollowedAndAVolumeInsideADriveIsWalkedOnce) {
    write("home/pics/a.jpg", "a");
    // The directory link points back at its parent, so following it would loop.
    fs::create_directory_symlink(tree / "home/pics", tree / "home/pics/loop");
    fs::create_symlink(tree / "home/pics/a.jpg", tree / "home/pics/link.jpg");
    write("home/vol/v.jpg", "v");
    // D's folder lies inside the home folder, yet v.jpg is stored once.
    setDrives("D\t" + (tree / "home/vol").string() + "\tremovable\t\t\t100\t50\n");
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    // Neither link adds a file, and each real file appears once with one version.
    EXPECT_EQ(groupFiles("jpg"), (std::vector<std::string>{"/home/pics/a.jpg 1", "/home/vol/v.jpg 1"}));
}

// ---- whole runs

TEST_F(FileTypeBackup, BackupChangeRestoreByDateAndDelete) {
    write("d/p/a.jpg", "first a");
    write("home/b.jpg", "first b");
    TestBackupRun* done = nullptr;
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}, &done));
    // The first run's creation time is kept to restore as of that run later.
    const ULONGLONG firstRun = done->getCreated();
    EXPECT_EQ(2u, chunkFiles().size());

    write("d/p/a.jpg", "second a, longer");
    ASSERT_EQ("ok", backup({u"///FTC/jpg"}));
    // Only the changed content of a.jpg adds a chunk; b.jpg is unchanged.
    EXPECT_EQ(3u, chunkFiles().size());
    EXPECT_EQ(groupFiles("jpg"), (std::vector<std::string>{"/d/p/a.jpg 2", "/home/b.jpg 1"}));
    // Two runs give two counted version times for the collection.
    EXPECT_EQ(2u, countedVersions());

    fs::create_directories(tree / "out");
    RestoreOperation restoreRun(folder, u"alice", u"///FTC/jpg", CString(), path("out"), true,
                                static_cast<LONGLONG>(firstRun));
    restoreRun.ignoreReleaseDelayMs = 0;
    ASSERT_EQ("ok", outcome(restoreRun));
    // Restored files keep their full source path below the output folder.
    EXPECT_EQ("first a", fileBytes(path("out") + path("d/p/a.jpg")));
    EXPECT_EQ("first b", fileBytes(path("out") + path("home/b.jpg")));
    // The restore leaves the source file as the second run wrote it.
    EXPECT_EQ("second a, longer", read("d/p/a.jpg"));

    std::vector<CString> deleted;
    ASSERT_EQ("ok", erase({u"///FTC/jpg"}, &deleted));
    std::sort(deleted.begin(), deleted.end());
    // Deleting the selection removes every chunk file that the runs created.
    EXPECT_EQ(deleted, chunkFiles());
    EXPECT_EQ(0u, countedVersions());
    // No "///FT" or "///FTC" record is left in the index after the delete.
    EXPECT_EQ(0u, countContaining(allRecords(), "///FT"));
}

TEST_F(FileTypeBackup, ANameWithABarIsLeftOutAndReported) {
    // One name with a bar is found by the drive walk, the other by the scan of a selected folder.
    write("d/a|b.jpg", "walked");
    write("home/sel/c|d.jpg", "scanned");
    write("home/sel/ok.jpg", "ok");
    const std::vector<std::string> lines = reportedErrors({path("home/sel"), u"///FTC/jpg"});
    // Exactly one error line is reported for each of the two names.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(1u, countContaining(lines, path("d/a|b.jpg").toUtf8()));
    EXPECT_EQ(1u, countContaining(lines, path("home/sel/c|d.jpg").toUtf8()));
    // No record with a bar in its name is stored, while ok.jpg is still backed up without error.
    EXPECT_EQ(0u, countContaining(allRecords(), "|"));
}

}  // namespace
}  // namespace fstest
