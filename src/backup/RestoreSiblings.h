#pragma once
// The files a restore writes beside the files it restores, before they take
// their names. Each run has an id of its own that every one of its names
// carries ("bvr-<id>-<n>.TMP"), and a journal in the program's private state
// folder, locked while the run lives, that lists the folders it made such
// files in. A user's file is never taken for one of them, and a running
// restore's never for a leftover: only the files of a run whose journal no
// one holds any more (a run that was killed) are swept, and only in the
// folders its journal lists.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "platform/text/CString.h"

class RestoreSiblings {
public:
    // A new run. Without a journal (the state folder cannot be written) its
    // files are named all the same; a kill then leaves them where they are.
    static std::shared_ptr<RestoreSiblings> start();
    // The run of the targets that restore outside a restore run: one per
    // process.
    static std::shared_ptr<RestoreSiblings> ofProcess();
    // Removes the journal when every file of the run is gone; else leaves it,
    // unlocked, for the next sweep.
    ~RestoreSiblings();
    RestoreSiblings(const RestoreSiblings&) = delete;
    RestoreSiblings& operator=(const RestoreSiblings&) = delete;

    // A name no other file of this run or of another run has.
    CString nextName();
    // Before the first file of the run is made in the folder (a native
    // path), its journal learns the folder.
    void noteFolder(const CString& folder);
    // Every file made is counted until it took its name or was removed.
    void made() { ++outstanding_; }
    void gone() { --outstanding_; }
    const CString& id() const { return id_; }

    // Removes the files of the runs no process holds the journal of, and
    // then their journals. Before a restore reads.
    static void sweepLeftovers();
    // A name of the run `id`'s files.
    static bool isNameOf(const CString& id, const CString& name);

private:
    RestoreSiblings();
    void openJournal();

    CString id_;
    std::atomic<uint32_t> next_{0};
    std::atomic<int64_t> outstanding_{0};
    std::mutex lock_;
    std::set<CString> folders_;
    int journal_ = -1;
    CString journalName_;
};
