#pragma once
// The device of a backup target on an FTP server. The storage is laid out as
// on every device, with "/" between the folders, and reached over one
// command connection plus one transfer connection per stored file. Every
// question to the server costs a round trip, so the folders known to exist
// are cached while connecting and trusted afterwards. Paths are plain
// concatenations of server text; the cache holds them exactly as sent.
#include <memory>
#include <set>
#include <vector>

#include "FtpSettings.h"
#include "backup/Device.h"

class EasyCurl;

class FTPDevice : public Device {
public:
    // Touches no network. Settings that cannot be read make a device that is
    // never present and whose open fails.
    FTPDevice(const CString& url, const CString& user, const CString& password, bool useProxy,
              const CString& firewallLogin, const CString& firewallPassword);
    // Closes an opened device (no progress, no commit, disconnecting).
    ~FTPDevice() override;

    bool isMultiDisk() const override { return false; }
    // Valid settings and a network interface up; the server is not asked.
    bool isMediaPresent() override;
    int getDeleteMode() override { return 2; }
    ULONGLONG getTotalSpace() override { return kUnlimited; }
    bool hasLocalPath() const override { return false; }
    CString getPath(const StorageLocation&, const CString&) override { return {}; }
    // Connects and fills the folder cache. Unreadable settings throw
    // AbsentMediaError "ErrBackupPathEmpty"; a refused login or a missing
    // target folder throws CEasyException "ErrPathNotAvailableFTP".
    bool open(ProgressInfo* progress) override;
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override;
    bool hasUserStorage(const CString& user) override;
    // A folder that can be neither made nor entered throws CriticalMediaError
    // "MsgErrorWriteProtect".
    bool createUserStorage(const CString& user) override;
    CString writeDiskLabel(int, int, const CString&, const CString&) override { return {}; }
    CString readDiskLabel(int*, int*, CString*, const CString&) override { return {}; }
    ULONGLONG getFreeSpace() override { return kUnlimited; }
    void getMediaTypes(MediaTypeList& out) override { out.clear(); }
    // False, without asking the server, for a user whose folder the
    // connect-time scan did not see.
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override;
    // Always into the fan-out folder. A store that does not complete deletes
    // what reached the server, so no cut-off file stays under its name.
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    // A file that is not on the server throws CriticalMediaError.
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    bool deleteFile(const CString& name, const StorageLocation& location) override;
    // Deletes the files and removes the folders below the location; what the
    // server refuses stays. The users' storages stay when the shared one is
    // dropped. Always true.
    bool dropStorage(ProgressInfo* progress, const StorageLocation& location) override;
    int getAccessKind() override { return 2; }

    // The steps of open and of the operations, for the tests.
    bool connect(ProgressInfo* progress);
    // Ends with "/" for a folder (empty relative path). Fails the process's
    // assertion for a kind outside the six.
    CString buildPath(const CString& folderName, const StorageLocation& location, const CString& relativePath,
                      bool flat) const;
    // The text before the last "/", the whole text without one.
    static CString parentPath(const CString& path);
    // With askServer, sends "CWD" and caches a folder that answers.
    bool folderExists(const CString& path, bool askServer);
    // Makes the missing folders of a path below root one by one.
    void makeFolders(const CString& folderPath);
    bool fileExists(const CString& path);
    // Walks a folder ending with "/": with foldersOnly, entries named by the
    // folders' full paths (ending with "/"); else the files by bare name.
    void listTree(std::vector<StoredFileEntry>& out, const CString& folder, bool recursive, bool foldersOnly);
    void scanFolders(const CString& folder, int level, bool noDescent, ProgressInfo* progress);

    static constexpr ULONGLONG kUnlimited = 0x7FFFFFFFFFFFFFFFULL;

protected:
    // The server folder that holds the storage root folder, ending with "/".
    CString root;
    CString storageRootName;
    std::set<CString> knownFolders;
    int serverType = 0;

private:
    // A run closes its device between steps, and close forgets where the
    // storage lies: whatever reaches the storage while closed connects again
    // first, so that no path is ever built from an empty root (which would
    // put files outside the storage, or into another storage's folders).
    void reopen();
    // Sends the command; true when the server accepted it.
    bool send(const CString& command);
    // The folder of a location without the final "/".
    CString folderOf(const StorageLocation& location) const;
    CString storedPath(const StorageLocation& location, const CString& name) const;
    bool unixListings() const { return serverType != 2; }

    FTPConnectionSettings settings;
    std::unique_ptr<EasyCurl> connection;
    CString errorDetail;
    bool opened = false;
    bool valid = false;
};
