#include "FileStorageIndex.h"

#include <algorithm>
#include <array>
#include <deque>
#include <stdexcept>
#include <vector>

#include <libdeflate.h>

#include "BackupMetaData.h"
#include "BlockCache.h"
#include "DamagedIndexError.h"
#include "StorableItemFactory.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/text/TextTranslator.h"
#include "settings/SettingsKeys.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/File.h"
#include "shared/ItemKey.h"
#include "shared/Paths.h"

namespace Index {
namespace {

constexpr DWORD kSign = 0;
constexpr DWORD kParent = 4;
constexpr DWORD kFirstChild = 8;
constexpr DWORD kChecks = 12;
constexpr DWORD kNext = 16;
constexpr DWORD kPrevious = 20;
constexpr DWORD kDownCheck = 24;
constexpr DWORD kContentCheck = 28;
constexpr DWORD kAlongCheck = 32;
constexpr DWORD kNameLength = 36;
constexpr DWORD kDataLength = 40;
constexpr DWORD kHeaderSize = 44;
// Header and trailer: the smallest record.
constexpr uint64_t kRecordOverhead = 48;
constexpr uint64_t kFileLimit = uint64_t(1) << 32;

constexpr DWORD kRootSign = makeTypeCode("root");
constexpr DWORD kDeletedSign = makeTypeCode("rdel");
constexpr DWORD kTrailer = makeTypeCode("rend");
// In the checks word of a record that carries checks.
constexpr DWORD kChecked = makeTypeCode("rchk");
// The end of the meta data record's data in an index whose every live record
// carries checks: the flag and the version of the checks.
constexpr char kCheckedIndexMark[] = {'r', 'c', 'h', 'k', 1, 0, 0, 0};
static_assert(sizeof kCheckedIndexMark == FileStorageIndex::kCheckMarkSize);

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// A file that could not be written fails with the system's words for why.
[[noreturn]] void failWith(DWORD error) {
    throw std::runtime_error(getApiErrorText(error).toUtf8());
}

void put32(std::string& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

DWORD get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

std::string nameBytes(const CString& name) {
    std::string bytes;
    bytes.reserve(name.str().size() * 2);
    for (const char16_t unit : name.str()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

CString nameFromBytes(const std::string& bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<BYTE>(bytes[2 * i]) | static_cast<BYTE>(bytes[2 * i + 1]) << 8);
    return CString(std::move(text));
}

void set32(BYTE* p, DWORD value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD crc(const void* bytes, size_t length, DWORD seed = 0) {
    return static_cast<DWORD>(libdeflate_crc32(seed, bytes, length));
}

// Three checks, each over what one kind of use trusts, so that damage costs
// only what it touches. What a record is and holds: its sign and first-child
// link, trusted when it is made an item and when its children are listed.
DWORD downCheck(const BYTE* header) { return crc(header + kFirstChild, 4, crc(header + kSign, 4)); }

// Its name and data, contiguous in the record.
DWORD contentCheck(const char* nameAndData, size_t length) { return crc(nameAndData, length); }

// Its place: parent, flag, next and previous sibling and the lengths, trusted
// when the walk goes on to the next sibling or up to the parent.
DWORD alongCheck(const BYTE* header) {
    return crc(header + kNameLength, 8, crc(header + kChecks, 12, crc(header + kParent, 4)));
}

// Flags a header and renews its down and along checks.
void stampHeader(BYTE* header) {
    set32(header + kChecks, kChecked);
    set32(header + kDownCheck, downCheck(header));
    set32(header + kAlongCheck, alongCheck(header));
}

// Gives a whole record (header, name, data, trailer) its checks.
void stampRecord(std::string& record) {
    auto* bytes = reinterpret_cast<BYTE*>(record.data());
    set32(bytes + kContentCheck,
          contentCheck(record.data() + kHeaderSize, uint64_t(get32(bytes + kNameLength)) + get32(bytes + kDataLength)));
    stampHeader(bytes);
}

bool holds(const BYTE* header, DWORD check) {
    return get32(header + kChecks) == kChecked &&
           get32(header + check) == (check == kDownCheck ? downCheck(header) : alongCheck(header));
}

bool endsWithMark(std::string_view data) {
    return data.size() >= sizeof kCheckedIndexMark && data.substr(data.size() - sizeof kCheckedIndexMark) ==
                                                          std::string_view(kCheckedIndexMark, sizeof kCheckedIndexMark);
}

// Puts the mark into the zero padding at the end of the meta data; false when
// the data has none.
bool markChecked(char* data, size_t length) {
    if (endsWithMark({data, length})) return true;
    if (length < sizeof kCheckedIndexMark) return false;
    char* tail = data + length - sizeof kCheckedIndexMark;
    if (std::any_of(tail, data + length, [](char byte) { return byte != 0; })) return false;
    std::copy(std::begin(kCheckedIndexMark), std::end(kCheckedIndexMark), tail);
    return true;
}

// The name and data match the record's content check. A meta data record
// whose mark alone was zeroed still does: the mark only says what the root's
// flag says too, and losing it costs nothing the checks protect.
bool holdsContent(const BYTE* header, const std::string& name, const std::string& data) {
    const DWORD seed = contentCheck(name.data(), name.size());
    if (get32(header + kContentCheck) == crc(data.data(), data.size(), seed)) return true;
    if (get32(header + kSign) != MetaDataType || get32(header + kParent) != 0) return false;
    std::string marked = data;
    return markChecked(marked.data(), marked.size()) &&
           get32(header + kContentCheck) == crc(marked.data(), marked.size(), seed);
}

bool isMetaRecord(DWORD sign, DWORD parent, const CString& name) {
    return sign == MetaDataType && parent == 0 && name == BackupMetaData::kRecordName;
}

// DamagedIndexError unless a whole record carries checks that hold.
void verifyRecord(const std::string& record) {
    const auto* bytes = reinterpret_cast<const BYTE*>(record.data());
    const DWORD nameLength = get32(bytes + kNameLength);
    if (!holds(bytes, kDownCheck) || !holds(bytes, kAlongCheck) ||
        !holdsContent(bytes, record.substr(kHeaderSize, nameLength),
                      record.substr(kHeaderSize + nameLength, get32(bytes + kDataLength))))
        throw DamagedIndexError();
}

// The record a header describes, with its checks: header, name, data,
// trailer.
std::string recordBytes(std::string header, const std::string& name, const std::string& data) {
    header.resize(kHeaderSize - 8);
    put32(header, static_cast<DWORD>(name.size()));
    put32(header, static_cast<DWORD>(data.size()));
    header += name;
    header += data;
    put32(header, kTrailer);
    stampRecord(header);
    return header;
}

}  // namespace

struct FileStorageIndex::IndexFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Kept current by this index, the only writer while it is open.
    uint64_t size = 0;
    // A reading cache for an index opened for reading, a write-back cache
    // for a private working copy; none for any other index opened for writing.
    std::unique_ptr<BlockCache> cache;
    // Every live record carries checks, so a record without them or with
    // checks that do not match is damage. Decided when the file is opened:
    // a meta data record this index writes keeps the mark as it was.
    bool checked = false;
    // The records of the index's own that walks of the root's list read
    // past as damaged, by offset, with the names a run gives them.
    std::vector<std::pair<DWORD, CString>> passedOwn;

    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }
    // A record's checks must hold in a checked index, and wherever it
    // carries the flag.
    bool enforces(const BYTE* header) const { return checked || get32(header + kChecks) == kChecked; }
    bool writesBack() const { return cache && cache->writesBack(); }
    bool readAt(uint64_t offset, void* buffer, size_t count, size_t& read) const {
        return cache ? cache->readAt(offset, buffer, count, read) : platform::readAt(handle, offset, buffer, count, read);
    }
    bool writeAt(uint64_t offset, const void* data, size_t count) const {
        return writesBack() ? cache->writeAt(offset, data, count) : platform::writeAt(handle, offset, data, count);
    }
    // Reads `length` bytes at `offset` or throws `text`.
    std::string readBlock(uint64_t offset, DWORD length, const char* text) const {
        std::string bytes(length, '\0');
        size_t read = 0;
        if (!readAt(offset, bytes.data(), length, read) || read != length) fail(text);
        return bytes;
    }
    // More records than this cannot fit: a longer walk runs in a cycle.
    uint64_t maxRecords() const { return size / kRecordOverhead + 1; }
    // A record at `offset` with `extra` bytes of name and data lies inside
    // the file, else the index is damaged.
    void checkRecord(uint64_t offset, uint64_t extra = 0) const {
        if (offset + kRecordOverhead + extra > size) throw DamagedIndexError();
    }
};

// A view of one record's header: a single field is read in the file, the
// whole header on request; fields are written through the header as read.
class FileStorageIndex::item_header {
public:
    item_header(IndexFile& file, DWORD offset) : file_(file), offset_(offset) { file.checkRecord(offset); }

