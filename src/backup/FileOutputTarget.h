#pragma once
// A file written from the start, created (with its folders) on the first
// write. A file whose writing failed is deleted, so no cut-off file is ever
// left under its name.
#include <memory>
#include <optional>

#include "BackupOutputTarget.h"
#include "DurableRenames.h"
#include "RealtimeFileLock.h"
#include "RestoreSiblings.h"
#include "shared/File.h"
#include "shared/FolderMaker.h"

class FileOutputTarget : public BackupOutputTarget {
public:
    // An empty display name shows the file name. With `lockForRealtime` the
    // realtime monitors ignore the file while it is written.
    FileOutputTarget(const CString& fileName, const CString& displayName, bool lockForRealtime);
    ~FileOutputTarget() override;

    CString getName() override { return displayName_; }
    // False once closed; throws Exception when the file cannot be written.
    bool write(const BYTE* data, uint64_t length) override;
    // Flushes and closes; throws Exception when the data may not have
    // reached the disk. A sibling handed to a batch of renames is flushed
    // with its batch instead. The realtime lock stays until destruction.
    void close() override;
    virtual void open();

    // The file's final name.
    const CString& fileName() const { return fileName_; }
    // Before the file is opened only.
    void setFileName(const CString& fileName) { fileName_ = fileName; }
    // Bytes written by the last write.
    DWORD lastWritten() const { return lastWritten_; }
    uint64_t bytesWritten() const { return bytesWritten_; }

protected:
    // The bytes go to a new file beside the final one, which replaces it only
    // when the target is closed; a target destroyed before leaves the final
    // file as it was.
    void writeThroughSibling() { throughSibling_ = true; }
    // A sibling with fewer bytes than this does not replace the file: the
    // close throws Exception instead.
    void expectAtLeast(uint64_t length) { expectedLength_ = length; }
    // The file is its user's alone (0600), also one that existed with more.
    void keepPrivate() { private_ = true; }
    // The sibling takes the stored mode within the umask (with execute where
    // the umask allows it) when it replaces the file.
    void grantExecute(bool executable) { executable_ = executable; }
    // The umask the mode comes from, in place of the one at the close.
    void useUmask(unsigned umask) { umask_ = umask; }
    // The sibling takes the attributes, the group's and others' bits they
    // carry, and the last write time (also as its last access time) before it
    // replaces the file.
    void keepAttributes(DWORD attributes, const FILETIME& lastWrite) {
        attributes_ = attributes;
        lastWrite_ = lastWrite;
    }
    // The sibling's folder is opened (and made where missing) through
    // `folders` below `root`, the folder the file is restored into (empty:
    // the nearest folder that exists when the file is opened), never through
    // a link below the root.
    void makeFoldersWith(std::shared_ptr<Util::FolderMaker> folders, const CString& root) {
        folders_ = std::move(folders);
        root_ = root;
    }
    // The closed sibling takes the name with a batch of `renames` (which
    // outlives the close) once that batch is on the disk, rather than being
    // flushed on its own.
    void renameWith(DurableRenames* renames) { renames_ = renames; }
    // The sibling is named as a file of `siblings`' run (null: the
    // process's; see RestoreSiblings).
    void nameSiblingsWith(std::shared_ptr<RestoreSiblings> siblings) { siblings_ = std::move(siblings); }
    // The root given to makeFoldersWith, or the one found when opened.
    const CString& rootFolder() const { return root_; }
    // Throws Exception when the sibling handed to the batch did not take the
    // name; only after the batch's placeAll.
    void checkRenamed() const;

private:
    [[noreturn]] void fail(DWORD error);
    void openSibling();
    // Makes the sibling in folder_ and names it.
    HANDLE createSibling();
    // Removes the file being written: the sibling while one is used.
    void removeWritten();
    // The sibling's name is gone: renamed, or removed by `removed`.
    void siblingGone(bool removed);
    void commitSibling();
    // Mode, attributes and times, set on the open sibling.
    void settleSibling();
    // Closes the sibling, or removes it and throws.
    void closeSibling();
    // Puts the closed sibling in place once it is on the disk; the file it
    // replaces is kept until then.
    void renameSibling();
    void handOverSibling();
    // The final name in its folder.
    CString targetName() const;
    [[noreturn]] void dropSibling(const Exception& error);

