/*
 * Restores a stored folder file into a temporary file and walks the messages in it. restore names
 * the temporary file and queues the restore, and restoreNotification takes the closed file's name
 * and finishes. EnumMessages then reads the file header, the message tree and each message's info
 * and text. It hands each text to the visitor with its flags converted by ToStoreMessageFlags
 * through a bit table.
 */
#include "MessagesDBXBackupItem.h"

#include <array>
#include <utility>

#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "dbx/DbxException.h"
#include "dbx/DbxFileHeader.h"
#include "dbx/DbxMessageInfo.h"
#include "dbx/DbxMessageText.h"
#include "dbx/DbxTree.h"
#include "dbx/DbxVisited.h"
#include "operations/RestoreOperation.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/TempFiles.h"
#include "shared/Trace.h"

namespace OutlookX {
namespace {

constexpr uint32_t kUnread = 0x80;
constexpr uint32_t kStoreUnread = 0x002;
constexpr int kFlagsField = 1;
constexpr int kTextField = 4;

// Record bit, store bit.
constexpr std::array<std::pair<uint32_t, uint32_t>, 10> kFlagBits = {{
    {0x00000008, 0x008},
    {0x00000020, 0x800},
    {0x00000400, 0x040},
    {0x00000800, 0x020},
    {0x00008000, 0x080},
    {0x00010000, 0x004},
    {0x00020000, 0x010},
    {0x00040000, 0x400},
    {0x00080000, 0x100},
    {0x00100000, 0x200},
}};

}  // namespace

uint32_t ToStoreMessageFlags(uint32_t recordFlags) {
    // The unread bit is inverted: a record without 0x80 gets 0x002. So 0x00 maps to 0x002, and
    // 0x88 maps to 0x008.
    uint32_t flags = (recordFlags & kUnread) ? 0 : kStoreUnread;
    for (const auto& [recordBit, storeBit] : kFlagBits)
        if (recordFlags & recordBit) flags |= storeBit;
    return flags;
}

MessagesDBXBackupItem::~MessagesDBXBackupItem() {
    if (tempFile.IsEmpty()) return;
    try {
        // A failed removal is only traced, so no exception leaves the destructor.
        Util::File::Remove(tempFile, false);
    } catch (const CEasyException& error) {
        trace(u"[MessagesDBXBackupItem::~MessagesDBXBackupItem] <warning> %s", error.GetText(false));
    }
}

void MessagesDBXBackupItem::restore(RestoreOperation* operation, iterator) {
    restoreRun = operation;
    tempFile = Util::GetTempFileName(u"OE");
    // The file outlives the target: its messages are read after the restore.
    queueRestore(operation, std::make_unique<FileOutputTarget>(tempFile, kDisplayName, true));
}

void MessagesDBXBackupItem::restoreNotification(RestoreOperation*, BackupOutputTarget* target) {
    // The name closeFile returns replaces the one chosen in restore.
    tempFile = closeFile(target);
    finishRestore();
}

void MessagesDBXBackupItem::EnumMessages(IMessageVisitor& visitor) {
    if (!restored) return;
    try {
        FileInputSource source(tempFile, kDisplayName);
        const dbx_files::DbxFileHeader header = dbx_files::ReadFileHeader(source);
        // A file with no messages or no tree root hands nothing to the visitor.
        if (header.messageCount == 0 || header.messageRoot == 0) return;
        const dbx_files::DbxTree tree(source, header.messageRoot, header.messageCount);
        // Sized by the file and shared by the info and text readers for the whole walk.
        dbx_files::DbxVisited visited(source.getSize());
        for (uint32_t i = 0; i < tree.count(); ++i) {
            if (restoreRun) restoreRun->checkAborted();
            const dbx_files::DbxMessageInfo info(source, tree.getValue(i), &visited);
            // Field 4 is present when bit 4 (0x10) of the mask is set; a message without it is
            // skipped.
            if (!(info.presenceMask() & (1u << kTextField))) continue;
            const dbx_files::DbxMessageText text(source, info.getValue(kTextField), &visited);
            // A false from the visitor ends the walk early.
            if (!visitor.visit(text.text(), ToStoreMessageFlags(info.getValue(kFlagsField)))) return;
        }
    } catch (const dbx_files::DbxException& error) {
        trace(u"[MessagesDBXBackupItem::EnumMessages] <error> Failed parse %s file for %s identity (%s)",
              folderFileName, identity, error.what());
        throw CEasyException(u"ErrFailedParseDBXFile", folderFileName, identity, true);
    }
}

}  // namespace OutlookX
