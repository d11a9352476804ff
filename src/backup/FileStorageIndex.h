#pragma once
// The storage index file: an append-only tree of variable-length records
// linked by 32-bit file offsets. Every record is a 44-byte header (sign,
// parent, first child, check flag, next sibling, previous sibling, name
// check, data check, header check, name length, data length), the UTF-16LE
// name, the data block and the trailer "rend". The root record lies at offset
// 0. Removed and outgrown records are marked "rdel" and left where they are.
//
// Checks: every record this index writes carries the flag "rchk" and three
// CRC-32s: "down" over its sign and first-child link, "content" over its name
// and data, "along" over its parent, flag, sibling links and lengths. Older
// programs wrote zeros there and ignore the words. So the checks are enforced
// in a checked index: one whose "///BSI///" record's data ends with
// kCheckMarkSize mark bytes, which a compaction puts into the zero padding
// there once every record it writes has its checks, or whose root carries
// the flag (every root this index writes does), or one this index created.
// Zeroing the mark therefore does not turn the checks off. In any other index
// a record that carries the flag must still hold its checks. A compaction also leaves
// the meta data record's offset in the root's previous-sibling link, unused
// by the root, so that a damaged link in the root's list cannot hide it. There listing a record's
// children needs its down check, going on to its next sibling or its parent
// its along check, making it an item all but the along check; every link
// write verifies the header it renews. A name holding NUL is damage in any
// index.
//
// An index opened for reading reads through a few cached blocks, since a walk
// reads many small fields close to each other. A private working copy (opened
// for writing and deleted on close) is read and written through a write-back
// cache of blocks: nobody else opens it, and it only has to be whole on the
// disk if it ever is read by its name, which nothing does. Any other index
// opened for writing caches nothing: every field is read or written in the
// file. All iterators share the index's one handle. The file is opened sharing reading only, so
// an index has many readers or one writer at a time.
//
// compactTo writes the live tree into a new file without the "rdel" records
// and the outgrown copies, so an index does not grow with every run.
//
// Structural damage (links or lengths beyond the end of the file, links to
// a record that does not name the linking ones back, cyclic links, checks
// that fail) throws Index::DamagedIndexError; failed reads and writes throw
// std::runtime_error with the texts of the operation that failed.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StorableItem.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class BackupStorageInfo;

namespace Index {

class FileStorageIndex {
    struct IndexFile;
    class item_header;
    struct Walk;

public:
    class iterator {
    public:
        iterator() = default;

        iterator& operator++();
        DWORD getSign() const;
        DWORD getItemType() const { return getSign(); }
        CString getName() const;
        // The record as a new object owned by the caller; null past the end
        // and for signs nobody makes ("root", "rdel" among them).
        StorableItem* createItem(BackupStorageInfo* storage) const;
        template <class T>
        T* createItemAs(BackupStorageInfo* storage) const {
            std::unique_ptr<StorableItem> item(createItem(storage));
            T* typed = dynamic_cast<T*>(item.get());
            if (typed) item.release();
            return typed;
        }

        DWORD getOffset() const { return offset_; }
        bool isEnd() const { return offset_ == kEnd; }
        friend bool operator==(const iterator& a, const iterator& b);

    private:
        friend class FileStorageIndex;
        static constexpr DWORD kEnd = 0xFFFFFFFF;
        iterator(DWORD offset, std::shared_ptr<IndexFile> file) : offset_(offset), file_(std::move(file)) {}
        // The open file; throws "<tag> logic error: BASE pointer is NULL"
        // when there is none.
        IndexFile& open(const char* tag) const;

        DWORD offset_ = kEnd;
        std::shared_ptr<IndexFile> file_;
        // Siblings passed by operator++; more than the file can hold means a
        // cycle.
        uint64_t steps_ = 0;
    };

    // Access mode 0 reads, 1 and 2 read and write. A missing file is created
    // (with the root record) for writing; for reading it is an error.
    FileStorageIndex(const CString& fileName, int accessMode, bool deleteOnClose = false);
    ~FileStorageIndex();
    FileStorageIndex(const FileStorageIndex&) = delete;
    FileStorageIndex& operator=(const FileStorageIndex&) = delete;

