#pragma once
// The connection settings as libcurl takes them: UTF-8 strings, the logins
// kept apart from their passwords so that a ":" in a name cannot split them
// wrongly.
#include <chrono>
#include <string>

#include "FtpSettings.h"

struct EasyCurlParams {
    explicit EasyCurlParams(const FTPConnectionSettings& settings);

    // Scheme and host only.
    std::string url;
    std::string user;
    std::string password;
    int port = 0;
    bool useProxy = false;
    std::string proxy;
    std::string proxyUser;
    std::string proxyPassword;
    int proxyPort = 0;
    // A server that sends or takes no byte, or gives no reply, for this long
    // has failed.
    std::chrono::seconds stallTimeout{120};
    // The only CA certificate a TLS server's certificate may chain to; empty
    // (as the program always leaves it) trusts the system's CAs. The tests
    // name their own CA here, or with setTrustedCaFile.
    std::string caFile;
};

// The caFile of the params made from now on; empty, as the program leaves
// it, for the system's CAs. The tests of whole runs trust their own CA so.
void setTrustedCaFile(std::string file);
