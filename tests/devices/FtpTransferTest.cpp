// Files written to and read from the local test server through the transfer
// thread, with the server's faults: dropped and stalled data connections, a
// full disk, files that vanish. Each transfer runs a thread, so the suite
// also runs in the thread-sanitizer tree.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FtpTestServer.h"
#include "devices/ftp/FTPDownloader.h"
#include "devices/ftp/FTPUploader.h"
#include "platform/text/TextTranslator.h"
#include "shared/BackupErrors.h"

namespace {

using devtest::FtpTestServer;
using namespace std::chrono_literals;

// The block size that the upload and download helpers use for each write or read.
constexpr size_t kBlock = 65536;

// A deterministic pattern whose i/7 term keeps it from repeating every 256 bytes. For example, i =
// 1 gives 131 and i = 7 gives (917 + 1) & 0xFF = 150. Every pattern(n) is a prefix of any longer
// pattern, which is why pattern(2000).substr(1000) names bytes 1000 to 1999.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
}

// The pointer is only valid while `text` lives and is not changed.
const BYTE* bytesOf(const std::string& text) {
    return reinterpret_cast<const BYTE*>(text.data());
}

// The whole suite shares one server, so files left in its root persist between tests. Each test
// therefore uses file names of its own.
class FtpTransferConcurrency : public devtest::FtpServerSuite {
protected:
    // Reads the file straight from the served folder, bypassing FTP, to see what actually arrived.
    // A missing file reads as empty.
    static std::string serverFile(const std::string& name) {
        std::ifstream in(server->root() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void putServerFile(const std::string& name, const std::string& bytes) {
        std::ofstream(server->root() / name, std::ios::binary) << bytes;
    }
    // Writes in kBlock pieces, with the last piece shorter. For example, 262145 bytes are sent as
    // four full blocks and then 1 byte. With zero bytes the loop does not run and only close is
    // called.
    static void upload(EasyCurl& connection, const CString& path, const std::string& bytes) {
        FTP::FTPUploader target(&connection, path);
        for (size_t at = 0; at < bytes.size(); at += kBlock)
            EXPECT_TRUE(target.write(bytesOf(bytes) + at, std::min(kBlock, bytes.size() - at)));
        target.close();
    }
    // The buffer is sized from the size the downloader reports, and the blocks are read at rising
    // offsets, which is the only order the downloader accepts (see ReadsOnlyInStreamOrder).
    static std::string download(EasyCurl& connection, const CString& path, bool unixStyle = true) {
        FTP::FTPDownloader source(&connection, path, unixStyle);
        std::string bytes(source.getSize(), '\0');
        for (size_t at = 0; at < bytes.size(); at += kBlock) {
            const size_t length = std::min(kBlock, bytes.size() - at);
            EXPECT_TRUE(source.read(reinterpret_cast<BYTE*>(bytes.data()) + at, length, at));
        }
        source.close();
        return bytes;
    }
    // Runs `body` and answers the text of the CriticalMediaError it throws.
    template <class Body>
    static CString mediaError(Body body) {
        try {
            body();
        } catch (const CriticalMediaError& e) {
            return e.text;
        }
        return u"(no media error)";
    }
    // Every media error checked in this suite carries this translated message.
    static CString writeProtect() { return platform::translateText(u"MsgErrorWriteProtect"); }
};

TEST_F(FtpTransferConcurrency, RoundTripsFilesOfEverySize) {
    auto connection = anna();
    // The sizes are empty, one byte, one byte past four blocks, and many blocks.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{262145}, size_t{5} * 1000 * 1000}) {
        SCOPED_TRACE(size);
        const std::string name = "round-" + std::to_string(size);
        const std::string bytes = pattern(size);
        upload(*connection, CString::fromUtf8("/" + name), bytes);
        EXPECT_EQ(serverFile(name), bytes);
        EXPECT_EQ(download(*connection, CString::fromUtf8("/" + name)), bytes);
    }
}

// A single 3,000,000-byte write, and 1,000,000-byte reads that divide it exactly, both far above
// kBlock.
TEST_F(FtpTransferConcurrency, BlocksLargerThanTheBufferPassBothWays) {
    const std::string bytes = pattern(3 * 1000 * 1000);
    auto connection = anna();
    {
        FTP::FTPUploader target(connection.get(), u"/large-blocks");
        EXPECT_TRUE(target.write(bytesOf(bytes), bytes.size()));
        target.close();
    }
    EXPECT_EQ(serverFile("large-blocks"), bytes);
    FTP::FTPDownloader source(connection.get(), u"/large-blocks", true);
    std::string back(bytes.size(), '\0');
    const size_t block = 1000 * 1000;
    for (size_t at = 0; at < back.size(); at += block)
        ASSERT_TRUE(source.read(reinterpret_cast<BYTE*>(back.data()) + at, block, at));
    source.close();
    EXPECT_EQ(back, bytes);
}

TEST_F(FtpTransferConcurrency, CloseBeforeAnyWriteMakesAnEmptyFile) {
    // The file already holds content, so the test shows that an upload closed without data
    // truncates it rather than leaving it alone.
    putServerFile("emptied", "old content");
    auto connection = anna();
    FTP::FTPUploader target(connection.get(), u"/emptied");
    target.close();
    EXPECT_TRUE(std::filesystem::exists(server->root() / "emptied"));
    EXPECT_EQ(serverFile("emptied"), "");
}

TEST_F(FtpTransferConcurrency, NamesWithSpaceHashPercentAndQuestionMarkRoundTrip) {
    std::filesystem::create_directories(server->root() / "sub dir");
    auto connection = anna();
    // A space, a hash, a percent sign followed by hex digits, a question mark, and a non-ASCII
    // UTF-8 name. Each name is appended to the content so that every file differs.
    for (const char* name : {"sub dir/a b#c.dat", "x%41?y.dat", "\xc3\xa9t\xc3\xa9.dat"}) {
        SCOPED_TRACE(name);
        const std::string bytes = pattern(1000) + name;
        upload(*connection, CString::fromUtf8(std::string("/") + name), bytes);
        EXPECT_EQ(serverFile(name), bytes);
        EXPECT_EQ(download(*connection, CString::fromUtf8(std::string("/") + name)), bytes);
    }
}

TEST_F(FtpTransferConcurrency, RefusesPathsWithLineBreaks) {
    auto connection = anna();
    // If the CR LF reached the server, it would send a second command, DELE /victim. Both
    // constructors must throw before anything is sent, which the unchanged victim file and the
    // command log confirm.
    const CString path = u"/evil\r\nDELE /victim";
    putServerFile("victim", "v");
    EXPECT_EQ(mediaError([&] { FTP::FTPUploader target(connection.get(), path); }), writeProtect());
    EXPECT_EQ(mediaError([&] { FTP::FTPDownloader source(connection.get(), path, true); }), writeProtect());
    EXPECT_EQ(serverFile("victim"), "v");
    EXPECT_EQ(server->commandLog().find("DELE /victim"), std::string::npos);
}

TEST_F(FtpTransferConcurrency, SizesFromDosListingsAndAsksWithoutAListedSize) {
    putServerFile("dos-sized", pattern(70000));
    auto dos = server->connect("dos", "pw");
    // Passing false reads the listing as DOS style, so the size comes from the listing.
    EXPECT_EQ(FTP::FTPDownloader(dos.get(), u"/dos-sized", false).getSize(), 70000u);
    // A DOS line read as UNIX has no fifth field: the size is asked instead
    // of taken as an empty file.
    EXPECT_EQ(download(*dos, u"/dos-sized", true), pattern(70000));
}

TEST_F(FtpTransferConcurrency, MissingFileIsAnErrorNotAnEmptySource) {
    // The constructor itself throws, instead of giving a source of size 0.
    auto connection = anna();
    EXPECT_EQ(mediaError([&] { FTP::FTPDownloader source(connection.get(), u"/no-such-index", true); }),
              writeProtect());
}

TEST_F(FtpTransferConcurrency, AbortedUploadIsNotCompleted) {
    auto connection = anna();
    const std::string bytes = pattern(100000);
    {
        FTP::FTPUploader target(connection.get(), u"/aborted");
        target.write(bytesOf(bytes), bytes.size());
        // Destroyed without close, as when an exception leaves the copy.
    }
    // Fewer bytes on the server than were sent means the upload was cut off and not completed.
    EXPECT_LT(serverFile("aborted").size(), bytes.size());
    // The connection is usable for the next file.
    upload(*connection, u"/after-abort", "x");
    EXPECT_EQ(serverFile("after-abort"), "x");
}

TEST_F(FtpTransferConcurrency, UploadFaultsFailWithTheMediaError) {
    const std::string bytes = pattern(5 * 1000 * 1000);
    // Both users fail their data connection after kFaultAfter bytes, far short of 5 MB. The error
    // may come from a write or from close, so both run inside the lambda.
    for (const char* user : {"drop", "full"}) {
        SCOPED_TRACE(user);
        auto connection = server->connect(user, "pw");
        const std::string name = std::string("faulted-") + user;
        FTP::FTPUploader target(connection.get(), CString::fromUtf8("/" + name));
        EXPECT_EQ(mediaError([&] {
                      for (size_t at = 0; at < bytes.size(); at += kBlock)
                          target.write(bytesOf(bytes) + at, std::min(kBlock, bytes.size() - at));
                      target.close();
                  }),
                  writeProtect());
        // Reported once: closing afterwards is quiet.
        EXPECT_NO_THROW(target.close());
        // The server keeps exactly the bytes it accepted before the fault.
        EXPECT_EQ(serverFile(name).size(), static_cast<size_t>(FtpTestServer::kFaultAfter));
    }
}

TEST_F(FtpTransferConcurrency, DroppedDownloadFailsTheRead) {
    putServerFile("dropped", pattern(5 * 1000 * 1000));
    auto connection = server->connect("drop", "pw");
    FTP::FTPDownloader source(connection.get(), u"/dropped", true);
    ASSERT_EQ(source.getSize(), 5000000u);
    std::vector<BYTE> block(kBlock);
    uint64_t at = 0;
    EXPECT_EQ(mediaError([&] {
                  // `at` is left at the offset of the read that threw.
                  for (; at < source.getSize(); at += kBlock) source.read(block.data(), kBlock, at);
              }),
              writeProtect());
    // With 65536-byte blocks, the read at 262144 is the first that needs bytes beyond 300000, so
    // the failure cannot come any later than that.
    EXPECT_LE(at, static_cast<uint64_t>(FtpTestServer::kFaultAfter));
    EXPECT_NO_THROW(source.close());
}

TEST_F(FtpTransferConcurrency, VanishedFileFailsTheRead) {
    // Listed with a size, gone when its transfer starts.
    std::filesystem::create_symlink(server->root() / "gone-target", server->root() / "vanished");
    auto connection = anna();
    FTP::FTPDownloader source(connection.get(), u"/vanished", true);
    // A positive size shows the entry was listed, so the failure must come from the transfer
    // itself.
    ASSERT_GT(source.getSize(), 0u);
    std::vector<BYTE> block(source.getSize());
    EXPECT_EQ(mediaError([&] { source.read(block.data(), block.size(), 0); }), writeProtect());
}

TEST_F(FtpTransferConcurrency, StalledServerFailsAfterTheTimeout) {
    putServerFile("stalled", pattern(5 * 1000 * 1000));
    // A 2 s stall timeout instead of the default 120 s. The 60 s bound below can therefore only be
    // met if this timeout applies.
    auto connection = server->connect("stall", "pw", 2s);
    FTP::FTPDownloader source(connection.get(), u"/stalled", true);
    std::vector<BYTE> block(kBlock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mediaError([&] {
                  for (uint64_t at = 0; at < source.getSize(); at += kBlock) source.read(block.data(), kBlock, at);
              }),
              writeProtect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST_F(FtpTransferConcurrency, EarlyCloseOfADownloadStopsItQuietly) {
    putServerFile("early", pattern(5 * 1000 * 1000));
    auto connection = anna();
    FTP::FTPDownloader source(connection.get(), u"/early", true);
    std::vector<BYTE> block(kBlock);
    ASSERT_TRUE(source.read(block.data(), kBlock, 0));
    const auto start = std::chrono::steady_clock::now();
    // Closing before the end has to abandon the remaining bytes within 10 s and leave the control
    // connection answering, which the NOOP returning 0 shows.
    EXPECT_NO_THROW(source.close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(connection->sendCommand(u"NOOP", false), 0);
}

TEST_F(FtpTransferConcurrency, ReadsOnlyInStreamOrder) {
    putServerFile("ordered", pattern(200000));
    auto connection = anna();
    FTP::FTPDownloader source(connection.get(), u"/ordered", true);
    std::vector<BYTE> block(1000);
    // A read at an offset other than the current stream position returns false. This one comes
    // before any byte has been read.
    EXPECT_FALSE(source.read(block.data(), 1000, 1000));
    ASSERT_TRUE(source.read(block.data(), 1000, 0));
    EXPECT_EQ(std::string(block.begin(), block.end()), pattern(1000));
    // Rereading offset 0 is refused as well. The position stays at 1000, so the next read still
    // succeeds.
    EXPECT_FALSE(source.read(block.data(), 1000, 0));
    ASSERT_TRUE(source.read(block.data(), 1000, 1000));
    EXPECT_EQ(std::string(block.begin(), block.end()), pattern(2000).substr(1000));
    // Past the listed end there are no bytes to give.
    std::vector<BYTE> rest(200000 - 2000 + 1);
    EXPECT_EQ(mediaError([&] { source.read(rest.data(), rest.size(), 2000); }), writeProtect());
}

TEST_F(FtpTransferConcurrency, EmptyFileStartsNoTransfer) {
    putServerFile("empty", "");
    auto connection = anna();
    FTP::FTPDownloader source(connection.get(), u"/empty", true);
    EXPECT_EQ(source.getSize(), 0u);
    BYTE none = 0;
    // A zero-length read of an empty file succeeds. Asking for one byte throws, because no
    // transfer exists to supply it.
    EXPECT_TRUE(source.read(&none, 0, 0));
    EXPECT_EQ(mediaError([&] { source.read(&none, 1, 0); }), writeProtect());
    EXPECT_NO_THROW(source.close());
}

}  // namespace
