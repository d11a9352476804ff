/*
 * Starts a local FTP server process for the FTP client tests and gives them connections to it. A
 * gtest environment, registered at static initialisation, sets libcurl up before any test and
 * cleans it up after the last. The constructor makes a temporary folder holding the served root,
 * writes a JSON config that points the server at that root, a command log, a full-flag file, the
 * TLS folder and the user table, and then starts the process on that config. The destructor stops
 * the process before it removes the folder. commandLog, setFull and caFile all work on files in
 * that same folder.
 */
#include <gtest/gtest.h>

#include "FtpTestServer.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "devices/ftp/CurlGlobal.h"

namespace devtest {

namespace {

// libcurl is set up once for the test binary, as the program does at start.
class CurlEnvironment : public ::testing::Environment {
public:
    // Every test needs libcurl set up, so a failed initialisation is reported as a fatal failure
    // here rather than inside some later test.
    void SetUp() override { ASSERT_TRUE(FTP::initializeCurl()); }
    void TearDown() override { FTP::cleanupCurl(); }
};

// gtest takes ownership of the environment. The pointer is kept only so that the registration runs
// while statics are initialised, before the tests start.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// The switch values are passed to the server as they stand. The byte counts of 300000 must stay
// equal to FtpTestServer::kFaultAfter, because the tests check transferred sizes against that
// constant.
constexpr char kUsers[] = R"([
  {"name": "anna", "password": "p:w@x"},
  {"name": "reader", "password": "pw", "write": false},
  {"name": "dos", "password": "pw", "dos": true, "dots": true},
  {"name": "dots", "password": "pw", "dots": true},
  {"name": "drop", "password": "pw", "drop_after": 300000},
  {"name": "stall", "password": "pw", "stall_after": 300000},
  {"name": "full", "password": "pw", "full_after": 300000},
  {"name": "both", "password": "pw", "syst": "215 UNIX emulated by Windows_NT"},
  {"name": "quota", "password": "pw", "flagged_full": true},
  {"name": "other", "password": "pw", "download": "other"},
  {"name": "nothing", "password": "pw", "download": "nothing"},
  {"name": "nodelete", "password": "pw", "perm": "elrafmwMT"},
  {"name": "nomkdir", "password": "pw", "perm": "elradfwMT"},
  {"name": "nolist", "password": "pw", "refuse": ["NLST"]},
  {"name": "normdir", "password": "pw", "refuse": ["RMD"]},
  {"name": "stall0", "password": "pw", "stall_after": 0}
])";

}  // namespace

FtpTestServer::FtpTestServer(Tls tls) : tls_(tls) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable array
    // and not a string literal.
    char name[] = "/tmp/brimvel-ftp-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder for the FTP server");
    folder_ = name;
    root_ = folder_ / "root";
    std::filesystem::create_directory(root_);
    const std::filesystem::path config = folder_ / "server.json";
    // The paths are written between JSON quotes without escaping. The mkdtemp name under /tmp
    // keeps the text valid. Because the ofstream is a temporary, it is flushed and closed at the
    // end of this statement, before the server is started on the next line. Tls::Off writes null,
    // CaSigned writes "ca-signed" and SelfSigned writes "self-signed".
    std::ofstream(config) << R"({"root": ")" << root_.string() << R"(", "log": ")"
                          << (folder_ / "commands.log").string() << R"(", "full_flag": ")"
                          << (folder_ / "full").string() << R"(", "tls_folder": ")" << folder_.string()
                          << R"(", "tls": )"
                          << (tls == Tls::Off        ? "null"
                              : tls == Tls::CaSigned ? R"("ca-signed")"
                                                     : R"("self-signed")")
                          << R"(, "users": )" << kUsers << "}";
    process_.emplace(BRIMVEL_FTP_SERVER, config.string(), "FTP test server");
}

FtpTestServer::~FtpTestServer() {
    // The server is stopped first, so it no longer writes its log or serves files from the folder
    // while the folder is removed.
    process_.reset();
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string FtpTestServer::commandLog() const {
    // If the log does not exist yet, the stream fails to open and the iterator pair yields an
    // empty string.
    std::ifstream in(folder_ / "commands.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The config names this path as full_flag, so creating or removing the file switches the condition
// on the server side. Removing a file that is already absent just returns false.
void FtpTestServer::setFull(bool full) const {
    if (full)
        std::ofstream(folder_ / "full") << "full";
    else
        std::filesystem::remove(folder_ / "full");
}

std::unique_ptr<EasyCurl> FtpTestServer::connect(const std::string& user, const std::string& password,
                                                 std::chrono::seconds stallTimeout) const {
    FTPConnectionSettings settings;
    settings.server = u"ftp://127.0.0.1";
    settings.path = u"/";
    settings.user = CString::fromUtf8(user);
    settings.password = CString::fromUtf8(password);
    settings.port = port();
    EasyCurlParams params(settings);
    params.stallTimeout = stallTimeout;
    // Only the test CA file is given, and only when the server offers TLS. A plain server gets no
    // CA setting.
    if (tls_ != Tls::Off) params.caFile = caFile().string();
    return std::make_unique<EasyCurl>(u"StorageData", params);
}

}  // namespace devtest