    DWORD GetFieldValue(DWORD field) const {
        BYTE bytes[4];
        size_t read = 0;
        if (!file_.readAt(offset_ + field, bytes, 4, read) || read != 4)
            fail("[ FileStorageIndex::item_header::GetFieldValue ] can't read field from file");
        return get32(bytes);
    }
    // Needs ReadHeader first. A header with checks is written whole with its
    // checks renewed; in a checked index they must hold before, or the
    // renewed ones would make damaged links look whole.
    void SetFieldValue(DWORD field, DWORD value) {
        if (enforced()) {
            verify(kDownCheck);
            verify(kAlongCheck);
        }
        set32(image_.data() + field, value);
        const bool stamped = get32(image_.data() + kChecks) == kChecked;
        if (stamped) stampHeader(image_.data());
        const DWORD at = stamped ? 0 : field;
        if (!file_.writeAt(offset_ + at, image_.data() + at, stamped ? kHeaderSize : 4))
            fail("[ FileStorageIndex::item_header::SetFieldValue ] can't write field data to file");
    }
    void ReadHeader() {
        size_t read = 0;
        if (!file_.readAt(offset_, image_.data(), kHeaderSize, read) || read != kHeaderSize)
            fail("[ FileStorageIndex::item_header::ReadHeader ] can't read field from file");
    }
    // ReadHeader, and in a checked index DamagedIndexError unless `check`
    // (kDownCheck, kAlongCheck) holds: for a header whose links are followed.
    void ReadChecked(DWORD check) {
        ReadHeader();
        if (enforced()) verify(check);
    }
    bool enforced() const { return file_.enforces(image_.data()); }
    void verify(DWORD check) const {
        if (!holds(image_.data(), check)) throw DamagedIndexError();
    }
    // A field of the header as ReadHeader found it.
    DWORD field(DWORD at) const { return get32(image_.data() + at); }
    std::string image() const { return std::string(reinterpret_cast<const char*>(image_.data()), kHeaderSize); }
    const BYTE* bytes() const { return image_.data(); }
    DWORD offset() const { return offset_; }

private:
    IndexFile& file_;
    DWORD offset_;
    std::array<BYTE, kHeaderSize> image_{};
};

// The record a link names. A link is only followed to the start of a whole
// record: its lengths lie inside the file and its trailer is where they put
// it. A link into the middle of another record would otherwise read that
// record's bytes as links and names, and a restore would go on with a wrong
// or missing item as if nothing were amiss.
FileStorageIndex::item_header FileStorageIndex::linked(IndexFile& file, DWORD offset) {
    item_header header(file, offset);
    header.ReadHeader();
    const uint64_t extra = uint64_t(header.field(kNameLength)) + header.field(kDataLength);
    file.checkRecord(offset, extra);
    BYTE trailer[4];
    size_t read = 0;
    if (!file.readAt(offset + kHeaderSize + extra, trailer, 4, read) || read != 4)
        fail("[ FileStorageIndex::item_header::ReadHeader ] can't read field from file");
    if (get32(trailer) != kTrailer) throw DamagedIndexError();
    return header;
}

// A record of the tree names its parent and the sibling before it (0 for a
// first child), and a link is only followed to a record that names the
// linking ones back. A link to a record of another place would give that
// record's item under a wrong name, skip siblings or run in a cycle, and a
// walk would go on as if nothing were amiss.
FileStorageIndex::item_header FileStorageIndex::linkedChild(IndexFile& file, DWORD offset, DWORD parent,
                                                            DWORD previous) {
    item_header header = linked(file, offset);
    if (header.field(kParent) != parent || header.field(kPrevious) != previous) throw DamagedIndexError();
    return header;
}

// ---- iterator

bool operator==(const FileStorageIndex::iterator& a, const FileStorageIndex::iterator& b) {
    if (a.offset_ != b.offset_) return false;
    if (a.isEnd() || (!a.file_ && !b.file_)) return true;
    return a.file_ && b.file_ && a.file_->handle == b.file_->handle;
}

FileStorageIndex::IndexFile& FileStorageIndex::iterator::open(const char* tag) const {
    if (!file_ || !file_->isOpen()) throw std::runtime_error(std::string(tag) + " logic error: BASE pointer is NULL");
    return *file_;
}

FileStorageIndex::iterator& FileStorageIndex::iterator::operator++() {
    IndexFile& file = open("[ FileStorageIndex::iterator::operator ++ ]");
    item_header current(file, offset_);
    current.ReadChecked(kAlongCheck);
    const DWORD next = current.field(kNext);
    if (next == 0) {
        *this = iterator();
        return *this;
    }
    if (++steps_ > file.maxRecords()) throw DamagedIndexError();
    if (offset_ != 0 && current.field(kParent) == 0) {
        const DWORD child = rootChildFrom(file, offset_, next, steps_);
        if (child == 0)
            *this = iterator();
        else
            offset_ = child;
        return *this;
    }
    linkedChild(file, next, current.field(kParent), offset_);
    offset_ = next;
    return *this;
}

DWORD FileStorageIndex::iterator::getSign() const {
    return item_header(open("[ iterator::getSign ]"), offset_).GetFieldValue(kSign);
}

namespace {

constexpr const char* kNameReadFailed = "[ FileStorageIndex::iterator::createItem ] can't read name of index item from file";

}  // namespace

// A name is damaged when it holds NUL, which no stored name has: every use
// of it as a path would end there, and a file would be restored under the
// part before. Its check is left to createItem, which makes the items that
// are restored; a look-up by a changed name ends there too.
CString FileStorageIndex::readName(IndexFile& file, const item_header& header, std::string* bytes) {
    file.checkRecord(header.offset(), uint64_t(header.field(kNameLength)) + header.field(kDataLength));
    std::string read =
        file.readBlock(uint64_t(header.offset()) + kHeaderSize, header.field(kNameLength), kNameReadFailed);
    CString name = nameFromBytes(read);
    if (bytes) *bytes = std::move(read);
    if (name.str().find(u'\0') != std::u16string::npos) throw DamagedIndexError();
    return name;
}

CString FileStorageIndex::iterator::getName() const {
    IndexFile& file = open("[ FileStorageIndex::iterator::getName ]");
    item_header header(file, offset_);
    header.ReadHeader();
    return readName(file, header);
}

StorableItem* FileStorageIndex::iterator::createItem(BackupStorageInfo* storage) const {
    if (isEnd()) return nullptr;
    IndexFile& file = open("[ FileStorageIndex::iterator::createItem ]");
    item_header header(file, offset_);
    header.ReadHeader();
    const DWORD nameLength = header.field(kNameLength), dataLength = header.field(kDataLength);
    file.checkRecord(offset_, uint64_t(nameLength) + dataLength);
    if (header.enforced()) header.verify(kDownCheck);
    std::unique_ptr<StorableItem> item(createStorableItem(header.field(kSign), storage, header.field(kParent) == 0));
    if (!item) return nullptr;
    std::string nameData;
    const CString name = readName(file, header, &nameData);
    const std::string data =
        file.readBlock(uint64_t(offset_) + kHeaderSize + nameLength, dataLength,
                       "[ FileStorageIndex::iterator::createItem ] can't read data from index file record");
    if (header.enforced() && !holdsContent(header.bytes(), nameData, data)) throw DamagedIndexError();
    item->setMetaData(data, name);
    return item.release();
}

// ---- the index

FileStorageIndex::FileStorageIndex(const CString& fileName, int accessMode, bool deleteOnClose)
    : file_(std::make_shared<IndexFile>()), fileName_(fileName), deleteOnClose_(deleteOnClose) {
    if (accessMode < 0 || accessMode > 2) fail("[ FileStorageIndex::FileStorageIndex ] wrong acess mode");
    if (fileName.IsEmpty()) fail("[ FileStorageIndex::FileStorageIndex ] empty file name");
    const bool reading = accessMode == 0;
    // Opening for reading never creates the file: an empty index on a
    // storage would hide that the real one is missing.
    file_->handle = CreateFileW(Util::ToSystemPath(fileName), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ, nullptr, reading ? OPEN_EXISTING : OPEN_ALWAYS, 0, nullptr);
    if (!file_->isOpen()) {
        const DWORD error = GetLastError();
        throw CriticalGeneralError(
            FormatString(platform::translateText(u"ErrIndexOpen"), fileName, getApiErrorText(error)));
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file_->handle, &size);
    file_->size = static_cast<uint64_t>(size.QuadPart);
    if (file_->size >= kFileLimit) {
        CloseHandle(file_->handle);
        file_->handle = INVALID_HANDLE_VALUE;
        fail("[ FileStorageIndex::FileStorageIndex ] index file size exceeds 4GB!");
    }
    // A new file holds only records this index writes, all with checks.
    const bool created = file_->size == 0;
    if (created) AddRootItem();
    // Nobody else opens a copy deleted on close: what is written to it may
    // wait in the cache, and the file is never needed whole on the disk.
    if (reading)
        file_->cache = std::make_unique<BlockCache>(file_->handle);
    else if (deleteOnClose)
        file_->cache = std::make_unique<BlockCache>(file_->handle, file_->size);
    file_->checked = created || hasCheckedMark() || rootCarriesChecks();
}

// The meta data record is the root's oldest child, the last in its list: a
// damaged link on the way would hide the mark. So a compaction also leaves
// its offset in the root's previous-sibling link, which the root does not
// use otherwise and which an older program's compaction sets to 0. Only
// without a whole root header and a meta data record there is the list
// walked; damage on the way leaves the index unchecked.
bool FileStorageIndex::hasCheckedMark() {
    IndexFile& file = *file_;
    const auto markOf = [&](const item_header& header) {
        const DWORD length = header.field(kDataLength);
        if (length < kCheckMarkSize) return false;
        const uint64_t end = uint64_t(header.offset()) + kHeaderSize + header.field(kNameLength) + length;
        return endsWithMark(file.readBlock(end - kCheckMarkSize, kCheckMarkSize,
                                           "[ FileStorageIndex::hasCheckedMark ] can't read meta data"));
    };
    const auto isMeta = [&](const item_header& header) {
        return isMetaRecord(header.field(kSign), header.field(kParent), readName(file, header));
    };
    try {
        checkRoot();
        item_header root(file, 0);
        root.ReadHeader();
        if (const DWORD meta = root.field(kPrevious); meta != 0 && holds(root.bytes(), kAlongCheck)) {
            try {
                const item_header header = linked(file, meta);
                if (isMeta(header)) return markOf(header);
            } catch (const std::runtime_error&) {
            }
        }
        uint64_t steps = 0;
        for (DWORD at = root.field(kFirstChild), previous = 0; at != 0;) {
            if (++steps > file.maxRecords()) return false;
            const item_header header = linkedChild(file, at, 0, previous);
            if (header.field(kSign) == MetaDataType && isMeta(header)) return markOf(header);
            previous = at;
            at = header.field(kNext);
        }
    } catch (const std::runtime_error&) {
    }
    return false;
}

// Every root this index writes carries the flag: an index whose mark is gone
// still holds records with checks that must hold.
bool FileStorageIndex::rootCarriesChecks() {
    if (file_->size < kRecordOverhead) return false;
    try {
        return item_header(*file_, 0).GetFieldValue(kChecks) == kChecked;
    } catch (const std::runtime_error&) {
        return false;
    }
}

FileStorageIndex::~FileStorageIndex() {
    CloseHandle(file_->handle);
    file_->handle = INVALID_HANDLE_VALUE;
    if (deleteOnClose_) DeleteFileW(Util::ToSystemPath(fileName_));
}

void FileStorageIndex::checkRoot() {
    if (file_->size < kRecordOverhead || item_header(*file_, 0).GetFieldValue(kSign) != kRootSign)
        throw DamagedIndexError();
}

FileStorageIndex::iterator FileStorageIndex::root() {
    checkRoot();
    return iterator(0, file_);
}

FileStorageIndex::iterator FileStorageIndex::find(const CString& path) { return findFrom(root(), path); }

FileStorageIndex::iterator FileStorageIndex::getIterator(const iterator& other) {
    return other.isEnd() ? end() : iterator(other.offset_, file_);
}

FileStorageIndex::iterator FileStorageIndex::at(DWORD offset) {
    return offset == kNoRecord ? end() : iterator(offset, file_);
}

FileStorageIndex::iterator FileStorageIndex::begin(const iterator& record) {
    IndexFile& file = record.open("[ FileStorageIndex::begin ]");
    item_header header(file, record.offset_);
    header.ReadChecked(kDownCheck);
    const DWORD first = header.field(kFirstChild);
    if (first == 0) return end();
    if (record.offset_ == 0) {
        uint64_t steps = 0;
        const DWORD child = rootChildFrom(file, 0, first, steps);
        return child == 0 ? end() : iterator(child, record.file_);
    }
    linkedChild(file, first, record.offset_, 0);
    return iterator(first, record.file_);
}

std::vector<CString> FileStorageIndex::damagedOwnRecords() {
    for (iterator child = begin(root()); !child.isEnd(); ++child) {
    }
    std::vector<CString> names;
    for (const auto& [offset, name] : file_->passedOwn) names.push_back(name);
    return names;
}

void FileStorageIndex::checkWhole(const iterator& record) {
    IndexFile& file = record.open("[ FileStorageIndex::checkWhole ]");
    const item_header header = linked(file, record.offset_);
    if (header.enforced()) {
        header.verify(kDownCheck);
        header.verify(kAlongCheck);
    }
}

// ---- the records of the index's own in the root's list
//
// The meta data and password check records lie in the root's list with the
// items, but no file is found through them. So a walk of that list reads
// past one of them whose header is damaged, as it could not past an item:
// the record is left out of the walk, remembered for the run to name, and
// the walk goes on with the record that names it as its previous sibling.
// Every index this program writes ends the list with the password check and
// the meta data record, side by side in the file and followed by the version
// control record, so damage that reaches one of them often reaches the next:
// the walk then goes on by what the damaged record itself still tells.

DWORD FileStorageIndex::rootChildFrom(IndexFile& file, DWORD previous, DWORD next, uint64_t& steps) {
    while (next != 0) {
        const std::optional<CString> damaged = damagedOwnRecord(file, next, previous);
        if (!damaged) return next;
        const bool known = std::any_of(file.passedOwn.begin(), file.passedOwn.end(),
                                       [&](const auto& passed) { return passed.first == next; });
        if (!known) file.passedOwn.emplace_back(next, *damaged);
        if (++steps > file.maxRecords()) throw DamagedIndexError();
        previous = next;
        next = afterDamaged(file, previous, *damaged == BackupMetaData::kRecordName);
    }
    return 0;
}

std::optional<CString> FileStorageIndex::damagedOwnRecord(IndexFile& file, DWORD offset, DWORD previous) {
    bool linkHolds = true;
    try {
        linkedChild(file, offset, 0, previous);
    } catch (const DamagedIndexError&) {
        linkHolds = false;
    }
    item_header header(file, offset);
    header.ReadHeader();
    if (linkHolds && (!header.enforced() || (holds(header.bytes(), kDownCheck) && holds(header.bytes(), kAlongCheck))))
        return std::nullopt;
    std::optional<CString> own = ownRecordName(file, header);
    // An item's broken link fails the walk as before.
    if (!own && !linkHolds) throw DamagedIndexError();
    return own;
}

// By its sign, else by the name behind its header, whatever its name length
// says, else by its place: the meta data record is the one the root names,
// the password check record, which lies right before it, the one zeros lead
// from up to the meta data record. One changed word leaves at least two of
// them as written.
std::optional<CString> FileStorageIndex::ownRecordName(IndexFile& file, const item_header& header) {
    const DWORD sign = header.field(kSign);
    if (sign == MetaDataType) return CString(BackupMetaData::kRecordName);
    if (sign == PasswordCheckType) return CString(settings::kPasswordRecordName);
    for (const CString& name : {CString(BackupMetaData::kRecordName), CString(settings::kPasswordRecordName)}) {
        const std::string bytes = nameBytes(name);
        const uint64_t at = uint64_t(header.offset()) + kHeaderSize;
        if (at + bytes.size() <= file.size &&
            file.readBlock(at, static_cast<DWORD>(bytes.size()), kNameReadFailed) == bytes)
            return name;
    }
    const DWORD meta = metaOffset(file);
    if (meta != 0 && header.offset() == meta) return CString(BackupMetaData::kRecordName);
    if (meta != 0 && zerosUpTo(file, header.offset(), meta)) return CString(settings::kPasswordRecordName);
    return std::nullopt;
}

// A bad sector reads as zeros; an item whose bytes are zeros up to the meta
// data record is lost whatever the walk does.
bool FileStorageIndex::zerosUpTo(IndexFile& file, DWORD from, DWORD to) {
    constexpr DWORD kBlock = 1 << 16;
    for (DWORD at = from; at < to;) {
        const DWORD length = std::min(kBlock, to - at);
        const std::string bytes = file.readBlock(at, length, "[ FileStorageIndex::zerosUpTo ] can't read index file");
        if (bytes.find_first_not_of('\0') != std::string::npos) return false;
        at += length;
    }
    return from < to;
}

// See hasCheckedMark; 0 when the root does not name it.
DWORD FileStorageIndex::metaOffset(IndexFile& file) {
    item_header root(file, 0);
    root.ReadHeader();
    return holds(root.bytes(), kAlongCheck) ? root.field(kPrevious) : 0;
}

// The meta data record names the password check record as its previous
// sibling in every index this program writes, whatever link of the latter
// is damaged; with that link of the meta data record damaged too, the
// damaged record is taken to lead to it when its next link names it, its
// lengths end where it starts, or zeros lie between. Else the damaged
// record's own next link is taken where the record there names it back.
// The meta data record is the oldest child of the root, so a damaged one
// whose next link leads nowhere ends the list.
DWORD FileStorageIndex::afterDamaged(IndexFile& file, DWORD damaged, bool isMeta) {
    const auto namesBack = [&](DWORD at) {
        try {
            return linkedChild(file, at, 0, damaged).field(kSign) != kDeletedSign;
        } catch (const DamagedIndexError&) {
            return false;
        }
    };
    item_header header(file, damaged);
    header.ReadHeader();
    const DWORD next = header.field(kNext);
    const DWORD meta = metaOffset(file);
    if (meta != 0 && meta != damaged) {
        const uint64_t end =
            kRecordOverhead + damaged + uint64_t(header.field(kNameLength)) + header.field(kDataLength);
        if (namesBack(meta) || next == meta || end == meta || zerosUpTo(file, damaged, meta)) return meta;
    }
    if (next == 0 || namesBack(next)) return next;
    if (isMeta) return 0;
    throw DamagedIndexError();
}

FileStorageIndex::iterator FileStorageIndex::firstChildOfDamaged(const CString& name) {
    IndexFile& file = *file_;
    const auto passed = std::find_if(file.passedOwn.begin(), file.passedOwn.end(),
                                     [&](const auto& own) { return own.second == name; });
    if (passed == file.passedOwn.end()) return end();
    const DWORD parent = passed->first;
    // A whole record at `at`, or none.
    const auto wholeAt = [&](uint64_t at) -> std::optional<item_header> {
        if (at + kRecordOverhead > file.size) return std::nullopt;
        try {
            return linked(file, static_cast<DWORD>(at));
        } catch (const DamagedIndexError&) {
            return std::nullopt;
        }
    };
    const auto isFirstChild = [&](const item_header& header) {
        return header.field(kParent) == parent && header.field(kPrevious) == 0 && header.field(kSign) != kDeletedSign;
    };
    const DWORD first = item_header(file, parent).GetFieldValue(kFirstChild);
    if (first != 0) {
        if (const auto child = wholeAt(first); child && isFirstChild(*child)) return iterator(first, file_);
    }
    // A compaction writes a record's first child right behind its trailer,
    // so the first whole record behind a trailer is that child or none is.
    constexpr DWORD kBlock = 1 << 16;
    const std::string_view trailer("rend", 4);
    for (uint64_t at = uint64_t(parent) + kHeaderSize; at + trailer.size() <= file.size;) {
        const DWORD length = static_cast<DWORD>(std::min<uint64_t>(kBlock, file.size - at));
        const std::string bytes =
            file.readBlock(at, length, "[ FileStorageIndex::firstChildOfDamaged ] can't read index file");
        for (size_t found = bytes.find(trailer); found != std::string::npos; found = bytes.find(trailer, found + 1)) {
            const uint64_t offset = at + found + trailer.size();
            if (const auto child = wholeAt(offset))
                return isFirstChild(*child) ? iterator(static_cast<DWORD>(offset), file_) : end();
        }
        // A trailer may reach into the next block.
        at += length - (trailer.size() - 1);
    }
    return end();
}

FileStorageIndex::iterator FileStorageIndex::getParent(const iterator& record) {
    IndexFile& file = record.open("[ FileStorageIndex::getParent ]");
    if (record.offset_ == 0) return end();
    item_header header(file, record.offset_);
    header.ReadChecked(kAlongCheck);
    const DWORD parent = header.field(kParent);
    linked(file, parent);
    return iterator(parent, record.file_);
}

void FileStorageIndex::getContent(const iterator& record, std::map<CString, iterator>& content) {
    content.clear();
    if (record.isEnd()) return;
    record.open("[ FileStorageIndex::getContent ]");
    for (iterator child = begin(record); !child.isEnd(); ++child) content[child.getName()] = child;
}

struct FileStorageIndex::Walk {
    uint64_t budget;  // records the look-up may still visit
    int depth;        // levels it may still descend
};

namespace {

// A folder record's name with the separator behind it ("/" stays "/").
CString folderPrefix(const CString& name) { return name.view().ends_with(u'/') ? name : name + u'/'; }

}  // namespace

FileStorageIndex::iterator FileStorageIndex::findFrom(const iterator& start, const CString& path) {
    // Each component, and each folder level inside one (a "/" of it), takes
    // a level; each record can be visited once per component.
    int levels = 1;
    for (const char16_t ch : path.str()) levels += ch == u'|' || ch == u'/';
    Walk walk{start.file_ ? start.file_->maxRecords() * uint64_t(levels) : 0, levels};
    return findBelow(start, path, walk);
}

FileStorageIndex::iterator FileStorageIndex::findBelow(const iterator& start, const CString& path, Walk& walk) {
    CString rest;
    const CString component = ItemKey::firstPart(path, rest);
    if (component.IsEmpty()) return start;
    if (--walk.depth < 0) throw DamagedIndexError();
    struct Restore {
        Walk& walk;
        ~Restore() { ++walk.depth; }
    } restore{walk};
    for (iterator child = begin(start); !child.isEnd(); ++child) {
        if (walk.budget-- == 0) throw DamagedIndexError();
        if (component == u"*") {
            const iterator hit = findBelow(child, rest, walk);
            if (!hit.isEnd()) return hit;
            continue;
        }
        const CString name = child.getName();
        if (name == component) return rest.IsEmpty() ? child : findBelow(child, rest, walk);
        const CString prefix = folderPrefix(name);
        if (child.getSign() == FolderItemType && prefix.GetLength() < component.GetLength() &&
            component.view().starts_with(prefix.view())) {
            // A folder whose name merely begins the component (the folder
            // "/" begins every special name) may not hold it: look on.
            const iterator hit = findBelow(child, component, walk);
            if (hit.isEnd()) continue;
            return rest.IsEmpty() ? hit : findBelow(hit, rest, walk);
        }
    }
    return end();
}

// ---- writing

DWORD FileStorageIndex::AllocateRecord(IndexFile& file, uint64_t length) {
    const uint64_t offset = file.size;
    if (offset >= kFileLimit || length >= kFileLimit - offset)
        fail("[ FileStorageIndex::AllocateRecord ] file size of storage index file exceeds 4GB!");
    // The space is had before anything links to it, so a full disk cannot
    // leave a half-written record in the tree. A private copy only reaches
    // the disk when its cache writes it out, and a failure there fails the
    // whole save, so it needs no reservation per record.
    if (!file.writesBack() && !platform::allocateSpace(file.handle, offset, length))
        fail("[ FileStorageIndex::AllocateRecord ] can't resize index file");
    file.size = offset + length;
    return static_cast<DWORD>(offset);
}

void FileStorageIndex::WriteData(IndexFile& file, uint64_t offset, const std::string& bytes) {
    if (!file.writeAt(offset, bytes.data(), bytes.size()))
        fail("[ FileStorageIndex::WriteData ] can't write data to storage index file ");
}

bool FileStorageIndex::AddRootItem() {
    std::string header;
    put32(header, kRootSign);
    header.resize(kHeaderSize, '\0');
    try {
        const DWORD offset = AllocateRecord(*file_, kRecordOverhead);
        WriteData(*file_, offset, recordBytes(header, {}, {}));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The meta data record of a checked index says so; see IndexFile::checked.
void FileStorageIndex::markIfChecked(IndexFile& file, DWORD sign, DWORD parent, const CString& name,
                                     std::string& data) {
    if (!file.checked || !isMetaRecord(sign, parent, name)) return;
    if (!markChecked(data.data(), data.size())) data.append(kCheckedIndexMark, sizeof kCheckedIndexMark);
}

FileStorageIndex::iterator FileStorageIndex::insert(const iterator& parent, StorableItem* item) {
    IndexFile& file = parent.open("[ FileStorageIndex::insert ]");
    if (!item) fail("[ FileStorageIndex::insert ] e == NULL");
    std::string data;
    CString name;
    item->serialize(data, name);
    markIfChecked(file, item->getType(), parent.offset_, name, data);
    const std::string nameData = nameBytes(name);
    item_header parentHeader(file, parent.offset_);
    parentHeader.ReadHeader();
    const DWORD first = parentHeader.field(kFirstChild);

    std::string header;
    put32(header, item->getType());
    put32(header, parent.offset_);
    put32(header, 0);
    put32(header, 0);
    put32(header, first);
    header.resize(kHeaderSize, '\0');
    const std::string record = recordBytes(header, nameData, data);
    const DWORD offset = AllocateRecord(file, record.size());
    // Complete first, linked second: a failed write leaves the tree as it was.
    WriteData(file, offset, record);
    if (first != 0) linked(file, first).SetFieldValue(kPrevious, offset);
    parentHeader.SetFieldValue(kFirstChild, offset);
    return iterator(offset, parent.file_);
}

FileStorageIndex::iterator FileStorageIndex::update(const iterator& record, StorableItem* item) {
    IndexFile& file = record.open("[ FileStorageIndex::update ]");
    if (!item) fail("[ FileStorageIndex::update ] e == NULL");
    std::string data;
    CString name;
    item->serialize(data, name);
    item_header old(file, record.offset_);
    // Its links go into the rewritten record, with new checks.
    old.ReadChecked(kDownCheck);
    if (old.enforced()) old.verify(kAlongCheck);
    markIfChecked(file, item->getType(), old.field(kParent), name, data);
    const std::string nameData = nameBytes(name);
    const uint64_t oldLength = uint64_t(old.field(kNameLength)) + old.field(kDataLength);
    file.checkRecord(record.offset_, oldLength);
    const std::string bytes = recordBytes(old.image(), nameData, data);
    if (nameData.size() + data.size() <= oldLength) {
        WriteData(file, record.offset_, bytes);
        return record;
    }
    if (old.field(kSign) == kRootSign) fail("[ FileStorageIndex::update ] try to update root record");
    const DWORD offset = AllocateRecord(file, bytes.size());
    WriteData(file, offset, bytes);
    const DWORD previous = old.field(kPrevious), next = old.field(kNext);
    if (previous != 0)
        linked(file, previous).SetFieldValue(kNext, offset);
    else
        linked(file, old.field(kParent)).SetFieldValue(kFirstChild, offset);
    if (next != 0) linked(file, next).SetFieldValue(kPrevious, offset);
    old.SetFieldValue(kSign, kDeletedSign);
    // The children follow their parent, or they would name the deleted copy.
    uint64_t steps = 0;
    for (DWORD child = old.field(kFirstChild), previous = 0; child != 0;) {
        if (++steps > file.maxRecords()) throw DamagedIndexError();
        item_header childHeader = linkedChild(file, child, record.offset_, previous);
        childHeader.SetFieldValue(kParent, offset);
        previous = child;
        child = childHeader.field(kNext);
    }
    return iterator(offset, record.file_);
}

void FileStorageIndex::unlink(IndexFile& file, item_header& record) {
    const DWORD previous = record.field(kPrevious), next = record.field(kNext);
    if (previous != 0) {
        linked(file, previous).SetFieldValue(kNext, next);
        if (next != 0) linked(file, next).SetFieldValue(kPrevious, previous);
    } else {
        linked(file, record.field(kParent)).SetFieldValue(kFirstChild, next);
        if (next != 0) linked(file, next).SetFieldValue(kPrevious, 0);
    }
}

void FileStorageIndex::erase(const iterator& record) {
    IndexFile& file = record.open("[ FileStorageIndex::erase ]");
    item_header header(file, record.offset_);
    header.ReadHeader();
    if (header.field(kSign) == kRootSign) fail("[ FileStorageIndex::erase ] try to delete root record");
    header.SetFieldValue(kSign, kDeletedSign);
    unlink(file, header);
}

FileStorageIndex::iterator FileStorageIndex::move(const iterator& record, const iterator& newParent) {
    IndexFile& file = record.open("FileStorageIndex::move");
    newParent.open("FileStorageIndex::move");
    item_header header(file, record.offset_);
    header.ReadHeader();
    if (header.field(kSign) == kRootSign) fail("[ FileStorageIndex::move ] try to move root record");
    unlink(file, header);
    item_header parentHeader(file, newParent.offset_);
    parentHeader.ReadHeader();
    const DWORD first = parentHeader.field(kFirstChild);
    header.SetFieldValue(kPrevious, 0);
    header.SetFieldValue(kNext, first);
    header.SetFieldValue(kParent, newParent.offset_);
    parentHeader.SetFieldValue(kFirstChild, record.offset_);
    if (first != 0) linked(file, first).SetFieldValue(kPrevious, record.offset_);
    return record;
}

// ---- compaction

// Where every live record goes in the compacted file: records in tree order
// (a record, then its children's subtrees in sibling order), each with its
// offset here and there. An index holds two records for every stored file and
// is compacted while the run still holds its items, so a record takes 16
// bytes: its links are read from the record itself when it is copied and
// moved through the list sorted by the offset here.
struct FileStorageIndex::Layout {
    struct Record {
        DWORD from = 0;  // offset in this file
        DWORD to = 0;    // offset in the compacted file
    };
    std::deque<Record> records;
    std::vector<Record> byOffset;
    uint64_t size = 0;
    // The meta data record's offset here; 0 for none.
    DWORD meta = 0;

    // Header, name, data and trailer of the record at `at` in `records`.
    DWORD lengthOf(size_t at) const {
        const uint64_t end = at + 1 < records.size() ? records[at + 1].to : size;
        return static_cast<DWORD>(end - records[at].to);
    }
    // Where the live record at `from` goes; 0 (the root's offset) for none.
    DWORD moved(DWORD from) const {
        if (from == 0) return 0;
        const auto found = std::lower_bound(byOffset.begin(), byOffset.end(), from,
                                            [](const Record& record, DWORD offset) { return record.from < offset; });
        if (found == byOffset.end() || found->from != from) throw DamagedIndexError();
        return found->to;
    }
};

FileStorageIndex::Layout FileStorageIndex::layOut() {
    checkRoot();
    IndexFile& file = *file_;
    Layout layout;
    item_header root(file, 0);
    root.ReadChecked(kDownCheck);
    layout.size = kRecordOverhead + uint64_t(root.field(kNameLength)) + root.field(kDataLength);
    file.checkRecord(0, layout.size - kRecordOverhead);
    layout.records.push_back({0, 0});
    // The siblings still to visit on each open level: the next one's offset,
    // and the offsets of the parent and of the sibling visited last.
    struct Level {
        DWORD next, parent, previous;
    };
    std::vector<Level> levels;
    if (const DWORD first = root.field(kFirstChild)) levels.push_back({first, 0, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == 0) {
            levels.pop_back();
            continue;
        }
        if (layout.records.size() > file.maxRecords()) throw DamagedIndexError();
        const DWORD at = level.next;
        item_header header = linkedChild(file, at, level.parent, level.previous);
        if (header.enforced()) {
            header.verify(kDownCheck);
            header.verify(kAlongCheck);
        }
        const uint64_t length = kRecordOverhead + uint64_t(header.field(kNameLength)) + header.field(kDataLength);
        if (layout.size + length >= kFileLimit)
            fail("[ FileStorageIndex::compactTo ] file size of storage index file exceeds 4GB!");
        layout.records.push_back({at, static_cast<DWORD>(layout.size)});
        if (level.parent == 0 && layout.meta == 0 && header.field(kSign) == MetaDataType &&
            isMetaRecord(MetaDataType, 0, readName(file, header)))
            layout.meta = at;
        layout.size += length;
        level.previous = at;
        level.next = header.field(kNext);
        // Taken before the push: the push may move `level`.
        if (const DWORD child = header.field(kFirstChild)) levels.push_back({child, at, 0});
    }
    layout.byOffset.reserve(layout.records.size());
    layout.byOffset.assign(layout.records.begin(), layout.records.end());
    std::sort(layout.byOffset.begin(), layout.byOffset.end(),
              [](const Layout::Record& a, const Layout::Record& b) { return a.from < b.from; });
    // Every record names its parent and previous sibling back, so none is
    // reached twice; a record listed twice would have two places.
    const auto twice =
        std::adjacent_find(layout.byOffset.begin(), layout.byOffset.end(),
                           [](const Layout::Record& a, const Layout::Record& b) { return a.from == b.from; });
    if (twice != layout.byOffset.end()) throw DamagedIndexError();
    return layout;
}

// Every record written gets its checks, so the new file is a checked index
// once its meta data record has the mark. Checks found are verified first: a
// damaged record must not leave with new ones.
void FileStorageIndex::compactTo(const CString& path) {
    const Layout layout = layOut();
    const CString system = Util::ToSystemPath(path);
    const HANDLE out = CreateFileW(system, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) failWith(GetLastError());
    constexpr size_t kBlock = 1 << 20;
    std::string block;
    DWORD error = ERROR_SUCCESS;
    const auto flush = [&] {
        DWORD done = 0;
        if (error == ERROR_SUCCESS && !WriteFile(out, block.data(), static_cast<DWORD>(block.size()), &done, nullptr))
            error = GetLastError();
        block.clear();
    };
    try {
        for (size_t at = 0; at < layout.records.size(); ++at) {
            const DWORD length = layout.lengthOf(at);
            std::string bytes = file_->readBlock(layout.records[at].from, length,
                                                 "[ FileStorageIndex::compactTo ] can't read index record");
            auto* record = reinterpret_cast<BYTE*>(bytes.data());
            if (get32(record + length - 4) != kTrailer) throw DamagedIndexError();
            if (file_->enforces(record)) verifyRecord(bytes);
            // The root has no parent and no siblings, whatever its fields say;
            // its previous-sibling link names the meta data (see hasCheckedMark).
            const bool root = at == 0;
            for (const DWORD link : {kParent, kFirstChild, kNext, kPrevious})
                set32(record + link, root && link != kFirstChild ? 0 : layout.moved(get32(record + link)));
            if (root) set32(record + kPrevious, layout.moved(layout.meta));
            if (!root && layout.records[at].from == layout.meta)
                markChecked(bytes.data() + length - 4 - get32(record + kDataLength), get32(record + kDataLength));
            stampRecord(bytes);
            block += bytes;
            if (block.size() >= kBlock) flush();
        }
        flush();
    } catch (...) {
        CloseHandle(out);
        DeleteFileW(system);
        throw;
    }
    if (!Util::FlushAndCloseHandle(out) && error == ERROR_SUCCESS) error = GetLastError();
    if (error != ERROR_SUCCESS) {
        DeleteFileW(system);
        failWith(error);
    }
}

// ---- raw access

DWORD FileStorageIndex::getFileSize() {
    if (!file_->isOpen()) return 0;
    // A private copy is as long as its cache knows; the disk may lag behind.
    if (file_->writesBack()) return static_cast<DWORD>(file_->size);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_->handle, &size)) return 0;
    if (static_cast<uint64_t>(size.QuadPart) >= kFileLimit) fail("Index file size exceeds 4GB!");
    return static_cast<DWORD>(size.QuadPart);
}

bool FileStorageIndex::ReadData(void* buffer, DWORD length, uint64_t offset) {
    size_t read = 0;
    return file_->isOpen() && file_->readAt(offset, buffer, length, read) && read == length;
}

}  // namespace Index
