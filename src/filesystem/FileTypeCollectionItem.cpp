/*
 * Holds one process-wide maker for file-type collection items behind a mutex; setting replaces it,
 * and each create call copies it under the lock and calls it unlocked, throwing when none is
 * installed.
 */
#include "FileTypeCollectionItem.h"

#include <mutex>
#include <stdexcept>

namespace {

struct Maker {
    std::mutex lock;
    FileTypeCollectionMaker maker;
};

Maker& installed() {
    static Maker instance;
    return instance;
}

}  // namespace

void setFileTypeCollectionMaker(FileTypeCollectionMaker maker) {
    std::lock_guard guard(installed().lock);
    installed().maker = std::move(maker);
}

FileTypeCollectionItem* createFileTypeCollectionItem(BackupStorageInfo* owner) {
    FileTypeCollectionMaker maker;
    {
        std::lock_guard guard(installed().lock);
        // Copied, so the maker runs without holding the lock.
        maker = installed().maker;
    }
    if (!maker) throw std::runtime_error("[ FileForestManager ] no file-type collection installed");
    return maker(owner);
}
