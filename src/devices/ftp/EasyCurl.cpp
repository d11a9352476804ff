/*
 * Wraps one libcurl easy handle configured from params_. The constructor and applyOptions set the
 * base options. sendCommand and CurlFileFind add options for a single transfer and clear them
 * again, so the handle goes back to its base state between calls. errorText_ is this handle's
 * libcurl error buffer, which tlsFailureText reads. duplicate copies the handle for use on another
 * thread and detaches that buffer from the copy.
 */
#include "EasyCurl.h"

#include <stdexcept>

#include "CurlSList.h"
#include "FtpText.h"

namespace {

constexpr long kConnectTimeoutSeconds = 120;

// libcurl's own default writes to stdout, and to a null stream once the data
// pointer was reset: whatever no caller asked for is dropped instead.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Only these results count as TLS failures, the ones tlsFailureText names.
bool isTlsFailure(int result) {
    switch (result) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CIPHER:
            return true;
        default:
            return false;
    }
}

}  // namespace

EasyCurl::EasyCurl(const CString& name, const EasyCurlParams& params)
    : params_(params), handle_(curl_easy_init()), name_(name) {
    // Throwing before applyOptions means no object exists with a null handle.
    if (!handle_) throw std::runtime_error("[ EasyCurl::EasyCurl ] curl_easy_init() returns NULL");
    applyOptions();
}

void EasyCurl::applyOptions() {
    CURL* h = handle_.get();
    curl_easy_setopt(h, CURLOPT_URL, params_.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    // libcurl writes the text of a failure into errorText_ during a perform; the buffer lives as
    // long as this object.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
    // The password and the storage's files cross the network inside TLS
    // whenever the server can; only a server that refuses AUTH gets them in
    // plain. Once TLS is agreed, an unverified certificate is an error.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the host it connected to.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!params_.caFile.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, params_.caFile.c_str());
        // The CA directory is cleared so that only the named file's CA is trusted; with no file,
        // libcurl's default CA store stays.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(h, CURLOPT_USERNAME, params_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, params_.password.c_str());
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPRT, 0L);
    // No signals are used for time-outs, which libcurl needs when handles run outside the main
    // thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    const long stall = static_cast<long>(params_.stallTimeout.count());
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A transfer below 1 byte per second for stall seconds fails: with the default of 120, two
    // minutes without a byte end it.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    // Port 0 leaves the port the URL or the scheme gives.
    if (params_.port != 0) curl_easy_setopt(h, CURLOPT_PORT, static_cast<long>(params_.port));
    if (!params_.useProxy) return;
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(h, CURLOPT_PROXY, params_.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, params_.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, params_.proxyPassword.c_str());
    // The proxy resolves the server's name: the local network learns only
    // the proxy's.
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5_HOSTNAME));
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (params_.proxyPort != 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(params_.proxyPort));
}

void EasyCurl::setUrl() {
    curl_easy_setopt(handle_.get(), CURLOPT_URL, params_.url.c_str());
}

size_t EasyCurl::captureReply(char* data, size_t size, size_t count, void* self) {
    // Every reply line of the command is kept. Answering the full count lets libcurl go on.
    static_cast<EasyCurl*>(self)->response_.append(data, size * count);
    return size * count;
}

int EasyCurl::sendCommand(const CString& command, bool captureResponse) {
    const std::string text = command.toUtf8();
    // A refused command leaves the handle untouched, since no option has been set yet.
    if (!FTP::isSafeArgument(text)) return CURLE_BAD_FUNCTION_ARGUMENT;
    CurlSList commands(true);
    if (!commands.append(text)) return CURLE_OUT_OF_MEMORY;
    CURL* h = handle_.get();
    curl_easy_setopt(h, CURLOPT_QUOTE, commands.get());
    // NOBODY makes the perform log in if needed and run the quoted command without a data
    // transfer.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (captureResponse) {
        response_.clear();
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &EasyCurl::captureReply);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    }
    const CURLcode result = curl_easy_perform(h);
    if (captureResponse) {
        curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, nullptr);
    }
    // QUOTE is cleared before the owning list is freed at return, so the handle never points at
    // freed nodes.
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    return result;
}

std::string EasyCurl::tlsFailureText(int result) const {
    if (!isTlsFailure(result)) return {};
    // The buffer's detail, such as the certificate problem, is preferred; otherwise libcurl's
    // generic text for the code.
    if (errorText_[0] != '\0') return errorText_;
    return curl_easy_strerror(static_cast<CURLcode>(result));
}

bool EasyCurl::isCertificateFailure(int result) {
    return result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_ISSUER_ERROR ||
           result == CURLE_SSL_CACERT_BADFILE;
}

CurlHandle EasyCurl::duplicate() const {
    CurlHandle copy(curl_easy_duphandle(handle_.get()));
    if (!copy) throw std::runtime_error("[ EasyCurl::duplicate ] curl_easy_duphandle() returns NULL");
    // The copy runs on a transfer thread: it must not write into this
    // connection's buffer.
    curl_easy_setopt(copy.get(), CURLOPT_ERRORBUFFER, nullptr);
    return copy;
}
