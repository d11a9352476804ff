/*
 * Wraps SimpleDevice with a logged-on connection to the share: isMediaPresent connects quietly and
 * open loudly, while close with disconnect and the destructor drop it. The connected flag makes
 * repeated connects and disconnects do nothing.
 */
#include "NetworkShareDevice.h"

#include "platform/devices/NetworkConnections.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/Trace.h"

NetworkShareDevice::NetworkShareDevice(const CString& uncPath, const CString& user, const CString& password)
    : SimpleDevice(uncPath), userName(user), password(password) {
    // No rights are set on this share's folders, so guardsLevels answers false and
    // createUserStorage only makes folders.
    applySecurity = false;
}

NetworkShareDevice::~NetworkShareDevice() {
    disconnectShare();
}

bool NetworkShareDevice::connect(bool quiet) {
    if (connected) return true;
    CString message = u"Destination unreachable";
    // The host is the path up to the first backslash after the leading two: for
    // \\server\share\backup it is \\server; a path without one is used whole.
    const int serverEnd = rootPath.GetLength() > 2 ? rootPath.Find(u'\\', 2) : -1;
    const CString host = serverEnd < 0 ? rootPath : rootPath.Left(serverEnd);
    if (IsDestinationReachableW(host, nullptr)) {
        trace(u"::WNetAddConnection2 %s", rootPath);
        NETRESOURCEW resource;
        resource.dwType = RESOURCETYPE_DISK;
        resource.lpRemoteName = rootPath;
        const DWORD result = WNetAddConnection2W(&resource, password, userName, 0);
        trace(u"WNetAddConnection2 returned %i", static_cast<int>(result));
        connected = result == 0;
        // Result 0 is success; any other code becomes the reason in the thrown message. An
        // unreachable host skips the call and keeps "Destination unreachable".
        if (!connected) message = getApiErrorText(result);
    }
    if (!connected && !quiet)
        throw CriticalGeneralError(platform::translateText(u"ErrNetUserWrong") + u" \n" + rootPath + u": " + message);
    return connected;
}

void NetworkShareDevice::disconnectShare() {
    if (!connected) return;
    WNetCancelConnection2W(rootPath, 0, FALSE);
    connected = false;
}

bool NetworkShareDevice::isMediaPresent() {
    connect(true);
    return SimpleDevice::isMediaPresent();
}

bool NetworkShareDevice::open(ProgressInfo* progress) {
    connect(false);
    return SimpleDevice::open(progress);
}

bool NetworkShareDevice::close(ProgressInfo* progress, bool commit, bool disconnect) {
    if (disconnect) disconnectShare();
    return SimpleDevice::close(progress, commit, disconnect);
}
