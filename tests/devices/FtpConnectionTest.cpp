// Commands and listings over a connection to the local test server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FtpTestServer.h"
#include "devices/ftp/CurlFileFind.h"
#include "devices/ftp/ListingLines.h"
#include "shared/EasyException.h"

namespace {

using devtest::FtpTestServer;

// Connects to the local server shared by the suite. Helpers write straight into its root and
// collect raw listing lines.
class FtpConnection : public devtest::FtpServerSuite {
protected:
    // Parent folders are created first, since the stream would fail silently on a missing folder.
    static void write(const std::filesystem::path& relative, const std::string& bytes) {
        const std::filesystem::path path = server->root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // FindFile starts the listing and reports whether a first line exists. FindNextFile advances
    // until it returns false, and each raw line is kept unparsed.
    static std::vector<CString> list(EasyCurl& connection, const CString& path, bool useList) {
        CurlFileFind find(&connection);
        std::vector<CString> lines;
        for (bool more = find.FindFile(path, useList); more; more = find.FindNextFile())
            lines.push_back(find.GetCurrentLine());
        return lines;
    }
};

// sendCommand returns 0 on success and libcurl's error code otherwise. The reader account is
// refused MKD, and the server root shows nothing was created.
TEST_F(FtpConnection, SendCommandAnswersLibcurlsResult) {
    auto connection = anna();
    EXPECT_EQ(connection->sendCommand(u"NOOP", false), 0);
    EXPECT_NE(connection->sendCommand(u"DELE /no-such-file", false), 0);
    EXPECT_EQ(connection->sendCommand(u"MKD /made", false), 0);
    EXPECT_TRUE(std::filesystem::is_directory(server->root() / "made"));
    auto reader = server->connect("reader", "pw");
    EXPECT_NE(reader->sendCommand(u"MKD /refused", false), 0);
    EXPECT_FALSE(std::filesystem::exists(server->root() / "refused"));
}

// With the second argument true the reply text is kept for getResponse. The dos account answers
// SYST as Windows_NT, the others as UNIX.
TEST_F(FtpConnection, CapturesTheReplyText) {
    auto dos = server->connect("dos", "pw");
    ASSERT_EQ(dos->sendCommand(u"SYST", true), 0);
    EXPECT_NE(dos->getResponse().find("215 Windows_NT"), std::string::npos) << dos->getResponse();
    auto unix = anna();
    ASSERT_EQ(unix->sendCommand(u"SYST", true), 0);
    EXPECT_NE(unix->getResponse().find("215 UNIX"), std::string::npos) << unix->getResponse();
}

// A password containing ':' and '@' must still log in, so these characters must reach the server
// intact. A wrong password and an unknown user both give CURLE_LOGIN_DENIED.
TEST_F(FtpConnection, LoginsWithColonAndAtSignAndRefusesWrongPassword) {
    EXPECT_EQ(server->connect("anna", "p:w@x")->sendCommand(u"NOOP", false), 0);
    EXPECT_EQ(server->connect("anna", "p:w@y")->sendCommand(u"NOOP", false), CURLE_LOGIN_DENIED);
    EXPECT_EQ(server->connect("nobody", "pw")->sendCommand(u"NOOP", false), CURLE_LOGIN_DENIED);
}

// Commands with CR, LF, CR LF or an embedded NUL are rejected with CURLE_BAD_FUNCTION_ARGUMENT
// before anything is sent. The surviving keep.dat and the server's command log confirm that no
// DELE went out.
TEST_F(FtpConnection, RefusesLineBreaksInCommandsUnsent) {
    auto connection = anna();
    write("keep.dat", "k");
    for (const char16_t* command : {u"NOOP\r\nDELE /keep.dat", u"NOOP\nDELE /keep.dat", u"NOOP\rDELE /keep.dat"})
        EXPECT_EQ(connection->sendCommand(command, false), CURLE_BAD_FUNCTION_ARGUMENT);
    // The explicit length of 16 keeps the NUL after "DELE /keep.dat" (14 characters) and the 'x'
    // after it inside the string.
    EXPECT_EQ(connection->sendCommand(CString(u"DELE /keep.dat\0x", 16), false), CURLE_BAD_FUNCTION_ARGUMENT);
    CurlFileFind find(connection.get());
    try {
        find.FindFile(u"/\r\nDELE /keep.dat", true);
        ADD_FAILURE() << "a listing path with CR LF was sent";
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.message(), u"FTPCantGetFileList");
    }
    EXPECT_TRUE(std::filesystem::exists(server->root() / "keep.dat"));
    EXPECT_EQ(server->commandLog().find("DELE /keep"), std::string::npos) << server->commandLog();
}

// All 3000 lines must come back in both listing modes, and the connection must still answer
// commands afterwards.
TEST_F(FtpConnection, ListsAFolderOfThreeThousandFilesWhole) {
    std::filesystem::create_directories(server->root() / "many");
    for (int i = 0; i < 3000; ++i) std::ofstream(server->root() / "many" / ("chunk-" + std::to_string(i)));
    auto connection = anna();
    const auto lines = list(*connection, u"/many/", true);
    ASSERT_EQ(lines.size(), 3000u);
    EXPECT_EQ(nameFromLine(lines.front()), u"chunk-0");
    EXPECT_EQ(list(*connection, u"/many/", false).size(), 3000u);
    // The connection still serves commands after a listing.
    EXPECT_EQ(connection->sendCommand(u"NOOP", false), 0);

    // With a cap of 10000 the same listing must throw FTPCantGetFileList instead of returning a
    // cut-off list.
    CurlFileFind capped(connection.get(), 10000);
    try {
        capped.FindFile(u"/many/", true);
        ADD_FAILURE() << "a listing past its cap was cut short silently";
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.message(), u"FTPCantGetFileList");
    }
}

// A missing path lists no lines in either mode instead of throwing.
TEST_F(FtpConnection, MissingPathsListNoLine) {
    auto connection = anna();
    EXPECT_TRUE(list(*connection, u"/no-such-file", false).empty());
    EXPECT_TRUE(list(*connection, u"/no-such-file", true).empty());
}

// Both accounts return ".", "..", f.bin and sub in that order. The line parsers are told which
// listing style to expect through unixStyle.
TEST_F(FtpConnection, ReadsUnixAndDosListingsWithDots) {
    write("styles/f.bin", std::string(5000, 'x'));
    std::filesystem::create_directories(server->root() / "styles" / "sub");
    struct Case {
        const char* user;
        bool unixStyle;
    };
    for (const Case c : {Case{"dots", true}, Case{"dos", false}}) {
        SCOPED_TRACE(c.user);
        auto connection = server->connect(c.user, "pw");
        const auto lines = list(*connection, u"/styles/", true);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(nameFromLine(lines[0]), u".");
        EXPECT_EQ(nameFromLine(lines[1]), u"..");
        EXPECT_TRUE(isDirectoryLine(lines[0], c.unixStyle));
        EXPECT_EQ(nameFromLine(lines[2]), u"f.bin");
        EXPECT_FALSE(isDirectoryLine(lines[2], c.unixStyle));
        EXPECT_EQ(sizeFromLine(lines[2], c.unixStyle), 5000);
        EXPECT_EQ(nameFromLine(lines[3]), u"sub");
        EXPECT_TRUE(isDirectoryLine(lines[3], c.unixStyle));
    }
}

}  // namespace
