/*
 * Builds and reads the Outlook item path; folders Inbox and Sent make "///O/|Inbox|Sent".
 */
#include "OutlookItemPath.h"

#include "StringUtils.h"

CString MakeOutlookItemPath(const std::vector<CString>& folders) {
    CString path(u"///O/");
    for (const CString& folder : folders) path += u'|' + folder;
    return path;
}

std::vector<CString> ParseOutlookItemPath(const CString& path) {
    std::vector<CString> folders;
    if (startsWith(path, u"///O/")) tokenize(path.Mid(5), u'|', folders);
    return folders;
}
