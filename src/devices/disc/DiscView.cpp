/*
 * Mirrors the last session of a shared burner's disc into a private temporary folder so its files
 * can be read as local paths. open grabs the drive under the unit's lock, walks the disc tree into
 * a path-ordered map, makes every folder and extracts files outside chunk folders at once;
 * localPath extracts the rest on demand. A view remembers the unit's generation at open and
 * extracts nothing once that grab is gone, and close removes the folder, also on any failed open.
 */
#include "DiscView.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "DiscUnit.h"
#include "platform/files/Folders.h"

namespace {

namespace fs = std::filesystem;
namespace folders = platform::folders;

// "/a/b" gives "/a"; "/a" and "/" both give "/" because their last slash is at 0.
std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Extracted files keep the disc's times, which the index loaders compare.
void setTime(const fs::path& path, int64_t mtime) {
    // Access and modification times both take the disc time in whole seconds; a failure is
    // ignored.
    timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

DiscView::~DiscView() {
    close();
}

bool DiscView::open(const std::string& address, ChunkFolders chunkFolders) {
    close();
    unit_ = DiscUnit::forAddress(address);
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) {
        error_ = unit_->grabError();
        return false;
    }
    const CString parent = folders::appCache() + u"/ISOTemp";
    if (!folders::ensurePrivateFolder(folders::appCache()) || !folders::ensurePrivateFolder(parent)) {
        error_ = "The folder " + parent.toUtf8() + " cannot be made private";
        return false;
    }
    std::string folder = parent.toUtf8() + "/viewXXXXXX";
    if (!mkdtemp(folder.data())) {
        error_ = "No folder can be made below " + parent.toUtf8();
        return false;
    }
    root_ = folder;
    drive_ = drive;
    // Read under the same lock as the grab, so it names the grab the view reads through.
    generation_ = unit_->generation();
    view_ = dk_view_open(drive);
    if (!view_) {
        error_ = takeKitMessage(drive, "The disc's last session cannot be read");
        close();
        return false;
    }
    // std::map keys entries by full disc path, so "/a" sorts before "/a/b" and each parent
    // precedes its children, as the folder loop below needs.
    auto visit = [](void* context, const char* path, int folder, int64_t size, int64_t mtime) -> int {
        auto* items = static_cast<std::map<std::string, Item>*>(context);
        Item item;
        item.entry = {fs::path(path).filename().string(), folder != 0, size, mtime};
        items->emplace(path, item);
        return 1;
    };
    if (!dk_view_walk(view_, visit, &items_)) {
        error_ = takeKitMessage(drive, "The disc's folders cannot be read");
        close();
        return false;
    }
    for (auto& [path, item] : items_) {
        // substr(1) drops the leading slash so the path lands under root_; the root "/" maps to
        // root_ itself, already there, for which create_directory reports no error.
        fs::path local = root_ / path.substr(1);
        if (item.entry.folder) {
            std::error_code failed;
            fs::create_directory(local, failed);
            if (failed || chmod(local.c_str(), 0700) != 0) {
                error_ = "The folder " + local.string() + " cannot be made";
                close();
                return false;
            }
        } else if (!chunkFolders(folderOf(path)) && !extract(path, item)) {
            error_ = takeKitMessage(drive, "The file " + path + " cannot be read from the disc");
            close();
            return false;
        }
    }
    // Folder times last: extracting into a folder changes its time.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->second.entry.folder) setTime(root_ / it->first.substr(1), it->second.entry.mtime);
    return true;
}

bool DiscView::extract(const std::string& discPath, Item& item) {
    fs::path local = root_ / discPath.substr(1);
    if (!dk_view_extract(view_, discPath.c_str(), local.c_str())) return false;
    setTime(local, item.entry.mtime);
    item.extracted = true;
    return true;
}

void DiscView::close() {
    if (view_) {
        // A view of a drive let go since reads nothing more: closing it only
        // frees what libisofs read.
        std::lock_guard guard(unit_->lock);
        dk_view_close(view_);
        view_ = nullptr;
        drive_ = nullptr;
    }
    // Runs even without a view, so an open that fails before dk_view_open still removes its
    // folder.
    items_.clear();
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        root_.clear();
    }
}

std::optional<fs::path> DiscView::localPath(const std::string& discPath) {
    auto found = items_.find(discPath);
    if (!view_ || found == items_.end()) return std::nullopt;
    Item& item = found->second;
    if (!item.entry.folder && !item.extracted) {
        std::lock_guard guard(unit_->lock);
        // The grab the view read through is gone (the disc was ejected or
        // changed): another disc must not answer for this one.
        if (unit_->generation() != generation_) {
            error_ = "The disc was taken out of the drive";
            return std::nullopt;
        }
        if (!extract(discPath, item)) {
            error_ = takeKitMessage(drive_, "The file " + discPath + " cannot be read from the disc");
            return std::nullopt;
        }
    }
    return root_ / discPath.substr(1);
}

std::vector<DiscView::Entry> DiscView::list(const std::string& discFolder) const {
    std::vector<Entry> entries;
    for (const auto& [path, item] : items_)
        if (path != "/" && folderOf(path) == discFolder) entries.push_back(item.entry);
    return entries;
}
