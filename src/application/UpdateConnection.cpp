/*
 * Sets up libcurl handles that connect to the update server and names that server. In a build with
 * BRIMVEL_UPDATE_OVERRIDES, non-empty environment variables can replace the host and the trusted
 * CA file.
 */
#include "UpdateConnection.h"

#include <cstdlib>

namespace Internet {

namespace {

constexpr long kConnectTimeoutSeconds = 120;
// Combined with a low-speed limit of 1 byte per second, a transfer ends after 120 seconds of
// receiving less than that.
constexpr long kStallSeconds = 120;
constexpr long kMaxRedirects = 5;

// The variable's value in a build made for tests; null otherwise or when it
// is not set.
const char* testOverride([[maybe_unused]] const char* name) {
#ifdef BRIMVEL_UPDATE_OVERRIDES
    const char* value = std::getenv(name);
    if (value && *value) return value;
#endif
    return nullptr;
}

}  // namespace

std::string updateServer() {
    // An empty variable counts as unset, so the built-in host is used.
    if (const char* server = testOverride(kUpdateServerVariable)) return server;
    return BRIMVEL_UPDATE_HOST;
}

bool applyUpdateConnectionOptions(CURL* handle) {
    // The && chain stops at the first option libcurl refuses and leaves the later ones unset.
    bool ok = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds) == CURLE_OK;
    if (const char* caFile = testOverride(kUpdateCaFileVariable); ok && caFile) {
        ok = curl_easy_setopt(handle, CURLOPT_CAINFO, caFile) == CURLE_OK &&
             curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    return ok;
}

}  // namespace Internet
