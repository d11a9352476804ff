#pragma once
// The local HTTPS server of the update tests (https_server.py), started in a
// temporary folder and ended by its pid. Its self-signed certificate for
// 127.0.0.1 and localhost, made at start, is the client's only CA (caFile). Each path answers as set with
// `serve`; every request is recorded.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ScriptServer.h"

namespace apptest {

class HttpsTestServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        // False: no Content-Length, the body ends with the connection.
        bool withLength = true;
        // Sends only that many bytes of the body, then holds the connection.
        std::optional<size_t> stallAfter;
        // Sends only that many bytes of the body, then closes the connection.
        std::optional<size_t> cutAfter;
        // Sends that many bytes of the body, then the rest after `release`.
        std::optional<size_t> holdAfter;
        // Bytes of extra header lines before the body.
        size_t headerPadding = 0;
        // A pause between body chunks of 16 KiB.
        int pauseMs = 0;
        // A Location header, when not empty.
        std::string location;
    };
    struct Request {
        std::string method;
        std::string path;
        // Names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
    };

    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return process_->port(); }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    std::filesystem::path caFile() const { return folder_ / "cert.pem"; }

    // Answers `path` with `response` from the next request on.
    void serve(const std::string& path, const Response& response);
    // The requests received so far, in order.
    std::vector<Request> requests() const;
    // Lets every held body go on.
    void release() const;

private:
    void writeRoutes() const;

    std::filesystem::path folder_;
    std::map<std::string, Response> routes_;
    std::optional<testsupport::ScriptServer> process_;
};

}  // namespace apptest
