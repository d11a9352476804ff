#pragma once
// Backups, restores and deletions of files and folders on alice's storage
// in a test folder device, with the file backup area installed, and views
// of what the index then holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "filesystem/FileSystemItems.h"
#include "filesystem/VersionKey.h"
#include "lockfiles/VSSWrapperInterface.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/time/FileTime.h"
#include "settings/SettingsEnums.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"

namespace fstest {

using optest::outcome;

namespace fs = std::filesystem;

// The snapshots a backup run may make, released when it ends as the real run
// releases them: the process-wide snapshot service would otherwise hold them
// (and their COM objects) into whichever test comes next.
class SnapshotsOfARun {
public:
    SnapshotsOfARun() { VSSWrapperInterface::ResetForBackup(); }
    ~SnapshotsOfARun() { VSSWrapperInterface::ResetForBackup(); }
    SnapshotsOfARun(const SnapshotsOfARun&) = delete;
    SnapshotsOfARun& operator=(const SnapshotsOfARun&) = delete;
};

// Stands in for the whole backup run: loads the storage (a new set when
// there is none), lets the storage view back up each selected path through
// the file forest, stores what the items registered and writes the index.
class TestBackupRun : public BackupOperation {
public:
    TestBackupRun(std::shared_ptr<Device> device, const std::vector<CString>& paths)
        : BackupOperation(std::move(device), u"alice", paths, false, false, CString(), CString(), nullptr) {
        waitBeforeRetry = [](DWORD) {};
    }

    void execute() override {
        const StorageLockScope lockScope(*this);
        const SnapshotsOfARun snapshots;
        try {
            openStorage(false, false);
        } catch (const CEasyException&) {
            setStorageInfo(std::make_unique<BackupStorageInfo>());
        }
        BackupStorageInfo* view = storageInfo.get();
        view->setCurrentOperation(this);
        for (size_t i = 0; i < selectedPaths.size(); ++i) {
            setCurrentItem(static_cast<int>(i));
            try {
                results.push_back(view->backupPath(selectedPaths[i], this));
            } catch (const CEasyException& error) {
                errors.push_back(selectedPaths[i] + u": " + error.GetText(true));
            }
        }
        if (beforeStore) beforeStore();
        // The index is written also when only old versions were dropped.
        indexPending = true;
        store();
    }

    // The stored files the items gave up, by file name.
    std::vector<CString> supersededFiles() const {
        std::vector<CString> names;
        for (const auto& [label, location] : previousChunks) names.push_back(location.fileName);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<bool> results;
    std::vector<CString> errors;
    // Runs between the scan and the store.
    std::function<void()> beforeStore;
};

// The delete operation as far as the forest needs it: every chunk handed to
// it is noted.
class TestDeleteRun : public ChunkOperation {
public:
    TestDeleteRun(std::shared_ptr<Device> device, std::vector<CString> paths)
        : ChunkOperation(std::move(device), u"alice"), paths_(std::move(paths)) {}

    void processChunk(FileChunk* chunk, BackupItem*) override {
        for (; chunk; chunk = chunk->next) chunkFiles.push_back(chunk->location.fileName);
    }
    void execute() override {
        openStorage(false, false);
        for (const CString& path : paths_) storageInfo->deleteItem(path, this);
        saveStorageInfo();
    }
    int getOperationType() override { return OperationDelete; }

    std::vector<CString> chunkFiles;

private:
    std::vector<CString> paths_;
};

class FileBackupFixture : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerFileSystemItems();
        folder = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = folder;
        // The configuration allows more than one version in both modes.
        settings::set<int>(settings::keys::ConfigIncrementalMode, 2, settings::kCommonProfile);
        settings::set<int>(settings::keys::ConfigDiffMode, 1, settings::kCommonProfile);
        setVersions(settings::VERSION_CONTROL_INCREMENTAL, 4);
    }

    static void setVersions(settings::e_version_control_type type, int max) {
        settings::set<settings::e_version_control_type>(settings::keys::VersionControlType, type,
                                                        settings::kCurrentUserProfile);
        settings::set<int>(settings::keys::MaxStoredVersions, max, settings::kCurrentUserProfile);
    }

    CString path(const std::string& relative) const { return tree.at(relative); }
    void write(const std::string& relative, const std::string& bytes) const { tree.write(relative, bytes); }
    std::string read(const std::string& relative) const { return fileBytes(path(relative)); }
    bool exists(const std::string& relative) const {
        std::error_code error;
        return fs::symlink_status(tree / relative, error).type() != fs::file_type::not_found;
    }

