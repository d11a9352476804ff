// What the FTP client lets the network see: TLS asked for before the login
// and used for the files too, a server certificate that fails the check
// refused by name before any login, and the server's name left to the SOCKS5
// proxy to resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "FtpTestServer.h"
#include "devices/ftp/CurlFileFind.h"
#include "devices/ftp/FTPDevice.h"
#include "devices/ftp/FTPUploader.h"
#include "devices/ftp/ListingLines.h"
#include "shared/EasyException.h"
#include "support/ScriptServer.h"
#include "support/TestEnvironment.h"

namespace {

using devtest::FtpTestServer;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t countOf(const std::vector<std::string>& lines, const std::string& wanted) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), wanted));
}

// The device's error on open, "opened" when it opens.
std::string openError(FTPDevice& device) {
    try {
        device.open(nullptr);
    } catch (const CEasyException& e) {
        return e.GetText(true).toUtf8();
    }
    return "opened";
}

TEST(FtpTls, EveryConnectionSecuresItselfBeforeTheLoginAndProtectsTheFiles) {
    FtpTestServer server(FtpTestServer::Tls::CaSigned);
    auto connection = server.connect("anna", "p:w@x");
    const std::string bytes(300000, 'b');
    {
        FTP::FTPUploader target(connection.get(), u"/stored.bin");
        EXPECT_TRUE(target.write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        target.close();
    }
    EXPECT_EQ(bytes, devtest::readFile(server.root() / "stored.bin"));
    CurlFileFind find(connection.get());
    ASSERT_TRUE(find.FindFile(u"/", true));
    EXPECT_EQ(u"stored.bin", nameFromLine(find.GetCurrentLine()));

    // The upload and the listing each ran on a connection of their own, one
    // after the other.
    const std::string log = server.commandLog();
    const std::vector<std::string> lines = linesOf(log);
    EXPECT_EQ(2u, countOf(lines, "USER anna")) << log;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "USER anna") continue;
        EXPECT_TRUE(i > 0 && lines[i - 1] == "AUTH TLS") << log;
    }
    EXPECT_EQ(2u, countOf(lines, "PROT P")) << log;
}

TEST(FtpTls, ACertificateNoCaVouchesForFailsTheOpenByNameBeforeTheLogin) {
    FtpTestServer server(FtpTestServer::Tls::SelfSigned);
    // The device trusts the system's CAs, none of which signed the server's
    // own certificate.
    const CString where = CString::fromUtf8("ftp://127.0.0.1:" + std::to_string(server.port()) + "/");
    FTPDevice device(where, u"anna", u"p:w@x", false, {}, {});
    const std::string error = openError(device);
    const std::string unavailable = FormatString(devtest::text(u"ErrPathNotAvailableFTP"), where).toUtf8();
    EXPECT_EQ(0u, error.find(unavailable)) << error;
    EXPECT_NE(std::string::npos, error.find("SSL certificate problem: self-signed certificate")) << error;

    const std::string log = server.commandLog();
    EXPECT_EQ("AUTH TLS\n", log);
}

TEST(FtpSocksProxy, LeavesTheServerNameToTheProxy) {
    testsupport::TempTree tree;
    const std::string log = (tree / "socks.log").string();
    testsupport::ScriptServer proxy(BRIMVEL_SOCKS_SERVER, log, "SOCKS stand-in");
    const CString firewall = CString::fromUtf8("wall@127.0.0.1:" + std::to_string(proxy.port()));
    FTPDevice device(u"ftp://localhost:2121/", u"anna", u"p:w@x", true, firewall, u"pw");
    // The stand-in refuses every connection it is asked for.
    EXPECT_NE("opened", openError(device));
    EXPECT_EQ("3 localhost 2121\n", devtest::readFile(log));
}

}  // namespace
