/*
 * Commits an index through "<target>.new". replaceIndexFile compacts the source into it and
 * renames it over the target, then flushes the folder. It reports each step to the test hook,
 * which lives in a lock-guarded function reached through a function-local static.
 */
#include "IndexCommit.h"

#include <mutex>
#include <stdexcept>

#include "DamagedIndexError.h"
#include "FileStorageIndex.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileReplace.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/Security.h"

namespace Index {
namespace {

struct Hook {
    std::mutex lock;
    std::function<void(CommitStep)> call;
};

Hook& hook() {
    static Hook instance;
    return instance;
}

CString failureText(const CString& path, const CString& detail) {
    return FormatString(platform::translateText(u"ErrFileSystem"), path, detail);
}

}  // namespace

void setCommitStepHook(std::function<void(CommitStep)> call) {
    std::lock_guard guard(hook().lock);
    hook().call = std::move(call);
}

// The hook is copied under the lock and called without it. It may reset itself without deadlock,
// and what it throws reaches the commit.
void passCommitStep(CommitStep step) {
    std::function<void(CommitStep)> call;
    {
        std::lock_guard guard(hook().lock);
        call = hook().call;
    }
    if (call) call(step);
}

void replaceIndexFile(FileStorageIndex& source, const CString& target, const std::function<void()>& checkFolder) {
    // A fixed name: a commit killed half-way leaves one file that the next
    // commit overwrites, and readers never take it for an index.
    const CString temp = target + u".new";
    const CString systemTemp = Util::ToSystemPath(temp);
    if (checkFolder) checkFolder();
    try {
        // Each catch deletes the temporary file, so a failed write leaves no partial index.
        // DamagedIndexError is caught first, so it passes through unchanged. Any other
        // runtime_error becomes CriticalMediaError naming the target.
        source.compactTo(temp);
        // Every local user of the machine updates the shared index.
        grantEveryoneFullAccess(temp);
        passCommitStep(CommitStep::IndexWritten);
    } catch (const DamagedIndexError&) {
        DeleteFileW(systemTemp);
        throw;
    } catch (const std::runtime_error& error) {
        DeleteFileW(systemTemp);
        throw CriticalMediaError(failureText(target, CString::fromUtf8(error.what())));
    } catch (...) {
        DeleteFileW(systemTemp);
        throw;
    }
    if (checkFolder) checkFolder();
    // MOVEFILE_REPLACE_EXISTING lets the rename take the place of the existing index. On failure
    // the error code is saved before DeleteFileW can change it.
    if (!MoveFileExW(systemTemp, Util::ToSystemPath(target), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        DeleteFileW(systemTemp);
        throw CriticalMediaError(failureText(target, getApiErrorText(error)));
    }
    // The rename is done by now, so only this flush decides whether the new name is known to be on
    // the disk.
    if (!platform::syncFolderOf(Util::ToSystemPath(target)))
        throw CriticalGeneralError(failureText(target, getApiErrorText(GetLastError())));
    passCommitStep(CommitStep::IndexReplaced);
}

}  // namespace Index