    std::unique_ptr<Util::File> file_;
    CString fileName_;
    // The sibling's path, and its name in folder_, where it is made.
    CString sibling_;
    CString siblingName_;
    std::shared_ptr<platform::OpenFolder> folder_;
    bool throughSibling_ = false;
    bool private_ = false;
    bool committed_ = false;
    std::unique_ptr<RealtimeFileLock> siblingLock_;
    std::shared_ptr<RestoreSiblings> siblings_;
    CString displayName_;
    bool closed_ = false;
    bool lockForRealtime_;
    std::unique_ptr<RealtimeFileLock> lock_;
    DWORD lastWritten_ = 0;
    uint64_t bytesWritten_ = 0;
    std::optional<uint64_t> expectedLength_;
    bool executable_ = false;
    std::optional<unsigned> umask_;
    std::optional<DWORD> attributes_;
    std::optional<FILETIME> lastWrite_;
    std::shared_ptr<Util::FolderMaker> folders_;
    CString root_;
    DurableRenames* renames_ = nullptr;
    std::shared_ptr<DurableRenames::Placement> placement_;
};

// A restored file: written beside the file it restores and put in its place
// only once its data is on the disk, so neither a restore that fails
// half-way nor a power loss ever leaves the name on less than the whole
// file. Alone it is flushed and renamed at close; in a run, with a batch of
// the run's files.
class RestoreFileOutputTarget : public FileOutputTarget {
public:
    RestoreFileOutputTarget(const CString& fileName, const CString& displayName, bool lockForRealtime)
        : FileOutputTarget(fileName, displayName, lockForRealtime) {
        writeThroughSibling();
    }
    // The size the stored record gives the file. A file from a storage
    // written before stores read exactly that size may be longer.
    void expectLength(uint64_t length) { expectAtLeast(length); }
    // The stored file could be run by its owner.
    void setExecutable(bool executable) { grantExecute(executable); }
    // The file takes the stored attributes and last write time before it
    // takes its place.
    void setStoredState(DWORD attributes, const FILETIME& lastWrite) { keepAttributes(attributes, lastWrite); }
    // What a run that restores many files shares: the file's folder is
    // reached (and made where missing) through `folders` below `root` (see
    // makeFoldersWith), the mode comes from the umask the run began with,
    // the closed file takes its name with a batch of `renames` (when not
    // null), and the file it is written into is named as one of the run's
    // `siblings` (null: of the process's).
    void shareRunState(std::shared_ptr<Util::FolderMaker> folders, const CString& root, unsigned umask,
                       DurableRenames* renames, std::shared_ptr<RestoreSiblings> siblings = nullptr) {
        makeFoldersWith(std::move(folders), root);
        useUmask(umask);
        renameWith(renames);
        nameSiblingsWith(std::move(siblings));
    }
    // Throws Exception when the file did not take its name with its batch.
    void checkPlaced() const { checkRenamed(); }
    // The folder the file is restored into (see shareRunState).
    const CString& root() const { return rootFolder(); }
};

// A file of the program's own data (run reports, cached icons): readable by
// its user only.
class PrivateFileOutputTarget : public FileOutputTarget {
public:
    PrivateFileOutputTarget(const CString& fileName, bool lockForRealtime)
        : FileOutputTarget(fileName, CString(), lockForRealtime) {
        keepPrivate();
    }
};

// A file of the program's temporary folder, deleted with the target.
class TempFileOutputTarget : public FileOutputTarget {
public:
    TempFileOutputTarget(const CString& fileName, const CString& displayName);
    // A new unique file in the temporary folder, shown as "Temporary File".
    TempFileOutputTarget();
    ~TempFileOutputTarget() override;

    // The file stays when the target goes (a file it was pointed at that
    // belongs to someone else, such as a cached index).
    void keepFile() { keep_ = true; }

private:
    bool keep_ = false;
};
