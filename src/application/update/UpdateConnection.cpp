#include "application/update/UpdateConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

namespace Internet {

namespace {

constexpr long kConnectTimeoutSeconds = 120;
constexpr long kStallSeconds = 120;
// What Brimvel is distributed as: the Debian package a staged install makes.
constexpr const char* kPackageSuffixes[] = {".deb"};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

#ifdef BRIMVEL_UPDATE_OVERRIDES
// The build folder's own programs: the program in its bin folder and the
// test binaries below tests. An installed copy lies elsewhere, also one
// installed below the build folder.
bool runsFromBuildFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::canonical("/proc/self/exe", error);
    if (error) return false;
    const fs::path build = fs::canonical(BRIMVEL_UPDATE_OVERRIDES_BUILD_DIR, error);
    if (error) return false;
    const fs::path folder = program.parent_path();
    if (folder == build / "bin") return true;
    const fs::path inside = folder.lexically_relative(build / "tests");
    return !inside.empty() && *inside.begin() != "..";
}
#endif

// The variable's value in a program of a build made for tests; null
// otherwise or when it is not set.
const char* testOverride([[maybe_unused]] const char* name) {
    if (!testOverridesHonoured()) return nullptr;
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// libcurl's own parser, so that what is checked is what gets fetched.
Url parsedUrl(const std::string& address) {
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return nullptr;
    return url;
}

std::optional<std::string> urlPart(const Url& url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url.get(), part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

// Scheme and host names do not depend on case.
std::optional<std::string> lowerPart(const Url& url, CURLUPart part, unsigned flags = 0) {
    std::optional<std::string> text = urlPart(url, part, flags);
    if (text)
        std::transform(text->begin(), text->end(), text->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool sameHttpsServer(const Url& offer, const Url& server) {
    const std::optional<std::string> scheme = lowerPart(offer, CURLUPART_SCHEME);
    const std::optional<std::string> host = lowerPart(offer, CURLUPART_HOST);
    const std::optional<std::string> port = urlPart(offer, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return scheme == "https" && host && host == lowerPart(server, CURLUPART_HOST) && port &&
           port == urlPart(server, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// The suffix of the file the path's last segment names, when it is one of
// the distributed types; empty otherwise.
std::string packageSuffix(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const char* suffix : kPackageSuffixes) {
        const std::string wanted(suffix);
        if (name.size() > wanted.size() && name.ends_with(wanted)) return wanted;
    }
    return {};
}

}  // namespace

bool testOverridesHonoured() {
#ifdef BRIMVEL_UPDATE_OVERRIDES
    static const bool honoured = runsFromBuildFolder();
    return honoured;
#else
    return false;
#endif
}

std::string updateServer() {
    if (const char* server = testOverride(kUpdateServerVariable)) return server;
    return BRIMVEL_UPDATE_HOST;
}

bool applyUpdateConnectionOptions(CURL* handle) {
    bool ok = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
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

std::optional<UpdatePackage> acceptedUpdatePackage(const std::string& address, const std::string& server) {
    const Url offer = parsedUrl(address);
    const Url own = parsedUrl("https://" + server + "/");
    if (!offer || !own || !sameHttpsServer(offer, own)) return std::nullopt;
    const std::optional<std::string> path = urlPart(offer, CURLUPART_PATH);
    const std::optional<std::string> whole = urlPart(offer, CURLUPART_URL);
    if (!path || !whole) return std::nullopt;
    std::string suffix = packageSuffix(*path);
    if (suffix.empty()) return std::nullopt;
    return UpdatePackage{*whole, std::move(suffix)};
}

std::optional<UpdatePackage> acceptedRedirect(const std::string& target, const std::string& from) {
    const Url source = parsedUrl(from);
    if (!source) return std::nullopt;
    const std::optional<std::string> host = urlPart(source, CURLUPART_HOST);
    const std::optional<std::string> port = urlPart(source, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || !port) return std::nullopt;
    return acceptedUpdatePackage(target, *host + ":" + *port);
}

}  // namespace Internet
