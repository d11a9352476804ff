#pragma once
// The folder listings of one scan, read ahead on the shared worker pool. The
// scan walks the tree on the operation's thread, and a listing asks every
// entry for its attributes (a statx and an lgetxattr each): the subfolders of
// the folder being scanned are listed meanwhile, in the order the walk will
// reach them, a few at a time so that memory stays small.
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/FindFile.h"
#include "platform/text/CString.h"

class FolderListings {
public:
    struct Listing {
        std::vector<WIN32_FIND_DATAW> entries;
        // Set when the folder could not be listed.
        DWORD error = ERROR_SUCCESS;
    };

    // The subfolders of the folder being scanned, in the order it scans them;
    // the walk reaches them before any folder asked for earlier.
    void prefetch(const std::vector<CString>& folders);
    // The folder's listing, read ahead or read now.
    Listing take(const CString& folder);
    // The scan of their parent is over: listings of these folders that were
    // not taken never will be.
    void forget(const std::vector<CString>& folders);

    static Listing listNow(const CString& folder);
    // Whether the folder's listing is being read ahead.
    bool readsAhead(const CString& folder) const;
    size_t readAheadCount() const { return started_.size(); }

private:
    // A folder wished for by one call of prefetch; a later batch is walked first.
    struct Wish {
        CString folder;
        uint64_t batch = 0;
    };
    struct Reading {
        std::future<Listing> listing;
        uint64_t batch = 0;
    };

    void startMore();
    // Starts up to `count` of the first wishes while they are of the batch.
    void startFront(uint64_t batch, size_t count);
    // Starts the first wish; false when it was started already.
    bool startFirstWish();
    void dropWanted(const CString& folder);

    std::deque<Wish> wanted_;
    std::map<CString, Reading> started_;
    uint64_t batch_ = 0;
};
