#pragma once
// What every connection to the update server shares: HTTPS only (also after
// a redirect), certificates checked, no signals, a bounded connect and a
// transfer that ends when nothing arrives for two minutes. The CA file named
// by BRIMVEL_UPDATE_CA_FILE, when set, is the only one trusted: the tests'
// local server uses it; the program otherwise trusts the system's CAs.
#include <curl/curl.h>

namespace Internet {

inline constexpr char kUpdateCaFileVariable[] = "BRIMVEL_UPDATE_CA_FILE";

// Sets those options on `handle`; false when libcurl refused one.
bool applyUpdateConnectionOptions(CURL* handle);

}  // namespace Internet
