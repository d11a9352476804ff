#pragma once
// Replacing a storage's index file in one step. The new index is written
// whole beside the old one and flushed, renamed over it, and the folder is
// flushed: whenever a crash stops the commit, the name holds the old index
// or the new one, complete. Superseded chunk files may be deleted only after
// the commit has returned.
#include <functional>

#include "platform/text/CString.h"

namespace Index {

class FileStorageIndex;

// The points a commit passes, in this order.
enum class CommitStep {
    ChunksDurable,   // every chunk file the new index names is on the disk
    IndexWritten,    // the new index is complete and flushed beside the old one
    IndexReplaced,   // the new index has the index's name, and the folder is flushed
};

// Called at every step; a hook that throws fails the commit at that point
// as a failed write there would. Tests only; an empty hook removes it.
void setCommitStepHook(std::function<void(CommitStep)> hook);
void passCommitStep(CommitStep step);

// Writes the live records of `source` compacted into `target` (usually the
// storage's own index file) as described above. Before the rename a failure
// leaves `target` as it was and throws CriticalMediaError; a failure to
// flush the folder after the rename throws CriticalGeneralError, since the
// new index is then in place but not known to be on the disk. A damaged
// source throws DamagedIndexError. `checkFolder`, when given, is called
// before the new index is written and again before it takes the index's
// name; what it throws leaves `target` as it was and the new index where it
// was written, since the name may lead elsewhere by then.
void replaceIndexFile(FileStorageIndex& source, const CString& target,
                      const std::function<void()>& checkFolder = {});

}  // namespace Index
