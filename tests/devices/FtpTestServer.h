#pragma once
// The local FTP server of the FTP client tests (ftp_server.py), started in a
// temporary root and ended by its pid, with one connection helper per user.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "devices/ftp/EasyCurl.h"
#include "support/ScriptServer.h"

namespace devtest {

class FtpTestServer {
public:
    // Users and their switches (see ftp_server.py): "anna" with password
    // "p:w@x"; the others with "pw": "reader" (read-only), "dos" (Windows
    // SYST, DOS-style listings, dots), "dots" (UNIX listings with "." and
    // ".."), and "drop", "stall" and "full", whose data connections fail
    // after kFaultAfter bytes; "both" (a SYST naming UNIX and Windows) and
    // "quota", whose uploads fail as on a full server while setFull(true);
    // "other" and "nothing", which serve other bytes or none on download;
    // "nodelete" and "nomkdir" without those rights, "nolist" and "normdir"
    // refused NLST and RMD, and "stall0", whose transfers stall at once.
    static constexpr int kFaultAfter = 300000;

    // Plain FTP, or AUTH TLS offered with a certificate for 127.0.0.1 and
    // localhost that the server makes: signed by a test CA (caFile) or by
    // itself. Data connections of a TLS server take no faults.
    enum class Tls { Off, CaSigned, SelfSigned };

    explicit FtpTestServer(Tls tls = Tls::Off);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    int port() const { return process_->port(); }
    const std::filesystem::path& root() const { return root_; }
    // The commands the server received so far, one a line.
    std::string commandLog() const;
    void setFull(bool full) const;
    // The test CA's certificate of a TLS server.
    std::filesystem::path caFile() const { return folder_ / "ca.pem"; }

    // Trusts the test CA alone when the server offers TLS.
    std::unique_ptr<EasyCurl> connect(const std::string& user, const std::string& password,
                                      std::chrono::seconds stallTimeout = std::chrono::seconds(120)) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path root_;
    Tls tls_;
    std::optional<testsupport::ScriptServer> process_;
};

// One server for a whole suite.
class FtpServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new FtpTestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static std::unique_ptr<EasyCurl> anna() { return server->connect("anna", "p:w@x"); }

    static inline FtpTestServer* server = nullptr;
};

}  // namespace devtest
