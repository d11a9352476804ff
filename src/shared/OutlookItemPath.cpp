#include "OutlookItemPath.h"

CString MakeOutlookItemPath(const std::vector<CString>& folders) {
    CString path(u"///O/");
    for (const CString& folder : folders) path += u'|' + folder;
    return path;
}
