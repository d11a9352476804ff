/*
 * Turns one legacy file element into a planned 'file' record. The name is split into folder and
 * last component, and that component must be a plain name. ConvertFile then reads attributes and
 * times, plans the icon and the chunk chain through FileChunkConverter, serializes the record data
 * and appends it under the parent.
 */
#include "FileBackupItemConverter.h"

#include "FileChunkConverter.h"
#include "backup/OSerializer.h"
#include "backup/StorableItemFactory.h"
#include "shared/StringUtils.h"

namespace old_format_support {
namespace {

// All bits set: the size of a converted file is unknown.
constexpr int64_t kUnknownSize = -1;

std::unique_ptr<StorableItem> makeRecord(DWORD type, const char* kind) {
    // A null from the factory means no record class exists for the type, and the conversion stops.
    std::unique_ptr<StorableItem> record(createItemAs<StorableItem>(type, nullptr, false));
    if (!record) throw ConversionError(std::string("no record class for ") + kind + " items");
    return record;
}

}  // namespace

CString lastComponent(const CString& path) {
    int start = path.GetLength();
    while (start > 0 && path[start - 1] != u'\\' && path[start - 1] != u'/') --start;
    return path.Mid(start);
}

CString childPath(const CString& folder, const RelativePath& relative) {
    if (folder.IsEmpty()) return relative.record();
    // A folder starting with '/' is joined with '/', any other with '\'; an empty folder gives the
    // relative path joined with backslashes.
    const char16_t separator = startsWith(folder, u"/") ? u'/' : u'\\';
    return folder + separator + relative.join(separator);
}

bool FileBackupItemConverter::Convert(const xercesc::DOMElement* element, PlannedRecord& parent) {
    const LegacyItem item = LegacyItem::read(element, "FileBackupItemConverter::Convert");
    const CString fileName = lastComponent(item.name);
    if (!isPlainComponent(fileName))
        throw ConversionError("[ FileBackupItemConverter::Convert ] unusable file name '" + item.name.toUtf8() + "'");
    // Drops the name and its separator; for a bare "b.txt", 5 - 5 - 1 is clamped to 0, giving an
    // empty folder.
    const CString folder = item.name.Left(std::max(0, item.name.GetLength() - fileName.GetLength() - 1));
    return ConvertFile(item.storingName, folder, RelativePath{{fileName}}, item.encrypted, item.compressed,
                       item.storingName, parent);
}

bool FileBackupItemConverter::ConvertFile(const CString& storingName, const CString& folder, const RelativePath& name,
                                          bool encrypted, bool compressed, CString iconKey, PlannedRecord& parent) {
    // The chunk name comes first because reading the attributes takes it too.
    const CString chunkName = FileChunkConverter::chunkName(storingName, name);
    FILETIME creation{}, lastAccess{}, lastWrite{};
    DWORD attributes = GetFileAttributes(storingName, name, chunkName, &creation, &lastAccess, &lastWrite);
    ConvertIcon(iconKey, name.last(), true);
    std::unique_ptr<FileChunk> chunk = FileChunkConverter(plan).Convert(storingName, name, compressed, encrypted);

    // The 'file' record: size, last write, creation, attributes, icon key,
    // chunk chain.
    std::string data;
    OSerializer out(data);
    int64_t size = kUnknownSize;
    out.ioInt64(size);
    out.ioInt64(lastWrite);
    out.ioInt64(creation);
    out.ioInt(attributes);
    out.ioString(iconKey);
    FileChunk* chain = chunk.get();
    serializeChunkChain(out, chain);

    std::unique_ptr<StorableItem> record = makeRecord(FileItemType, "file");
    record->setMetaData(data, childPath(folder, name));
    parent.add(std::move(record));
    return true;
}

}  // namespace old_format_support
