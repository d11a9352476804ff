#pragma once
// The Outlook error list: every diagnostic line of the Extended MAPI code,
// in call order, for one backup. At its end the lines may be shown as a page
// and, when the backup failed, copied into the operation's report.
#include <functional>

#include "platform/text/CString.h"

// Shows the page at the path (UTF-16LE, no byte-order mark) modally and
// returns when the user closed it. The application installs one that shows
// the skinned page dialog; without one no page is shown.
using OutlookErrorPageViewer = std::function<void(const CString& path)>;
// Null removes the viewer.
void setOutlookErrorPageViewer(OutlookErrorPageViewer viewer);

void addOutlookErrorText(const CString& line);

// One entry, formatted printf-style with the typed formatter.
template <class... Args>
void addOutlookError(const CString& format, const Args&... args) {
    addOutlookErrorText(FormatString(format, args...));
}

// Every entry followed by a line feed; empty when there is none.
CString getOutlookErrorsText();
void clearOutlookErrors();

// Writes the lines to a temporary page, shows it and deletes it. Only an
// interactive run shows anything: a background run must never wait for a
// user, and the lines stay for its report. The viewer runs on the UI thread
// when there is one. Throws the file layer's exception when the page cannot
// be written; the lines stay as they were.
void showOutlookErrors(bool interactive);
