/*
 * Keeps one process-wide, mutex-guarded list of Outlook diagnostic lines and a replaceable page
 * viewer. Lines are appended from any thread, read back joined or cleared. At the end of a run,
 * showOutlookErrors copies the viewer under the lock, writes the joined text as UTF-16LE to a
 * temporary .html file and hands its path to the viewer.
 */
#include "OutlookErrors.h"

#include <mutex>
#include <vector>

#include "backup/FileOutputTarget.h"
#include "platform/messages/UiDispatcher.h"
#include "shared/TempFiles.h"
#include "shared/TextEncodings.h"

namespace {

// The list is filled on the backup's thread, but MAPI's notification sinks
// may report on threads of their own.
std::mutex& listMutex() {
    // A function-local static is built on first use, so callers from other translation units never
    // meet it before it is constructed.
    static std::mutex mutex;
    return mutex;
}

std::vector<CString>& errorList() {
    static std::vector<CString> list;
    return list;
}

OutlookErrorPageViewer& pageViewer() {
    static OutlookErrorPageViewer viewer;
    return viewer;
}

void runViewer(const OutlookErrorPageViewer& viewer, const CString& path) {
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    if (!dispatcher) {
        viewer(path);
        return;
    }
    // sendSync blocks until the lambda has run, so capturing the viewer and the path by reference
    // cannot outlive them.
    dispatcher->sendSync([&viewer, &path] { viewer(path); });
}

}  // namespace

void setOutlookErrorPageViewer(OutlookErrorPageViewer viewer) {
    std::lock_guard lock(listMutex());
    pageViewer() = std::move(viewer);
}

void addOutlookErrorText(const CString& line) {
    std::lock_guard lock(listMutex());
    errorList().push_back(line);
}

CString getOutlookErrorsText() {
    std::lock_guard lock(listMutex());
    CString text;
    for (const CString& line : errorList()) {
        text += line;
        text += u'\n';
    }
    return text;
}

void clearOutlookErrors() {
    std::lock_guard lock(listMutex());
    errorList().clear();
}

void showOutlookErrors(bool interactive) {
    if (!interactive) return;
    OutlookErrorPageViewer viewer;
    {
        std::lock_guard lock(listMutex());
        // Leaves before any file is written when there is nothing to show or no viewer is
        // installed.
        if (errorList().empty() || !pageViewer()) return;
        // The viewer is copied so it can run after the lock is released; a viewer that adds lines
        // or replaces itself would otherwise deadlock on the mutex.
        viewer = pageViewer();
    }
    const std::string bytes = utf16LeBytes(getOutlookErrorsText());
    TempFileOutputTarget page(makeTempFileName() + u".html", u"Temporary File");
    page.write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    page.close();
    runViewer(viewer, page.fileName());
}
