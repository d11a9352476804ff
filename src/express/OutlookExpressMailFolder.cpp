/*
 * One stored mail-store file of an identity, either a message folder or its folder tree, kept with
 * its file name, "identity/folder" name, size, write time and chunk chain. update compares the
 * file on disk with the record and sets changed. backup stores a new copy of a selected, changed
 * file. restore writes the stored copy back unless the disk copy has the same write time, or is
 * newer and the user declines the overwrite. The disk path joins the file name to the store root
 * of the identity whose user name precedes "/".
 */
#include "OutlookExpressMailFolder.h"

#include <stdexcept>

#include "FoldersDBXBackupItem.h"
#include "MessagesDBXBackupItem.h"
#include "OutlookExpressIdentityList.h"
#include "backup/FileOutputTarget.h"
#include "lockfiles/VSSFileSource.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/time/FileTime.h"
#include "shared/File.h"
#include "shared/MailClientMessageId.h"
#include "shared/Paths.h"

namespace Outlook {

namespace {

// Rejects names that would point outside the store root when appended to it, such as ".." or
// "a/b".
bool isPlainFileName(const CString& name) {
    return !name.IsEmpty() && name.Find(u'/') < 0 && name.Find(u'\\') < 0 && name != u"." && name != u"..";
}

}  // namespace

void OutlookExpressMailFolder::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OutlookExpressMailFolder::serialize ] serializer pointer is NULL");
    serializer->ioString(fileName);
    serializer->ioString(subitemName);
    serializer->ioInt64(size);
    serializer->ioInt64(lastWriteTime);
    serializeChunkChain(*serializer, chunk);
}

void OutlookExpressMailFolder::setInfo(const CString& file, const CString& folderPath, const FILETIME& time,
                                       int64_t newSize) {
    fileName = file;
    subitemName = folderPath;
    path = folderPath;
    lastWriteTime = time;
    size = newSize;
}

void OutlookExpressMailFolder::forEachChunk(ChunkOperation* operation, iterator) {
    // processed keeps the chain from being handed over twice in one run.
    if (processed || !chunk) return;
    processed = true;
    operation->processChunk(chunk.get(), this);
}

CString OutlookExpressMailFolder::identityPart() const {
    // "Main/Inbox" gives "Main"; a name without "/" gives an empty identity.
    const int slash = subitemName.Find(u'/');
    return slash < 0 ? CString() : subitemName.Left(slash);
}

CString OutlookExpressMailFolder::MakeFullPath() {
    if (!isPlainFileName(fileName))
        throw std::runtime_error(
            "[ OutlookExpressMailFolder::MakeFullPath ] Stored file name is no plain file name : " + fileName.toUtf8());
    const int slash = subitemName.Find(u'/');
    const CString userName = slash < 0 ? subitemName : subitemName.Left(slash);
    if (userName.IsEmpty()) return CString();
    CString root;
    // Identities are read without scanning their files; if several share the user name, the last
    // one listed wins.
    const OutlookX::OutlookExpressIdentityList list(true);
    for (const auto& identity : list.identities())
        if (identity->GetUserName() == userName) root = identity->GetStoreRoot();
    if (root.IsEmpty()) return CString();
    return Util::NormalizePath(root + fileName, false);
}

bool OutlookExpressMailFolder::update(iterator) {
    if (!isSelected()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    Util::File::GetAttributesEx(MakeFullPath(), &data);
    // The high half is widened before shifting: high 1 and low 16 give 4294967312.
    const int64_t newSize = static_cast<int64_t>(ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
    const bool sameTime = platform::fileTimeToTicks(data.ftLastWriteTime) == platform::fileTimeToTicks(lastWriteTime);
    // Applies only to a file with a chain: a different write time always counts, a size difference
    // counts only when the recorded size is not kUnknownSize, and a changed flag already set stays
    // set.
    if (!changed && chunk) changed = !sameTime || (newSize != size && size != kUnknownSize);
    // The recorded size and time are kept before being overwritten, so a skipped backup can put
    // them back.
    recorded_ = Scan{size, lastWriteTime};
    size = newSize;
    lastWriteTime = data.ftLastWriteTime;
    return changed;
}

void OutlookExpressMailFolder::backup(BackupOperation* operation, iterator) {
    if (processed || !isSelected()) return;
    processed = true;
    if (!changed) return;
    const CString fullPath = MakeFullPath();
    if (fullPath.IsEmpty())
        throw std::runtime_error("[ OutlookExpressMailFolder::backup ] Can't make full path for item : " +
                                 subitemName.toUtf8());
    // A null result means the run did not take the file, so the old chain stays.
    FileChunk* added = operation->addChunk(std::make_shared<LockFiles::VSSFileSource>(fullPath, CString()));
    if (added) {
        replaceChunk(operation, added);
    } else if (recorded_) {
        // Skipped: the record goes on naming the copy it had, with the size
        // and time of that copy, so the next run tries again.
        size = recorded_->size;
        lastWriteTime = recorded_->time;
    }
}

void OutlookExpressMailFolder::restore(RestoreOperation* operation, iterator) {
    if (!isSelected()) return;
    const CString fullPath = MakeFullPath();
    if (fullPath.IsEmpty()) return;
    if (Util::File::Exists(fullPath)) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        Util::File::GetAttributesEx(fullPath, &data);
        const uint64_t onDisk = platform::fileTimeToTicks(data.ftLastWriteTime);
        const uint64_t stored = platform::fileTimeToTicks(lastWriteTime);
        // Equal times mean the disk copy is the stored one; a newer disk copy needs confirmation,
        // and an older one is replaced without asking.
        if (onDisk == stored) return;
        if (onDisk > stored &&
            !operation->confirmOverwrite(MapMessageIdForMailClient(u"MsgOutlookExpressOverwriteConfirmation"), false))
            return;
    }
    // The file on disk is replaced only once the stored copy is whole.
    operation->queueFinishStep(new RestoreFileOutputTarget(fullPath, CString(), true), chunk.get(), this);
}

std::shared_ptr<OutlookX::FoldersDBXBackupItem> OutlookExpressMailFolder::MakeFoldersDbxItem() {
    return std::make_shared<OutlookX::FoldersDBXBackupItem>(storage, identityPart(), chunk.get());
}

std::shared_ptr<OutlookX::MessagesDBXBackupItem> OutlookExpressMailFolder::MakeMessagesDbxItem() {
    const int slash = subitemName.Find(u'/');
    // "Main/Inbox" gives the folder "Inbox"; a name without "/" is used whole.
    const CString folderPart = slash < 0 ? subitemName : subitemName.Mid(slash + 1);
    return std::make_shared<OutlookX::MessagesDBXBackupItem>(storage, identityPart(), folderPart, fileName,
                                                             chunk.get());
}

}  // namespace Outlook
