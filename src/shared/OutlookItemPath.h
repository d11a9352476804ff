#pragma once
// The item path of the Outlook mail item: "///O/" followed by "|" and each
// chosen folder name. Here rather than in the Outlook area because the
// realtime collector builds it too.
#include <vector>

#include "platform/text/CString.h"

CString MakeOutlookItemPath(const std::vector<CString>& folders);
// The folder names of such a path ("///O/" compared case-sensitively); empty
// for any other text.
std::vector<CString> ParseOutlookItemPath(const CString& path);
