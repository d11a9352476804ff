#pragma once
// Backups of a generated tree onto a disk storage (a SimpleDevice below the
// test tree) and restores of it, for the tests of whole runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>

#include "StorageTestFixture.h"
#include "devices/SimpleDevice.h"
#include "filesystem/FileSystemItems.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/RestoreOperation.h"
#include "settings/ModesSupport.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"

namespace optest {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The regular files below a folder by relative path, links not followed.
inline Files filesBelow(const fs::path& root) {
    Files files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink() || !it->is_regular_file()) continue;
        std::string bytes(static_cast<size_t>(it->file_size()), '\0');
        std::ifstream(it->path(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        files[fs::relative(it->path(), root).string()] = std::move(bytes);
    }
    return files;
}

inline bool hasFolder(const fs::path& root, const std::string& relative) {
    return fs::is_directory(fs::symlink_status(root / relative));
}

class DiskBackupFixture : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerFileSystemItems();
        tree.write("system/config.ini", "[Modes support]\nIncremental=2\nDifferential=1\n");
        settings::loadModesSupport();
        setVersions(settings::VERSION_CONTROL_INCREMENTAL, 10);
    }

    static void setVersions(settings::e_version_control_type type, int max) {
        using namespace settings;
        set<e_version_control_type>(keys::VersionControlType, type, kCurrentUserProfile);
        set<int>(keys::IncrementalMaxVersions, max, kCurrentUserProfile);
        set<int>(keys::DifferentialMaxVersions, max, kCurrentUserProfile);
    }

    void useDisk(const std::string& folder) {
        fs::create_directories(tree / folder);
        disk = std::make_shared<SimpleDevice>(tree.at(folder));
        services.target = disk;
    }

    // Every file's last write time is set, so that a change is seen however
    // fine the file system's clock is.
    void put(const std::string& relative, const std::string& bytes) {
        tree.write(relative, bytes);
        const timespec times[2] = {{++clock, 0}, {clock, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, (tree / relative).c_str(), times, AT_SYMLINK_NOFOLLOW));
    }

    // "ok", or the error that ended the run; the run's time in `created`.
    std::string backup(const std::string& source, const CString& cipher, bool compress, ULONGLONG* created = nullptr,
                       IBackupHandlerEvents* sink = nullptr) {
        BackupOperation operation(disk, u"alice", {tree.at(source)}, compress, compress, cipher, u"pw", nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        operation.report = report;
        operation.sink = sink;
        operation.silent = sink ? 1 : 0;
        if (created) *created = operation.getCreated();
        if (configureBackup) configureBackup(operation);
        return outcome(operation);
    }

    // Called with every backup and restore operation before it runs.
    std::function<void(BackupOperation&)> configureBackup;
    std::function<void(RestoreOperation&)> configureRestore;

    std::string restore(const std::string& source, const std::string& target, ULONGLONG when) {
        fs::create_directories(tree / target);
        RestoreOperation operation(disk, u"alice", tree.at(source), u"pw", tree.at(target), true,
                                   static_cast<LONGLONG>(when));
        operation.ignoreReleaseDelayMs = 0;
        if (configureRestore) configureRestore(operation);
        return outcome(operation);
    }

    std::shared_ptr<SimpleDevice> disk;
    // Given to the backups when set, for the errors they count.
    std::shared_ptr<BackupReport> report;
    time_t clock = 1600000000;
};

}  // namespace optest

