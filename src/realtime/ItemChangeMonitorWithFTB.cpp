/*
 * Adds whole-drive file-type watching on top of the item monitor. Turning it on takes the current
 * scan drive roots, and then builds one watch per root on the monitor's worker, within a watch
 * budget. The item watches inside those roots then give way to the drive watches. Changes under a
 * drive root go to onDriveChange, which reports watched files, folder items and files whose
 * extension is listed. A generation count and fileTypesOn_ make a set-up that a stop or a new
 * start overtook undo its own watches. Turning it off removes the drive watches and re-adds the
 * item folders from watchedFolders_ and fileFolders_.
 */
#include "ItemChangeMonitorWithFTB.h"

#include <limits>
#include <utility>
#include <vector>

#include "filesystem/FileTypeCatalogue.h"
#include "platform/devices/Drives.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "shared/ApiErrorText.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace RealtimeBackup {
namespace {

// Means no limit: it is given to setWatchBudget to lift the budget, and driveWatchBudget returns
// it when the system reports no limit.
constexpr size_t kNoBudget = std::numeric_limits<size_t>::max();

// Chooses the budget message over the generic file-system message in setUpDriveWatches.
bool isLimitError(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace

// True when the two paths are equal or relativePath finds a non-empty path from folder to path.
bool ItemChangeMonitorWithFTB::sameOrInside(const CString& folder, const CString& path) {
    return folder == path || !relativePath(folder, path).IsEmpty();
}

ItemChangeMonitorWithFTB::ItemChangeMonitorWithFTB() = default;

ItemChangeMonitorWithFTB::~ItemChangeMonitorWithFTB() {
    stop();
}

// Four cases: switching on sets the types and starts the drive watches; switching off stops them
// and keeps the old extension list. A new list while already on only replaces the extensions and
// leaves the drive watches alone. Off with off does nothing.
void ItemChangeMonitorWithFTB::setFileTypeMonitoring(bool on, const CString& fileTypes) {
    trace(u"[ItemChangeMonitorWithFTB::setFileTypeMonitoring] %d %s", on, fileTypes);
    std::lock_guard guard(monitorLock());
    if (on != fileTypesOn_) {
        if (on) {
            setTypes(fileTypes);
            startDriveWatches();
        } else {
            stopDriveWatches();
        }
    } else if (on && fileTypes != fileTypesText_) {
        setTypes(fileTypes);
    }
}

bool ItemChangeMonitorWithFTB::fileTypeMonitoringActive() {
    std::lock_guard guard(monitorLock());
    return fileTypesActive_;
}

bool ItemChangeMonitorWithFTB::fileTypeMonitoringAvailable() {
    std::lock_guard guard(monitorLock());
    // problem_ is cleared at every start and set only by a failed set-up.
    return problem_.IsEmpty();
}

CString ItemChangeMonitorWithFTB::fileTypeMonitoringProblem() {
    std::lock_guard guard(monitorLock());
    return problem_;
}

// Read by driveWatchBudget inside the next set-up, so a change affects only later starts.
void ItemChangeMonitorWithFTB::setWatchBudgetShare(double share) {
    std::lock_guard guard(monitorLock());
    budgetShare_ = share;
}

void ItemChangeMonitorWithFTB::setDriveWatchForm(platform::DriveWatchForm form) {
    std::lock_guard guard(monitorLock());
    driveWatchForm_ = form;
}

// Inside an active drive watch this answers true without calling the base monitor.
bool ItemChangeMonitorWithFTB::addDir(CString directory, bool watchSubtree) {
    std::lock_guard guard(monitorLock());
    if (coveredByDrive(directory)) return true;
    return ItemChangeMonitor::addDir(std::move(directory), watchSubtree);
}

bool ItemChangeMonitorWithFTB::removeDir(CString directory) {
    std::lock_guard guard(monitorLock());
    if (coveredByDrive(directory)) return true;
    return ItemChangeMonitor::removeDir(std::move(directory));
}

// Only changes whose directory is a drive root go to the drive handling, and only while the drive
// watches are adopted.
void ItemChangeMonitorWithFTB::onChange(const CString& directory, const CString& name) {
    if (fileTypesActive_ && fileTypeFolders_.count(directory))
        onDriveChange(directory, name);
    else
        ItemChangeMonitor::onChange(directory, name);
}

// fileTypesText_ is kept so that an unchanged list can be recognised. The case-insensitive set
// lets "JPG" and "jpg" match the same entry.
void ItemChangeMonitorWithFTB::setTypes(const CString& fileTypes) {
    fileTypesText_ = fileTypes;
    const std::set<CString> parsed = ParseFileTypeList(fileTypes);
    extensions_ = std::set<CString, NoCaseLess>(parsed.begin(), parsed.end());
}

// Runs under the monitor lock. The monitoring stays inactive until the worker adopts the watches.
void ItemChangeMonitorWithFTB::startDriveWatches() {
    fileTypesOn_ = true;
    fileTypesActive_ = false;
    problem_.Empty();
    // The drives of now: a root remembered from an earlier start may be gone.
    const std::vector<CString> roots = GetScanDriveRoots();
    fileTypeFolders_ = PathSet(roots.begin(), roots.end());
    // For example, a start gives 1, and a stop followed by a new start gives 2; a set-up still
    // carrying 1 then discards its work.
    const unsigned generation = ++generation_;
    // A home folder may hold 100,000 folders: the walk is the worker's.
    if (!runOnWorker([this, generation] { setUpDriveWatches(generation); }))
        trace(u"[ ItemChangeMonitorWithFTB::startDriveWatches ] <warning> the monitor is not running");
}

// Runs in three steps: it copies its inputs under the lock, builds the watches without it, and
// adopts them under the lock again.
void ItemChangeMonitorWithFTB::setUpDriveWatches(unsigned generation) {
    std::vector<CString> roots;
    size_t budget = kNoBudget;
    platform::DriveWatchForm form = platform::DriveWatchForm::Automatic;
    {
        std::lock_guard guard(monitorLock());
        if (generation != generation_ || !fileTypesOn_) return;
        roots.assign(fileTypeFolders_.begin(), fileTypeFolders_.end());
        budget = driveWatchBudget();
        form = driveWatchForm_;
    }
    // Watched without the monitor lock, so the owner's calls go on meanwhile;
    // nothing is reported for the new watches until they are adopted.
    const std::vector<CString> otherVolumes = platform::drives::volumeMountPoints();
    watcher().setWatchBudget(budget);
    std::vector<std::pair<CString, int>> made;
    CString failedRoot;
    DWORD error = ERROR_SUCCESS;
    // Stops at the first root that fails, reading GetLastError right after addDrive so that no
    // later call overwrites it.
    for (const CString& root : roots) {
        const int watch = watcher().addDrive(root, otherVolumes, form);
        if (watch == 0) {
            failedRoot = root;
            error = GetLastError();
            break;
        }
        made.emplace_back(root, watch);
    }

    std::lock_guard guard(monitorLock());
    const bool current = generation == generation_ && fileTypesOn_;
    // Whether overtaken or failed, every watch made so far is removed. An overtaken set-up leaves
    // silently. A failure lifts the budget and records the problem, and fileTypesActive_ stays
    // false, so the item watches stay as they were.
    if (!current || !failedRoot.IsEmpty()) {
        for (const auto& [root, watch] : made) watcher().remove(watch);
        if (!current) return;
        watcher().setWatchBudget(kNoBudget);
        problem_ = isLimitError(error)
                       ? FormatString(CLangDictionary::Translate(u"ErrFileTypeWatchBudget"), static_cast<int>(budget))
                       : FormatString(CLangDictionary::Translate(u"ErrFileSystem"), failedRoot, getApiErrorText(error));
        trace(u"[ ItemChangeMonitorWithFTB::setUpDriveWatches ] <warning> %s", problem_);
        return;
    }
    // For each root, the item folders inside it are removed through the base class, so the check
    // in addDir and removeDir does not swallow them.
    for (const auto& [root, watch] : made) {
        // The item watches inside the drive give way to the drive's watch.
        for (const PathSet* folders : {&watchedFolders_, &fileFolders_})
            for (const CString& folder : *folders)
                if (sameOrInside(root, folder)) ItemChangeMonitor::removeDir(folder);
        adoptWatch(root, watch);
    }
    // From here, addDir and removeDir ignore paths inside the drives, and onChange sends drive
    // changes to onDriveChange.
    fileTypesActive_ = true;
}

// fileTypesActive_ is cleared first, so that the removeDir and addDir calls below reach the base
// monitor. Clearing fileTypesOn_ makes any pending set-up discard its watches.
void ItemChangeMonitorWithFTB::stopDriveWatches() {
    fileTypesOn_ = false;
    fileTypesActive_ = false;
    for (const CString& root : fileTypeFolders_) removeDir(root);
    watcher().setWatchBudget(kNoBudget);
    for (const CString& folder : watchedFolders_) addDir(folder, true);
    for (const CString& folder : fileFolders_) addDir(folder, false);
}

bool ItemChangeMonitorWithFTB::coveredByDrive(const CString& path) const {
    if (!fileTypesOn_ || !fileTypesActive_) return false;
    for (const CString& root : fileTypeFolders_)
        if (sameOrInside(root, path)) return true;
    return false;
}

// For example, a limit of 8192 with a share of 0.5 gives 4096; the cast truncates toward zero.
size_t ItemChangeMonitorWithFTB::driveWatchBudget() const {
    const size_t limit = platform::maxUserWatches();
    if (limit == 0) return kNoBudget;
    return static_cast<size_t>(static_cast<double>(limit) * budgetShare_);
}

// A change with no name reports every item inside the drive. Otherwise a watched file is reported,
// and a folder item is handled as its own watch would handle it. A file outside any item is
// reported only when its type is listed.
void ItemChangeMonitorWithFTB::onDriveChange(const CString& drive, const CString& name) {
    if (name.IsEmpty()) {
        reportItemsWithin(drive);
        return;
    }
    const CString full = fullPathOf(drive, name);
    if (full.IsEmpty() || isIgnored(full)) return;
    if (watchedFiles_.count(full)) {
        reportItem(full);
        return;
    }
    // Handled as the folder item's own watch would have seen it.
    if (const CString folder = enclosingFolderItem(full); !folder.IsEmpty()) {
        if (folder == full)
            reportItem(full);
        else
            ItemChangeMonitor::onChange(folder, relativePath(folder, full));
        return;
    }
    if (isTypeFile(full)) reportItem(full);
}

// Reports watched files only when their folder is not a watched folder, which has already been
// reported.
void ItemChangeMonitorWithFTB::reportItemsWithin(const CString& drive) {
    for (const CString& folder : watchedFolders_)
        if (sameOrInside(drive, folder)) reportItem(folder);
    for (const auto& [file, folder] : watchedFiles_)
        if (sameOrInside(drive, file) && !watchedFolders_.count(folder)) reportItem(file);
}

// A path whose attributes cannot be read, such as a file already deleted, still counts as a file;
// only directories are excluded.
bool ItemChangeMonitorWithFTB::isTypeFile(const CString& path) const {
    const CString extension = PhysicalPath(path).getExtension();
    if (extension.IsEmpty() || !extensions_.count(extension)) return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace RealtimeBackup
