#pragma once
// The root of everything kept as a record in a storage index: a type code,
// a record name and a data block.
#include <cstdint>
#include <string>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

// Four characters whose little-endian bytes spell the code in the file.
constexpr DWORD makeTypeCode(const char (&code)[5]) {
    return static_cast<DWORD>(static_cast<unsigned char>(code[0])) |
           static_cast<DWORD>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(code[3])) << 24;
}

// The record types of a storage; codes are case-sensitive.
enum StorableItemType : DWORD {
    ChunkType = makeTypeCode("chnk"),
    MetaDataType = makeTypeCode("info"),
    PasswordCheckType = makeTypeCode("pwch"),
    FolderVersionControlType = makeTypeCode("fvci"),
    StorageVersionControlType = makeTypeCode("vcDB"),
    FileItemType = makeTypeCode("file"),
    FolderItemType = makeTypeCode("fldr"),
    FileTypeItemType = makeTypeCode("ftyp"),
    FileTypeCollectionType = makeTypeCode("ftco"),
    VersionedFileItemType = makeTypeCode("filV"),
    OutlookItemType = makeTypeCode("msol"),
    OutlookFolderType = makeTypeCode("ofld"),
    Outlook97ItemType = makeTypeCode("ol97"),
    OutlookExpressItemType = makeTypeCode("olex"),
    OutlookExpressItem2Type = makeTypeCode("oex2"),
    OutlookExpressAccountsType = makeTypeCode("xacc"),
    OutlookExpressFolderType = makeTypeCode("xfld"),
    OutlookExpressAccounts2Type = makeTypeCode("xac2"),
    WindowsMailAccountsType = makeTypeCode("wmac"),
    MessageMapType = makeTypeCode("oemm"),
};

class StorableItem {
public:
    virtual DWORD getType() const = 0;
    virtual void serialize(std::string& data, CString& name) = 0;
    virtual void setMetaData(const std::string& data, const CString& name) = 0;
    virtual ~StorableItem() = default;
};
