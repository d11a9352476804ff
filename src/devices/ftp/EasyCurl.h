#pragma once
// One FTP connection: a configured libcurl easy handle that keeps its live
// connection between calls. Used by one thread at a time.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "EasyCurlParams.h"
#include "platform/CString.h"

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
    // Sets the base options again: URL, logins, time-outs, proxy, and a
    // write callback that drops any data no caller asked for.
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

    // A copy of the handle with every option set now, for a transfer on a
    // connection of its own. Throws std::runtime_error when libcurl gives none.
    CurlHandle duplicate() const;

private:
    static size_t captureReply(char* data, size_t size, size_t count, void* self);

    EasyCurlParams params_;
    CurlHandle handle_;
    CString name_;
    std::string response_;
};
