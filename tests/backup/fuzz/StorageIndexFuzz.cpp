/*
 * Feeds one arbitrary input to the storage readers and swallows every exception they raise. The
 * bytes are first read directly as a chunk chain and as a run of serializer fields. They are then
 * written as an index file in a per-process temporary folder. A restore walk runs over the file as
 * written, and afterwards the index is read, queried and edited with the test item doubles
 * registered. The file is deleted at the end of each input.
 */
#include "StorageIndexFuzz.h"

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../TestItems.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/FileStorageIndex.h"
#include "backup/ISerializer.h"
#include "filesystem/FileSystemItems.h"
#include "operations/RestoreOperation.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"

namespace {

using Index::FileStorageIndex;
using iterator = FileStorageIndex::iterator;

const std::string& workFolder() {
    // The folder is made once per process; the static copy of its path lets the capture-less
    // atexit handler remove it.
    static const std::string folder = [] {
        char name[] = "/tmp/brimvel-fuzz-XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) abort();
        const std::string path = made;
        static const std::string removeAtExit = path;
        atexit([] { rmdir(removeAtExit.c_str()); });
        return path;
    }();
    return folder;
}

void readRecords(const std::string& bytes) {
    // Each reader has its own try, so a throw from the chunk read does not skip the serializer
    // reads.
    try {
        FileChunk chunk;
        chunk.setMetaData(bytes, CString());
    } catch (const std::exception&) {
    }
    try {
        ISerializer in(bytes);
        std::vector<CString> texts;
        std::vector<int64_t> longs;
        std::vector<BYTE> blob;
        GUID guid;
        std::string ansi;
        // The reads run in order on one stream, so each one starts where the one before stopped.
        in.ioStringVector(texts);
        in.ioInt64Vector(longs);
        in.ioByteVector(blob);
        in.ioGuid(guid);
        in.ioStringA(ansi);
        in.read8Pair();
    } catch (const std::exception&) {
    }
}

void walk(FileStorageIndex& index, const iterator& record, int depth) {
    // The depth limit bounds the recursion over nested records.
    if (depth > 6) return;
    std::map<CString, iterator> content;
    index.getContent(record, content);
    for (const auto& [name, child] : content) {
        try {
            // Each item is made and freed at once; only its construction from the record is
            // exercised.
            std::unique_ptr<StorableItem> item(child.createItem(nullptr));
        } catch (const std::exception&) {
        }
        index.getParent(child);
        walk(index, child, depth + 1);
    }
}

void useIndex(const std::string& path) {
    FileStorageIndex index(CString::fromUtf8(path), 1);
    try {
        const iterator root = index.root();
        walk(index, root, 0);
        for (const char16_t* query : {u"a", u"*|*|x", u"/home/u/f.txt", u"x|y|z"}) index.find(query);
        FileChunk chunk;
        chunk.location.fileName = u"f.c";
        const iterator first = index.begin(root);
        // The chunk is inserted at the first child, or at the root when the root has no children.
        const iterator added = index.insert(first.isEnd() ? root : first, &chunk);
        if (!first.isEnd()) {
            // A 40-character hash gives the update a record of a different size from the one it
            // replaces.
            chunk.md5Hash = CString(u'x', 40);
            index.update(first, &chunk);
            index.move(added, root);
            index.erase(first);
        }
        // The index is walked again to read it after the edits.
        walk(index, root, 0);
    } catch (const std::exception&) {
    }
}

bool isFileSystemRecord(DWORD sign) {
    return sign == FolderItemType || sign == VersionedFileItemType || sign == FileItemType;
}

// The restore's walk of the records: each file-system record below the root
// is restored into a folder of its own as far as the walk goes (items made,
// paths translated, files queued); no chunk is read.
void restoreRecords(const std::string& path) {
    // The file-system types are registered again on every input, because the doubles' destructor
    // clears FileItemType and FolderItemType.
    registerFileSystemItems();
    BackupStorageInfo view(std::make_unique<FileStorageIndex>(CString::fromUtf8(path), 0));
    FileStorageIndex& index = *view.getIndex();
    std::vector<CString> names;
    for (iterator top = index.begin(index.root()); !top.isEnd(); ++top)
        if (isFileSystemRecord(top.getSign())) names.push_back(top.getName());
    const CString target = CString::fromUtf8(workFolder() + "/restored");
    for (const CString& name : names) {
        RestoreOperation operation(nullptr, u"fuzz", name, CString(), target, true, LLONG_MAX);
        try {
            // Only these three exception types are caught here, so a failing record does not stop
            // the records after it.
            view.restoreItem(name, &operation);
        } catch (const std::runtime_error&) {
        } catch (const BackupError&) {
        } catch (const CEasyException&) {
        }
    }
}

}  // namespace

void fuzzStorageIndex(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readRecords(bytes);
    const std::string path = workFolder() + "/index";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The restore reads the file as it came; using the index changes it.
    try {
        restoreRecords(path);
    } catch (const std::exception&) {
    } catch (const BackupError&) {
    }
    // The doubles of the items of other areas, over the file-system ones.
    try {
        // The doubles stay registered only within this scope.
        const TestItemRegistration doubles;
        useIndex(path);
    } catch (const std::exception&) {
    } catch (const BackupError&) {
    }
    // The index file is removed after every input; the next input writes it afresh.
    unlink(path.c_str());
}
