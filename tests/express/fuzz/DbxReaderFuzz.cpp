#include "DbxReaderFuzz.h"

#include "backup/MemoryInputSource.h"
#include "express/dbx/DbxException.h"
#include "express/dbx/DbxFileHeader.h"
#include "express/dbx/DbxFolderInfo.h"
#include "express/dbx/DbxMessageInfo.h"
#include "express/dbx/DbxMessageText.h"
#include "express/dbx/DbxTree.h"
#include "express/dbx/DbxVisited.h"

using namespace dbx_files;

namespace {

// Every field, as a number and as a text, so that each value's bounds are
// tried.
void readFields(const DbxIndexedInfo& info) {
    for (int index = 0; index < DbxIndexedInfo::kFieldCount; ++index) {
        info.getValue(index);
        info.getText(index);
    }
}

// One damaged record or text does not stop the others from being read.
template <typename Read>
void tryRead(Read read) {
    try {
        read();
    } catch (const DbxException&) {
    }
}

// Each tree is read as its file's owner reads it: every record and block
// once at most.
void readFolders(BackupInputSource& source, const DbxFileHeader& header) {
    const DbxTree folders(source, header.folderRoot, header.folderCount);
    DbxVisited visited(source.getSize());
    for (uint32_t i = 0; i < folders.count(); ++i) {
        tryRead([&] { readFields(DbxFolderInfo(source, folders.getValue(i), &visited)); });
    }
}

void readMessages(BackupInputSource& source, const DbxFileHeader& header) {
    const DbxTree messages(source, header.messageRoot, header.messageCount);
    DbxVisited visited(source.getSize());
    for (uint32_t i = 0; i < messages.count(); ++i) {
        tryRead([&] {
            const DbxMessageInfo info(source, messages.getValue(i), &visited);
            readFields(info);
            DbxMessageText(source, info.getValue(4), &visited);
        });
    }
}

}  // namespace

void fuzzDbxReader(const uint8_t* data, size_t size) {
    MemoryInputSource source(data, size);
    DbxFileHeader header;
    try {
        header = ReadFileHeader(source);
    } catch (const DbxException&) {
        return;
    }
    tryRead([&] { readFolders(source, header); });
    tryRead([&] { readMessages(source, header); });
}
