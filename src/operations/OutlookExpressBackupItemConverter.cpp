/*
 * Converts a legacy Outlook Express item into an "olex" record with one converted folder record
 * per mail folder named in additional_info. Each folder record carries the folder's data file as
 * its one chunk. Convert adds the item record to the parent first; AddMailFolderList then splits
 * the folder tokens and hands each to CreateFolderItem. CreateFolderItem parses the token with
 * ParseFolderToken, checks the path parts and plans the chunk. Badly shaped tokens are skipped,
 * while unusable path parts throw ConversionError and stop the conversion.
 */
#include "OutlookExpressBackupItemConverter.h"

#include "FileBackupItemConverter.h"
#include "FileChunkConverter.h"
#include "Outlook97BackupItemConverter.h"
#include "backup/ConvertedRecord.h"
#include "backup/StorableItemFactory.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"

namespace old_format_support {
namespace {

// The file name without its extension (from the last ".").
CString withoutExtension(const CString& fileName) {
    // Cuts at the last dot only: "a.b.dbx" gives "a.b", and a name without a dot is returned
    // whole.
    const int dot = fileName.ReverseFind(u'.');
    return dot < 0 ? fileName : fileName.Left(dot);
}

}  // namespace

bool OutlookExpressBackupItemConverter::Convert(const xercesc::DOMElement* element, PlannedRecord& parent) {
    if (!element)
        throw std::runtime_error("[ OutlookExpressBackupItemConverter::Convert ] invalid parameters (NULL pointers)");
    const LegacyItem item = LegacyItem::read(element, "OutlookExpressBackupItemConverter::Convert");
    try {
        std::unique_ptr<StorableItem> record(createItemAs<StorableItem>(OutlookExpressItemType, nullptr, false));
        if (!record) throw ConversionError("no record class for Outlook Express items");
        // The item record is in the parent before its folders are built. If a later folder throws
        // a non-ConversionError exception, Convert returns false but the record stays with the
        // folders already added.
        PlannedRecord& itemRecord = parent.add(std::move(record));
        AddMailFolderList(item.additionalInfo, item.storingName, item.compressed, item.encrypted, itemRecord);
        return true;
    } catch (const ConversionError&) {
        throw;
    } catch (const std::exception& error) {
        trace(u"[ OutlookExpressBackupItemConverter::Convert ] catch std::exception\nerror report : %S", error.what());
        return false;
    }
}

void OutlookExpressBackupItemConverter::AddMailFolderList(const CString& additionalInfo, const CString& storingName,
                                                          bool compressed, bool encrypted, PlannedRecord& itemRecord) {
    std::vector<CString> tokens;
    tokenize(additionalInfo, u'|', tokens);
    // No folders means an item record with no children, and Convert still reports success.
    if (tokens.empty()) {
        trace(
            u"[ OutlookExpressBackupItemConverter::AddMailFolderList ] Can't found any folders in "
            u"'additional_info'");
        return;
    }
    // CreateFolderItem's false result is ignored, so one bad token does not keep the other folders
    // out.
    for (const CString& token : tokens) CreateFolderItem(token, storingName, compressed, encrypted, itemRecord);
}

bool OutlookExpressBackupItemConverter::ParseFolderToken(const CString& token, CString& folderPath, CString& identity,
                                                         CString& fileName) {
    if (token.IsEmpty()) return false;
    std::vector<CString> parts;
    tokenize(token, u'>', parts);
    // Exactly one '>' is accepted; for example "Id/Inbox>Inbox.dbx" splits into "Id/Inbox" and
    // "Inbox.dbx".
    if (parts.size() != 2) {
        trace(u"[ OutlookExpressBackupItemConverter::ParseFolderToken ] Can't tokenize string : %s", token);
        return false;
    }
    folderPath = parts[0];
    fileName = lastComponent(parts[1]);
    std::vector<CString> ids;
    tokenize(folderPath, u'/', ids);
    // The folder path must have exactly two '/'-separated parts. "Id/Inbox" gives the identity
    // "Id", while "Id/Sub/Inbox" is rejected.
    if (ids.size() != 2) {
        trace(u"[ OutlookExpressBackupItemConverter::ParseFolderToken ] can't extract iedntity name, string : %s",
              folderPath);
        return false;
    }
    identity = ids[0];
    return true;
}

bool OutlookExpressBackupItemConverter::CreateFolderItem(const CString& token, const CString& storingName,
                                                         bool compressed, bool encrypted, PlannedRecord& itemRecord) {
    CString folderPath, identity, fileName;
    if (!ParseFolderToken(token, folderPath, identity, fileName)) {
        trace(u"[ OutlookExpressBackupItemConverter::CreateFolderItem ] Can't tokenize folder string");
        return false;
    }
    const CString dataName = withoutExtension(fileName);
    // Unlike a malformed token, which is only traced and skipped, path parts that are not plain
    // components end the whole conversion.
    if (!isPlainComponent(identity) || !isPlainComponent(dataName))
        throw ConversionError("unusable mail folder token '" + token.toUtf8() + "'");
    // The stored data is looked up as identity/name-without-extension, e.g. "Id/Inbox" for
    // "Inbox.dbx".
    const RelativePath data{{identity, dataName}};
    FILETIME creation{}, lastAccess{}, lastWrite{};
    GetFileAttributes(storingName, data, FileChunkConverter::chunkName(storingName, data), &creation, &lastAccess,
                      &lastWrite);
    ConvertedRecord* converted = nullptr;
    std::unique_ptr<StorableItem> record = makeConvertedRecord(OutlookExpressFolderType, converted);
    // The record keeps the full folder path and the file name with its extension, plus the file's
    // last-write time.
    converted->setInfo({folderPath, fileName, lastWrite});
    converted->setChunk(FileChunkConverter(plan).Convert(storingName, data, compressed, encrypted).release());
    itemRecord.add(std::move(record));
    return true;
}

}  // namespace old_format_support