    // Components separated by "|"; an empty path is the root; "*" stands for
    // any one record. Names compare exactly.
    iterator find(const CString& path);
    iterator findFrom(const iterator& start, const CString& path);
    iterator root();
    iterator getIterator(const iterator& other);
    // A record by its offset (iterator::getOffset), as kept without the open
    // file by what a run holds for every file; past the end for kNoRecord.
    static constexpr DWORD kNoRecord = iterator::kEnd;
    iterator at(DWORD offset);
    static iterator end() { return iterator(); }
    iterator begin(const iterator& record);
    iterator getParent(const iterator& record);
    // Every child under its name; of two children with one name, the older.
    void getContent(const iterator& record, std::map<CString, iterator>& content);
    // The names of the index's own records in the root's list ("///BSI///",
    // "///PSWD///") whose headers are damaged. Walks of that list read past
    // them as if they were not there, so that they cost no item; this one
    // walks the whole list. DamagedIndexError for an item's broken link.
    std::vector<CString> damagedOwnRecords();
    // The first child of the damaged record of the index's own that walks
    // passed as `name`: where its first-child link leads, else right behind
    // a trailer after its header, as long as the record there names it as
    // its parent and is the first of its list; past the end for none.
    iterator firstChildOfDamaged(const CString& name);
    // DamagedIndexError unless the record is whole: its trailer where its
    // lengths put it and, where checks are enforced, its header checks hold.
    void checkWhole(const iterator& record);
    // The new record becomes the parent's first child.
    iterator insert(const iterator& parent, StorableItem* item);
    // Rewrites in place when the record does not grow, else writes it anew at
    // the end of the file and marks the old one "rdel".
    iterator update(const iterator& record, StorableItem* item);
    iterator move(const iterator& record, const iterator& newParent);
    void erase(const iterator& record);

    DWORD getFileSize();
    bool ReadData(void* buffer, DWORD length, uint64_t offset);
    const CString& fileName() const { return fileName_; }

    // Writes every record reachable from the root, in tree order and with
    // its own bytes, into a new file at `path` (replaced if it exists) and
    // flushes it to the disk. Throws DamagedIndexError for a damaged tree
    // and std::runtime_error when the file cannot be written; the file at
    // `path` is then removed.
    void compactTo(const CString& path);

    // The bytes at the end of the meta data record's data that mark a checked
    // index; BackupMetaData keeps them free (zero).
    static constexpr size_t kCheckMarkSize = 8;

private:
    // The header of the record at a link's target; DamagedIndexError unless
    // a whole record starts there.
    static item_header linked(IndexFile& file, DWORD offset);
    // The same for a link down or along the tree: DamagedIndexError unless
    // the record names `parent` and `previous` back.
    static item_header linkedChild(IndexFile& file, DWORD offset, DWORD parent, DWORD previous);
    DWORD AllocateRecord(IndexFile& file, uint64_t length);
    bool AddRootItem();
    void WriteData(IndexFile& file, uint64_t offset, const std::string& bytes);
    // DamagedIndexError when the file does not start with the root record,
    // as a file cut short does.
    void checkRoot();
    bool hasCheckedMark();
    bool rootCarriesChecks();
    // The record's name, and its bytes when asked; DamagedIndexError for a
    // name holding NUL.
    static CString readName(IndexFile& file, const item_header& header, std::string* bytes = nullptr);
    static void markIfChecked(IndexFile& file, DWORD sign, DWORD parent, const CString& name, std::string& data);
    void unlink(IndexFile& file, item_header& record);
    iterator findBelow(const iterator& start, const CString& path, Walk& walk);
    // The root's child at `next`, the sibling after `previous` (0: the
    // first child), or, where that is a damaged record of the index's own,
    // the first one after it that is not; 0 at the end of the list.
    static DWORD rootChildFrom(IndexFile& file, DWORD previous, DWORD next, uint64_t& steps);
    // The name of the record at `offset` when it is one of the index's own
    // and its header is damaged; none for a whole record or a damaged
    // item's record whose links hold, DamagedIndexError for one whose
    // links fail.
    static std::optional<CString> damagedOwnRecord(IndexFile& file, DWORD offset, DWORD previous);
    static std::optional<CString> ownRecordName(IndexFile& file, const item_header& header);
    // The meta data record's offset as the root keeps it; 0 for none.
    static DWORD metaOffset(IndexFile& file);
    // Whether `from` lies before `to` and only zero bytes lie between.
    static bool zerosUpTo(IndexFile& file, DWORD from, DWORD to);
    // The root's child after the damaged record of the index's own at
    // `damaged`; 0 at the end of the list.
    static DWORD afterDamaged(IndexFile& file, DWORD damaged, bool isMeta);
    struct Layout;
    Layout layOut();

    std::shared_ptr<IndexFile> file_;
    CString fileName_;
    bool deleteOnClose_;
};

}  // namespace Index
