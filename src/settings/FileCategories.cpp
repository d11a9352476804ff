/*
 * Turns the category bits and the free extension list into one comma-led extension text.
 * NormalizeExtensionList cleans the free part.
 */
#include "FileCategories.h"

#include <vector>

#include "shared/StringUtils.h"

CString FileCategoriesToExtensions(DWORD categories, const CString& extensions) {
    CString result;
    for (const settings::FileCategory& category : settings::kFileCategories) {
        if (categories & category.bit) result += CString(u",") + category.extensions;
    }
    CString free = extensions;
    NormalizeExtensionList(free);
    if (!free.IsEmpty()) result += u"," + free;
    return result;
}

void NormalizeExtensionList(CString& list) {
    std::vector<CString> parts;
    splitString(list, u',', &parts);
    CString joined;
    for (CString& part : parts) {
        // ReverseFind gives -1 when there is no ".", so Mid(0) keeps the whole part. For example,
        // " *.doc " becomes "doc".
        part = part.Mid(part.ReverseFind(u'.') + 1);
        part.Trim();
        if (part.IsEmpty()) continue;
        if (!joined.IsEmpty()) joined += u',';
        joined += part;
    }
    list = joined;
}
