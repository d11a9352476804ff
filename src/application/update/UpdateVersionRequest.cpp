#include "application/update/UpdateVersionRequest.h"

#include <cctype>
#include <sstream>
#include <utility>

namespace Internet {

namespace {

constexpr char kAgent[] = "Brimvel Version Update connection";
constexpr long kMaxPart = 0xFFFF;

bool startsWithHttps(const std::string& address) {
    static constexpr char kScheme[] = "https://";
    if (address.size() < sizeof kScheme - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i]) return false;
    return true;
}

}  // namespace

CUpdateVersionRequest::CUpdateVersionRequest(std::string server, Fields fields)
    : InetRequest(kAgent, std::move(server), std::move(fields)) {}

InetRequest::RequestParameters CUpdateVersionRequest::GetRequestParameters() const {
    RequestParameters parameters;
    parameters.objectPath = kObjectPath;
    parameters.headers = {"Content-Type: application/x-www-form-urlencoded"};
    parameters.verb = "POST";
    parameters.noCache = true;
    return parameters;
}

// Each number is one 16-bit part of a version: anything outside that would
// spill into the next part and offer a version the server never meant. Only
// an "https://" address is taken, since the download checks certificates
// and nothing else may be fetched.
bool CUpdateVersionRequest::ParseReply(const std::string& reply) {
    std::istringstream in(reply);
    long major = -1;
    long minor = -1;
    long build = -1;
    if (!(in >> major >> minor >> build)) return false;
    if (major < 0 || minor < 0 || build < 0 || major > kMaxPart || minor > kMaxPart || build > kMaxPart) return false;
    m_offeredVersion = static_cast<uint64_t>(major) << 48 | static_cast<uint64_t>(minor) << 32 |
                       static_cast<uint64_t>(build) << 16;
    std::string address;
    if (!(in >> address) || !startsWithHttps(address)) return false;
    m_updateAddress = CString::fromUtf8(address);
    return true;
}

}  // namespace Internet
