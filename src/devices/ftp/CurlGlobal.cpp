#include "CurlGlobal.h"

#include <curl/curl.h>

namespace FTP {

bool initializeCurl() {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void cleanupCurl() {
    curl_global_cleanup();
}

}  // namespace FTP
