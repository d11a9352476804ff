#pragma once
// The lines of the Outlook error list, for tests that compare them exactly.
#include <vector>

#include "outlook/OutlookErrors.h"

namespace outlooktest {

inline std::vector<CString> errorLines() {
    std::vector<CString> lines;
    const CString text = getOutlookErrorsText();
    int start = 0;
    for (int end = text.Find(u'\n'); end >= 0; end = text.Find(u'\n', start)) {
        lines.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace outlooktest