    // Sets a file's last-write time to whole seconds since 1970 plus ns.
    void setMtime(const std::string& relative, time_t seconds, long nanoseconds = 0) const {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, (tree / relative).c_str(), times, AT_SYMLINK_NOFOLLOW));
    }
    static struct stat statOf(const CString& file) {
        struct stat st {};
        EXPECT_EQ(0, ::stat(file.toUtf8().c_str(), &st));
        return st;
    }

    // Runs a backup of the paths; "ok" or the error that ended it.
    std::string backup(const std::vector<CString>& paths, TestBackupRun** kept = nullptr,
                       const std::function<void()>& beforeStore = {}) {
        run = std::make_unique<TestBackupRun>(folder, paths);
        run->beforeStore = beforeStore;
        if (kept) *kept = run.get();
        const std::string result = outcome(*run);
        // The run is kept for its results; its index is free for the next.
        if (BackupStorageInfo* view = run->loadedStorageInfo()) view->closeIndex();
        return result;
    }

    // Restores to the former places the versions current at `when` (ticks;
    // 0: now).
    std::string restore(const std::vector<CString>& paths, ULONGLONG when = 0, bool overwriteAll = true) {
        RestoreOperation operation(folder, u"alice", paths, CString(), overwriteAll,
                                   static_cast<LONGLONG>(when ? when : platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        return outcome(operation);
    }

    std::string erase(const std::vector<CString>& paths, std::vector<CString>* chunks = nullptr) {
        TestDeleteRun operation(folder, paths);
        const std::string result = outcome(operation);
        if (chunks) *chunks = operation.chunkFiles;
        return result;
    }

    // The file-system records of the index, one line each, indented by depth:
    // "<sign> <name>", names below the test tree relative to it, version
    // keys as "v".
    std::vector<std::string> records() {
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0);
        std::vector<std::string> lines;
        dump(index, index.root(), 0, lines);
        return lines;
    }

    // The version times of a "filV" record at the top level or below one.
    std::vector<ULONGLONG> versionTimes(const CString& filePath) {
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(folder, u"alice"), 0);
        std::vector<ULONGLONG> times;
        const auto record = findRecord(index, index.root(), filePath);
        for (auto child = index.begin(record); !record.isEnd() && !child.isEnd(); ++child)
            if (child.getSign() == FileItemType) times.push_back(backup::versionTime(child.getName()));
        std::sort(times.begin(), times.end());
        return times;
    }

    std::vector<CString> chunkFiles() {
        std::vector<CString> files;
        std::error_code error;
        const fs::path root(folder->getPath({FilesFolder, u"alice"}, {}).toUtf8());
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) files.push_back(CString::fromUtf8(it->path().filename().string()));
        std::sort(files.begin(), files.end());
        return files;
    }

    std::shared_ptr<testsupport::TestFolderDevice> folder;
    std::unique_ptr<TestBackupRun> run;

private:
    void dump(Index::FileStorageIndex& index, const Index::FileStorageIndex::iterator& record, int depth,
              std::vector<std::string>& lines) {
        const std::string root = tree.at().toUtf8();
        for (auto child = index.begin(record); !child.isEnd(); ++child) {
            const DWORD sign = child.getSign();
            if (sign != FileItemType && sign != VersionedFileItemType && sign != FolderItemType) continue;
            std::string name = child.getName().toUtf8();
            if (name.rfind(root, 0) == 0) name = name.substr(root.size());
            if (sign == FileItemType && name.size() == 16 && name.find('/') == std::string::npos) name = "v";
            const char code[5] = {static_cast<char>(sign), static_cast<char>(sign >> 8), static_cast<char>(sign >> 16),
                                  static_cast<char>(sign >> 24), 0};
            lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + code + " " + name);
            dump(index, child, depth + 1, lines);
        }
    }

    static Index::FileStorageIndex::iterator findRecord(Index::FileStorageIndex& index,
                                                        const Index::FileStorageIndex::iterator& record,
                                                        const CString& name) {
        for (auto child = index.begin(record); !child.isEnd(); ++child) {
            if (child.getName() == name) return child;
            const auto below = findRecord(index, child, name);
            if (!below.isEnd()) return below;
        }
        return Index::FileStorageIndex::end();
    }
};

}  // namespace fstest
