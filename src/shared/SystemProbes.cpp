/*
 * Machine queries that wrap platform calls: file creation probes, process names, network
 * interfaces and window ownership.
 */
#include "SystemProbes.h"

#include <algorithm>

#include "platform/devices/NetworkInterfaces.h"
#include "platform/files/FileProbe.h"
#include "platform/process/ProcessList.h"

bool isFolderWritable(const CString& folder) {
    // An empty folder is refused before its last character is read.
    if (folder.IsEmpty()) return false;
    // Callers pass folders with or without the separator; the probe belongs
    // inside the folder either way.
    const CString inside = folder[folder.GetLength() - 1] == u'/' ? folder : folder + u'/';
    return platform::probeFileCreation(inside + u".tempfilename");
}

bool isProcessRunning(const char16_t* exeName) {
    if (!exeName || !*exeName) return false;
    const CString wanted(exeName);
    const auto names = platform::runningProcessNames();
    // CompareNoCase on the whole name, so a name that only contains the wanted one does not match.
    return std::any_of(names.begin(), names.end(), [&](const CString& name) { return name.CompareNoCase(wanted) == 0; });
}

int countActiveNetworkInterfaces() {
    const auto interfaces = platform::networkInterfaces();
    return static_cast<int>(std::count_if(interfaces.begin(), interfaces.end(), [](const auto& i) {
        // Counts an interface only when it is both up and running and is not loopback.
        return i.up && i.running && !i.loopback;
    }));
}

bool hasActiveNetworkInterface() { return countActiveNetworkInterfaces() > 0; }

bool isOwnThreadWindow(HWND window) {
    // GetWindowThreadProcessId returns the id of the thread that created the window.
    return IsWindow(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}
