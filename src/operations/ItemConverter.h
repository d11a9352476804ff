#pragma once
// The common part of the converters that turn one legacy item of an
// old-format storage into records of the new index (see ConversionPlan).
// Each converter is made on the stack for one legacy item.
#include <xercesc/dom/DOMElement.hpp>

#include "ConversionPlan.h"

namespace old_format_support {

// What every legacy item says about itself.
struct LegacyItem {
    CString name;
    CString storingName;
    bool compressed = false;
    bool encrypted = false;
    // Seconds since 1970 UTC.
    int64_t backupTime = 0;
    CString additionalInfo;

    // Throws std::runtime_error for a null element, ConversionError for a
    // storing name that is not one plain name.
    static LegacyItem read(const xercesc::DOMElement* element, const char* caller);
};

CString attributeOf(const xercesc::DOMElement* element, const char16_t* name);

class ItemConverter {
public:
    explicit ItemConverter(ConversionPlan& plan) : plan(plan) {}
    virtual ~ItemConverter() = default;
    ItemConverter(const ItemConverter&) = delete;
    ItemConverter& operator=(const ItemConverter&) = delete;

    // The data file's attributes and times: of the old file, or of the chunk
    // file once it was moved. A file that cannot be read gives the archive
    // attribute and leaves the times as they were.
    DWORD GetFileAttributes(const CString& storingName, const RelativePath& name, const CString& chunkName,
                            FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
    // The directory attribute when the folder cannot be read.
    DWORD GetFolderAttributes(const CString& storingName, const RelativePath& subPath);
    // "storeTime" read as hexadecimal into 32 bits; 0 when missing or unreadable.
    static int64_t GetBackupTime(const xercesc::DOMElement* element);
    // In: an item's storing name whose icon file S + ".dat" may exist, or
    // empty. Out: the icon cache key; an icon file is planned for copying
    // into the user's icons folder. Without an icon file the key is that of
    // the desktop's icon for fileName (a folder's unless isFile).
    void ConvertIcon(CString& iconKey, const CString& fileName, bool isFile);

protected:
    ConversionPlan& plan;
};

}  // namespace old_format_support
