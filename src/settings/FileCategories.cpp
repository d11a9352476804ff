#include "FileCategories.h"

#include <vector>

#include "shared/StringUtils.h"

CString FileCategoriesToExtensions(DWORD categories, const CString& extensions) {
    static const char16_t* const groups[] = {u"doc,rtf,docx",
                                             u"pdf",
                                             u"jpg,jpeg,gif,bmp,tif,tiff,png,psd",
                                             u"mp3,asf,wma,lqt,mid",
                                             u"txt,htm,html,rtf",
                                             u"ppt,pps,pptx,pptm,ppsx",
                                             u"xls,xlsx",
                                             u"tmp,temp"};
    CString result;
    for (int bit = 0; bit < 8; ++bit) {
        if (categories & (1u << bit)) result += CString(u",") + groups[bit];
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
        part = part.Mid(part.ReverseFind(u'.') + 1);
        part.Trim();
        if (part.IsEmpty()) continue;
        if (!joined.IsEmpty()) joined += u',';
        joined += part;
    }
    list = joined;
}
