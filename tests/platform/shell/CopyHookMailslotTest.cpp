/*
 * Exercises the copy-hook drop channel end to end. CopyHookDropMessage turns a destination path
 * into datagram bytes and back, sendCopyHookDrop sends one to a Unix datagram socket, and
 * CopyHookMailslot binds that socket and returns the folder part of the newest acceptable message.
 * Each fixture test creates the reader before it sends, so messages are already queued when
 * ReadDropFolder or GetMailslotInfo runs. Sender credentials come from a pluggable
 * DatagramCredentialSource, which lets one test pose as another account.
 */
#include "platform/shell/CopyHookMailslot.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/errors/LastError.h"
#include "platform/fuzz/CopyHookFuzz.h"
#include "platform/shell/CopyHookDropMessage.h"
#include "platform/shell/CopyHookWriter.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::CopyHookDropMessage;
using platform::CopyHookMailslot;

// Reports every datagram as sent by another account.
class OtherUserCredentials : public platform::DatagramCredentialSource {
public:
    // Adding one to the effective uid gives a uid that differs from the test process, whatever
    // account runs it.
    std::optional<uid_t> senderUid(const msghdr&) const override { return geteuid() + 1; }
};

// A datagram as any process of the user could send it, not only our writer.
void sendRaw(const CString& path, const std::string& bytes) {
    // Bypasses sendCopyHookDrop so the test can put sizes and encodings on the wire that the
    // writer would refuse.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string native = path.toUtf8();
    // The terminator is copied too (size() + 1), so sun_path holds a C string.
    std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    // An ASSERT in a void helper only returns from sendRaw, so a failed socket stops this send but
    // not the calling test.
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Builds an absolute placeholder path of exactly units code units: one slash, units - 9 letters
// and the eight of "/auxfold". For 212 that is 1 + 203 + 8. units must be at least 9.
CString pathOfLength(int units) {
    CString path(u"/");
    path += CString(u'd', units - 9);
    return path + u"/auxfold";
}

class CopyHookMailslotTest : public ::testing::Test {
protected:
    std::unique_ptr<CopyHookMailslot> open(std::shared_ptr<const platform::DatagramCredentialSource> source = nullptr) {
        auto slot = CopyHookMailslot::create(path_, std::move(source));
        // A failure is logged with the last error code but does not stop the test; the empty
        // pointer is still returned.
        EXPECT_TRUE(slot) << GetLastError();
        return slot;
    }
    // Goes through the real writer and aborts the test if the writer refuses the destination.
    void send(const CString& destination) { ASSERT_TRUE(platform::sendCopyHookDrop(path_, destination)); }

    testsupport::TempTree dir_;
    // Declared after dir_ because members initialize in declaration order, so the temporary tree
    // exists when this path is built from it.
    const CString path_ = dir_.at("run/brimvel/copyhook");
};

TEST(CopyHookDropMessageFormat, LengthsAndPadding) {
    // 212 units is the one length whose encoding grows by two extra bytes (428, not 426). The
    // lengths 211 and 213 on either side get none, and 779 is the longest the writer accepts.
    for (const int units : {1, 211, 212, 213, 779}) {
        SCOPED_TRACE(units);
        const CString destination(u'x', units);
        const std::string bytes = CopyHookDropMessage::encode(destination);
        EXPECT_EQ(bytes.size(), units == 212 ? 428u : 2u * units + 2);
        EXPECT_EQ(CopyHookDropMessage::text(bytes), destination);
    }
    // Code units are written low byte first, a character outside the BMP takes two units, and a
    // zero unit ends the message.
    EXPECT_EQ(CopyHookDropMessage::encode(CString(u"/\u00e9\U0001F600")),
              std::string("/\0\xe9\0\x3d\xd8\x00\xde\0\0", 10));
}

TEST(CopyHookDropMessageFormat, TextStopsAtFirstZeroAndRefusesForeignSizes) {
    // Six bytes are three units: a, zero and b. Decoding ends at the zero. Two bytes without a
    // terminator still decode, to the single unit 0x6261.
    EXPECT_EQ(CopyHookDropMessage::text(std::string("a\0\0\0b\0", 6)), CString(u"a"));
    EXPECT_EQ(CopyHookDropMessage::text(std::string("ab", 2)), CString(u"\u6261"));
    // Odd byte counts are rejected. 1560 bytes (780 units) is the largest size accepted, and 1562
    // is not.
    EXPECT_EQ(CopyHookDropMessage::text(std::string("abc", 3)), std::nullopt);
    EXPECT_EQ(CopyHookDropMessage::text(std::string(1562, 'a')), std::nullopt);
    EXPECT_TRUE(CopyHookDropMessage::text(std::string(1560, 'a')));
}

TEST(CopyHookDropMessageFormat, DropFolderOnlyOfAbsolutePlaceholderPaths) {
    struct Case {
        const char16_t* text;
        std::optional<CString> folder;
    };
    // A folder is returned only for an absolute path whose last component is exactly auxfold. Only
    // that final component is removed, and /auxfold yields an empty folder rather than none.
    const Case cases[] = {
        {u"/home/u/Desktop/auxfold", CString(u"/home/u/Desktop")},
        {u"/auxfold", CString()},
        {u"/a/auxfold/auxfold", CString(u"/a/auxfold")},
        {u"home/u/auxfold", std::nullopt},
        {u"/home/u/auxfolder", std::nullopt},
        {u"/home/u/xauxfold", std::nullopt},
        {u"/home/u", std::nullopt},
        {u"auxfold", std::nullopt},
        {u"/aux", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CopyHookDropMessage::dropFolder(CString(c.text)), c.folder) << CString(c.text).toUtf8();
}

TEST_F(CopyHookMailslotTest, PaddedDestinationIsReadFromItsDatagram) {
    auto slot = open();
    // 212 units encode to 428 bytes, which GetMailslotInfo reports as the size of the next
    // message.
    const CString destination = pathOfLength(212);
    send(destination);
    DWORD next = 0, count = 0;
    ASSERT_TRUE(slot->GetMailslotInfo(&next, &count));
    EXPECT_EQ(next, 428u);
    EXPECT_EQ(count, 1u);
    // The folder is the path without its trailing "/auxfold" of eight units, so 204 remain.
    EXPECT_EQ(slot->ReadDropFolder(), destination.Left(212 - 8));
    ASSERT_TRUE(slot->GetMailslotInfo(&next, &count));
    // Reading consumes the message, leaving no next size and a count of zero.
    EXPECT_EQ(next, platform::MAILSLOT_NO_MESSAGE);
    EXPECT_EQ(count, 0u);
}

TEST_F(CopyHookMailslotTest, LaterOfTwoWaitingWins) {
    auto slot = open();
    send(u"/first/auxfold");
    send(u"/second place/auxfold");
    // One read consumes both waiting messages and returns the newer folder, so the second read
    // finds nothing.
    EXPECT_EQ(slot->ReadDropFolder(), CString(u"/second place"));
    EXPECT_EQ(slot->ReadDropFolder(), std::nullopt);
}

TEST_F(CopyHookMailslotTest, ForeignDatagramsAndTextsAreIgnored) {
    auto slot = open();
    // 2000 bytes exceed the 1560 accepted, and the appended byte makes the second datagram's
    // length odd.
    sendRaw(path_, std::string(2000, 'a'));
    sendRaw(path_, CopyHookDropMessage::encode(u"/odd/auxfold") + "x");
    send(u"/late/auxfold");
    send(u"relative/auxfold");
    send(u"/no/placeholder");
    send(u"auxfold");
    DWORD count = 0;
    ASSERT_TRUE(slot->GetMailslotInfo(nullptr, &count));
    EXPECT_EQ(count, 4u);  // the long and the odd datagram never arrive
    // The three texts sent after /late/auxfold have no drop folder, and they do not displace it.
    EXPECT_EQ(slot->ReadDropFolder(), CString(u"/late"));

    // The reader stays usable after what it dropped.
    sendRaw(path_, std::string(2000, 'a'));
    send(u"/next/auxfold");
    EXPECT_EQ(slot->ReadDropFolder(), CString(u"/next"));
}

TEST_F(CopyHookMailslotTest, AnotherUsersDatagramsAreRefused) {
    auto slot = open(std::make_shared<OtherUserCredentials>());
    send(u"/elsewhere/auxfold");
    // Preset to 7 so the test proves the count is written rather than left alone.
    DWORD count = 7;
    ASSERT_TRUE(slot->GetMailslotInfo(nullptr, &count));
    // When every sender is reported as another user, the writer's datagram is neither counted nor
    // read.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(slot->ReadDropFolder(), std::nullopt);
}

TEST_F(CopyHookMailslotTest, ReadFileKeepsAMessageTooBigForTheBuffer) {
    auto slot = open();
    send(u"/a/auxfold");
    char small[4];
    // Preset to 9 to show that a failed read still sets the byte count to 0.
    DWORD read = 9;
    // The four-byte buffer is too small, and the message stays queued for the next read that is
    // large enough.
    EXPECT_FALSE(slot->ReadFile(small, sizeof small, &read));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(read, 0u);
    char buffer[CopyHookDropMessage::kReaderBufferSize];
    ASSERT_TRUE(slot->ReadFile(buffer, sizeof buffer, &read));
    EXPECT_EQ(std::string(buffer, read), CopyHookDropMessage::encode(u"/a/auxfold"));
    // Once the single message is read, the next read fails with ERROR_NO_MORE_ITEMS.
    EXPECT_FALSE(slot->ReadFile(buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
}

TEST_F(CopyHookMailslotTest, DrainForgetsEarlierMessages) {
    auto slot = open();
    send(u"/earlier/auxfold");
    slot->Drain();
    EXPECT_EQ(slot->ReadDropFolder(), std::nullopt);
}

TEST_F(CopyHookMailslotTest, NameIsPrivateAndHeldByOneLiveReader) {
    auto slot = open();
    struct stat st {};
    ASSERT_EQ(stat(path_.toUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner can read and write the socket, and its parent folder is 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::status(dir_ / "run/brimvel").permissions() & fs::perms::all, fs::perms::owner_all);

    // A second reader on the same name fails while the first one lives.
    EXPECT_FALSE(CopyHookMailslot::create(path_, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Destroying the reader removes the socket file, so a later writer finds no name.
    slot.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_.toUtf8())));
    EXPECT_FALSE(platform::sendCopyHookDrop(path_, u"/gone/auxfold"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A socket left by a reader that died is taken over; a file is not.
    {
        // Binding and closing without unlinking leaves a socket file with no reader behind it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.toUtf8().c_str());
        const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    slot = open();
    send(u"/again/auxfold");
    EXPECT_EQ(slot->ReadDropFolder(), CString(u"/again"));
    slot.reset();
    // A regular file at the name is not replaced, so creation fails.
    std::ofstream(path_.toUtf8()) << "not a socket";
    EXPECT_FALSE(CopyHookMailslot::create(path_, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(CopyHookMailslotTest, WriterRefusesWhatTheReaderWouldDrop) {
    auto slot = open();
    // 780 units would encode to 1562 bytes, over the 1560 the reader accepts, so the writer
    // refuses before sending. 779 units give 1560 bytes and pass.
    EXPECT_FALSE(platform::sendCopyHookDrop(path_, pathOfLength(780)));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    send(pathOfLength(779));
    EXPECT_EQ(slot->ReadDropFolder(), pathOfLength(779).Left(779 - 8));
}

TEST_F(CopyHookMailslotTest, DefaultNameLiesInTheRuntimeFolder) {
    // The default name is built from XDG_RUNTIME_DIR, which is pointed here into the temporary
    // tree.
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ / "xdg").string());
    auto slot = CopyHookMailslot::create();
    ASSERT_TRUE(slot) << GetLastError();
    EXPECT_EQ(platform::copyHookMailslotPath(), dir_.at("xdg/brimvel/copyhook"));
    // The one-argument writer uses that same default name.
    ASSERT_TRUE(platform::sendCopyHookDrop(u"/home/u/auxfold"));
    EXPECT_EQ(slot->ReadDropFolder(), CString(u"/home/u"));
}

TEST(CopyHookFuzzCorpus, SeedsRunClean) {
    int inputs = 0;
    // Each file in the BRIMVEL_COPYHOOK_CORPUS folder is fed whole to the fuzz entry point, which
    // passes by returning.
    for (const auto& entry : fs::directory_iterator(BRIMVEL_COPYHOOK_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        fuzzCopyHookMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    // At least four seeds must exist, so an empty folder cannot pass without running anything.
    EXPECT_GE(inputs, 4);
}

}  // namespace
