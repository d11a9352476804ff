#pragma once
// Where the update server is, and what every connection to it shares: HTTPS
// only, no redirect followed by libcurl (a caller that follows one checks
// its target first), certificates checked against the system's CAs, no
// signals, a bounded connect and a transfer that ends when nothing
// arrives for two minutes. In a build made for tests (BRIMVEL_UPDATE_OVERRIDES)
// the programs in the build folder let two variables point all of it at the
// tests' local server: BRIMVEL_UPDATE_SERVER names the server and
// BRIMVEL_UPDATE_CA_FILE the only CA trusted. Any other build, and any
// installed copy, ignores them.
#include <curl/curl.h>

#include <optional>
#include <string>

namespace Internet {

inline constexpr char kUpdateServerVariable[] = "BRIMVEL_UPDATE_SERVER";
inline constexpr char kUpdateCaFileVariable[] = "BRIMVEL_UPDATE_CA_FILE";

// Whether this program honours those two variables.
bool testOverridesHonoured();

// The host (and port) the program was built with, or the tests' server.
std::string updateServer();

// Sets those options on `handle`; false when libcurl refused one.
bool applyUpdateConnectionOptions(CURL* handle);

// An offered download the program fetches and hands to the desktop's opener.
struct UpdatePackage {
    // The address as libcurl reads it, which is what gets fetched.
    std::string address;
    // The file type it is, with its dot: one the program is distributed as.
    std::string suffix;
};

// The offer at `address` when it is an "https://" address on `server`
// ("host" or "host:port", compared by host and port, the default port being
// 443) naming a file of a type the program is distributed as: only a
// Debian package (".deb"). Anything else is refused, since the desktop's
// opener may run or install whatever it is given.
std::optional<UpdatePackage> acceptedUpdatePackage(const std::string& address, const std::string& server);

// The target of a redirect from the accepted download `from` when it passes
// the same rule on the same host and port: a download never leaves the
// update server.
std::optional<UpdatePackage> acceptedRedirect(const std::string& target, const std::string& from);

}  // namespace Internet
