/*
 * Starts and stops libcurl's global state and ties the FTP device maker to it, so the factory
 * builds FTPDevice objects only between a successful initializeCurl and cleanupCurl.
 */
#include "CurlGlobal.h"

#include <curl/curl.h>

#include <memory>

#include "FTPDevice.h"
#include "devices/DeviceFactory.h"

namespace FTP {

bool initializeCurl() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    registerDeviceMaker(DeviceKind::Ftp, [](const DeviceSettings& s) {
        return std::make_shared<FTPDevice>(s.path, s.user, s.password, s.useProxy, s.proxyUser, s.proxyPassword);
    });
    return true;
}

void cleanupCurl() {
    // The maker is removed before the global cleanup, so no new device is made afterwards.
    registerDeviceMaker(DeviceKind::Ftp, {});
    curl_global_cleanup();
}

}  // namespace FTP
