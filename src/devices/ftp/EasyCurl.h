#pragma once
// One FTP connection: a configured libcurl easy handle that keeps its live
// connection between calls. Used by one thread at a time. It asks for TLS
// (AUTH TLS) before logging in and, when the server offers it, protects the
// login and every data connection; a server certificate that fails the check
// ends the connection, it never falls back to plain. A server without TLS is
// spoken to in plain FTP.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "EasyCurlParams.h"
#include "platform/text/CString.h"

struct CurlHandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleCleanup>;

class EasyCurl {
public:
    // Throws std::runtime_error when libcurl gives no handle.
    EasyCurl(const CString& name, const EasyCurlParams& params);
    EasyCurl(const EasyCurl&) = delete;
    EasyCurl& operator=(const EasyCurl&) = delete;

    CURL* handle() const { return handle_.get(); }
    // Sets the base options again: URL, logins, TLS, time-outs, proxy (a
    // SOCKS5 proxy that resolves the server's name itself), and a write
    // callback that drops any data no caller asked for.
    void applyOptions();
    void setUrl();
    std::string getUrl() const { return params_.url; }
    const CString& name() const { return name_; }

    // Sends one command, logging in first when the handle has no live
    // connection. Answers libcurl's result (0 on success); a command with a
    // CR, LF or NUL is refused unsent (CURLE_BAD_FUNCTION_ARGUMENT).
    int sendCommand(const CString& command, bool captureResponse);
    // The server's replies during the last sendCommand with capture.
    std::string getResponse() const { return response_; }
    // libcurl's text for a result of this handle that is a failed TLS
    // handshake or a refused server certificate (it names the certificate
    // problem); empty for any other result.
    std::string tlsFailureText(int result) const;
    // Whether the result is a server certificate that could not be verified
    // (one the CAs do not vouch for, or CAs that cannot be read).
    static bool isCertificateFailure(int result);

    // A copy of the handle with every option set now, for a transfer on a
    // connection of its own; it writes no error text into this connection's.
    // Throws std::runtime_error when libcurl gives none.
    CurlHandle duplicate() const;

private:
    static size_t captureReply(char* data, size_t size, size_t count, void* self);

    EasyCurlParams params_;
    CurlHandle handle_;
    CString name_;
    std::string response_;
    char errorText_[CURL_ERROR_SIZE] = {};
};
