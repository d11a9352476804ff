// The message restorer and the message header, on simulated stores.
#include <gtest/gtest.h>

#include <string>

#include "MailTestFixture.h"
#include "backup/ISerializer.h"
#include "backup/OSerializer.h"
#include "express/OERestorer.h"
#include "shared/EasyException.h"
#include "support/StringCopyAlarms.h"

namespace {

using namespace OutlookX;
using testsupport::ExpressPoint;
using testsupport::MessageBuilder;

OEFolderPath pathOf(std::initializer_list<const char*> components) {
    OEFolderPath path;
    // Unlike the monitor tests' helper, this one takes no accounts flag and converts each
    // component from UTF-8.
    for (const char* component : components) path.Append(CString::fromUtf8(component));
    return path;
}

std::string messageOf(unsigned seed) {
    // The subject and the 100-byte body both come from the seed, so different seeds give different
    // bytes and different keys.
    return MessageBuilder().subject("m" + std::to_string(seed)).bodyOfSize(100, seed).build();
}

MessageHeader headerOf(const std::string& bytes, uint32_t flags = 0) {
    MessageHeader header;
    // The key is the store's own hash of the raw bytes. It is what the restorer compares with the
    // keys already in a folder to skip duplicates.
    header.key = OEStore::HashMessageData(bytes.data(), bytes.size());
    header.flags = flags;
    header.size = static_cast<uint32_t>(bytes.size());
    return header;
}

// Prepares and, when the restorer says so, writes; whether it wrote.
bool restore(OERestorer& restorer, const OEFolderPath& path, const std::string& bytes, uint32_t flags = 0) {
    const MessageHeader header = headerOf(bytes, flags);
    // A false from PrepareRestoreMessage means the message must not be written. RestoreMessage is
    // called only after a true.
    if (!restorer.PrepareRestoreMessage(header, path)) return false;
    restorer.RestoreMessage(header, bytes.data());
    return true;
}

// Returns the text of a CEasyException, or an empty string when the action throws nothing. Any
// other exception type passes through.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CEasyException& e) {
        return e.GetText(false).toUtf8();
    }
    return {};
}

class OERestorerTest : public MailStoreTest {
protected:
    // A missing identity or folder gives 0 instead of throwing. Nested folders are looked up by
    // slash-joined names such as "A/B/C".
    size_t messagesIn(const std::string& user, const std::string& folder) const {
        const testsupport::MailSnapshot snapshot = sim.snapshot();
        const auto identity = snapshot.identities.find(user);
        if (identity == snapshot.identities.end()) return 0;
        const auto found = identity->second.folders.find(folder);
        return found == identity->second.folders.end() ? 0 : found->second.size();
    }
};

TEST(MessageHeaderTest, TwentyFourBytesFieldByField) {
    MessageHeader header;
    // The record is 24 bytes: the 16 key bytes, then flags and size, each in little-endian order.
    // For example, 0x01020304 is written as 04 03 02 01.
    header.key.bytes.fill(0xAB);
    header.flags = 0x01020304;
    header.size = 0x0A0B0C0D;
    std::string data;
    OSerializer out(data);
    header.serialize(out);
    STRING_COPY_ALARMS_OFF
    EXPECT_EQ(data, std::string(16, '\xAB') + "\x04\x03\x02\x01\x0D\x0C\x0B\x0A");
    STRING_COPY_ALARMS_ON

    MessageHeader read;
    ISerializer in(data);
    read.serialize(in);
    EXPECT_EQ(read.key, header.key);
    EXPECT_EQ(read.flags, header.flags);
    EXPECT_EQ(read.size, header.size);
}

TEST_F(OERestorerTest, EachKeyIsWrittenOncePerFolder) {
    const std::string id = sim.addIdentity("Main");
    sim.addFolder(id, "Inbox");
    const std::string existing = messageOf(1);
    sim.addMessage(id, "Inbox", existing);
    const std::string fresh = messageOf(2);
    {
        OERestorer restorer(MakeIdentityMap(true));
        // The existing message's key is read from the folder, so the same bytes are refused.
        EXPECT_FALSE(restore(restorer, pathOf({"Main", "Inbox"}), existing));
        EXPECT_TRUE(restore(restorer, pathOf({"Main", "Inbox"}), fresh, 0x21));
        // The same key under a path that differs only in case is refused. The key written just
        // before counts, and the identity and folder names match regardless of case.
        EXPECT_FALSE(restore(restorer, pathOf({"MAIN", "inbox"}), fresh, 0x21));
    }
    const testsupport::MailSnapshot after = sim.snapshot();
    const auto& inbox = after.identities.at("Main").folders.at("Inbox");
    ASSERT_EQ(inbox.size(), 2u);
    bool flagged = false;
    for (const auto& message : inbox) flagged |= message.flags == 0x21;
    EXPECT_TRUE(flagged);
}

TEST_F(OERestorerTest, UnkeyableMessagesInTheFolderDoNotStopTheRestore) {
    const std::string id = sim.addIdentity("Main");
    sim.addFolder(id, "Inbox");
    // An empty message sits in the folder next to a normal one.
    sim.addMessage(id, "Inbox", "");
    sim.addMessage(id, "Inbox", messageOf(2));
    {
        OERestorer restorer(MakeIdentityMap(true));
        const std::string bytes = messageOf(1);
        const MessageHeader header = headerOf(bytes);
        {
            // With OpenMessageAsMime failing, the folder scan can't key the stored messages, yet
            // preparation still succeeds and the new message is written. The folder ends with all
            // three.
            testsupport::ScopedExpressFault unreadable(ExpressPoint::OpenMessageAsMime);
            EXPECT_TRUE(restorer.PrepareRestoreMessage(header, pathOf({"Main", "Inbox"})));
            EXPECT_GT(sim.calls(ExpressPoint::OpenMessageAsMime), 0u);
        }
        restorer.RestoreMessage(header, bytes.data());
    }
    EXPECT_EQ(messagesIn("Main", "Inbox"), 3u);
}

TEST_F(OERestorerTest, UnknownIdentityGoesToTheDefaultOnce) {
    const std::string id = sim.addIdentity("U");
    sim.addFolder(id, "Inbox");
    {
        OERestorer restorer(MakeIdentityMap(true));
        // "Gone" is not an identity, so the message goes to the default identity U.
        EXPECT_TRUE(restore(restorer, pathOf({"Gone", "Inbox"}), messageOf(1)));
        sim.removeDefaultUserId();
        // The default is removed after the first message, but the second still lands in U. The
        // choice made for the unknown identity is kept for the rest of the restorer's life.
        EXPECT_TRUE(restore(restorer, pathOf({"Gone", "Inbox"}), messageOf(2)));
    }
    EXPECT_EQ(messagesIn("U", "Inbox"), 2u);
}

TEST_F(OERestorerTest, UnknownIdentityWithoutDefaultFails) {
    sim.addIdentity("U");
    sim.removeDefaultUserId();
    OERestorer restorer(MakeIdentityMap(true));
    EXPECT_EQ(failureOf([&] {
                  // With no default identity, preparation throws and names the unknown identity.
                  restore(restorer, pathOf({"Gone", "Inbox"}), messageOf(1));
              }),
              "[OERestorer::PrepareRestoreMessage] <error> Not found identity: {Gone} and not found default identity");
}

TEST_F(OERestorerTest, MissingFoldersAreCreatedInOrder) {
    sim.addIdentity("Main");
    {
        OERestorer restorer(MakeIdentityMap(true));
        // The missing parents A and A/B are created on the way and stay empty. Only A/B/C receives
        // the message.
        EXPECT_TRUE(restore(restorer, pathOf({"Main", "A", "B", "C"}), messageOf(1)));
    }
    const testsupport::MailSnapshot after = sim.snapshot();
    const auto& folders = after.identities.at("Main").folders;
    ASSERT_TRUE(folders.contains("A"));
    ASSERT_TRUE(folders.contains("A/B"));
    EXPECT_TRUE(folders.at("A/B").empty());
    EXPECT_EQ(messagesIn("Main", "A/B/C"), 1u);
}

TEST_F(OERestorerTest, IdentityChangeReopensTheStoreAndRereadsKeys) {
    const std::string a = sim.addIdentity("A");
    const std::string b = sim.addIdentity("B");
    sim.addFolder(a, "Inbox");
    sim.addFolder(b, "Inbox");
    const unsigned before = sim.calls(ExpressPoint::Initialize);
    OERestorer restorer(MakeIdentityMap(true));
    EXPECT_TRUE(restore(restorer, pathOf({"A", "Inbox"}), messageOf(1)));
    EXPECT_TRUE(restore(restorer, pathOf({"B", "Inbox"}), messageOf(2)));
    const std::string added = messageOf(3);
    sim.addMessage(a, "Inbox", added);
    EXPECT_FALSE(restore(restorer, pathOf({"A", "Inbox"}), added));
    // Three initializations: A, B, then A again. Each change of identity reopens the store, and
    // returning to A rereads its keys, so the message added meanwhile is recognized and refused.
    EXPECT_EQ(sim.calls(ExpressPoint::Initialize) - before, 3u);
}

TEST_F(OERestorerTest, StreamFailuresAreReported) {
    struct Case {
        ExpressPoint point;
        const char* text;
    };
    const std::string id = sim.addIdentity("Main");
    sim.addFolder(id, "Inbox");
    unsigned seed = 0;
    for (const Case& c :
         {Case{ExpressPoint::CreateStream, "[OERestorer::RestoreMessage] <error> Can't create stream (0x80004005)"},
          Case{ExpressPoint::Write,
               "[OERestorer::RestoreMessage] <error> Can't write message data to stream (0x80004005)"},
          Case{ExpressPoint::CommitStream, "[OERestorer::RestoreMessage] <error> Can't commit stream (0x80004005)"}}) {
        const testsupport::MailSnapshot before = sim.snapshot();
        // A fresh restorer is used for each case. A new seed gives each case a different message,
        // and each fault in the write path must leave the store unchanged.
        OERestorer restorer(MakeIdentityMap(true));
        testsupport::ScopedExpressFault fault(c.point);
        EXPECT_EQ(failureOf([&] { restore(restorer, pathOf({"Main", "Inbox"}), messageOf(++seed)); }), c.text);
        EXPECT_EQ(diff(before, sim.snapshot()), "");
    }
}

TEST_F(OERestorerTest, PrepareFailuresAreReported) {
    struct Case {
        ExpressPoint point;
        const char* folder;
        const char* text;
    };
    const std::string id = sim.addIdentity("Main");
    sim.addFolder(id, "Inbox");
    const std::string stored = messageOf(1);
    sim.addMessage(id, "Inbox", stored);
    unsigned seed = 1;
    for (const Case& c :
         {Case{ExpressPoint::Initialize, "Inbox",
               "[OERestorer::PrepareRestoreMessage] <error> Can't initialize IStoreNamespace"},
          Case{ExpressPoint::GetFolderProperties, "Inbox",
               "[OERestorer::PrepareRestoreMessage] <error> Can't get properties for folder (0x80004005)"},
          Case{ExpressPoint::GetFirstMessage, "Inbox",
               "[OERestorer::PrepareRestoreMessage] <error> Can't get messages from folder: Main\\Inbox"},
          Case{ExpressPoint::CreateFolder, "New",
               "[OERestorer::PrepareRestoreMessage] <error> Can't create folder for path: Main\\New"}}) {
        SCOPED_TRACE(pointName(c.point));
        const testsupport::MailSnapshot before = sim.snapshot();
        OERestorer restorer(MakeIdentityMap(true));
        const std::string bytes = messageOf(++seed);
        const MessageHeader header = headerOf(bytes);
        {
            testsupport::ScopedExpressFault fault(c.point);
            // While the fault holds, preparation throws with that step's text.
            EXPECT_EQ(failureOf([&] { restorer.PrepareRestoreMessage(header, pathOf({"Main", c.folder})); }), c.text);
            // A caller going on regardless writes nothing anywhere.
            EXPECT_EQ(failureOf([&] { restorer.RestoreMessage(header, bytes.data()); }),
                      "[OERestorer::RestoreMessage] <error> No folder to restore into");
            // The failed step is not marked as done, so preparing the same folder again runs the
            // step again and fails the same way.
            EXPECT_EQ(failureOf([&] {
                          restorer.PrepareRestoreMessage(header, pathOf({"Main", c.folder}));
                      }),
                      c.text)
                << "the same folder takes its step again";
        }
        EXPECT_EQ(diff(before, sim.snapshot()), "");
        // Once the store answers, the folder's keys are read in full.
        EXPECT_FALSE(restore(restorer, pathOf({"Main", "Inbox"}), stored));
        EXPECT_TRUE(restore(restorer, pathOf({"Main", c.folder}), bytes));
        // An existing folder grows by one, and the folder "New" is created holding just this
        // message.
        EXPECT_EQ(messagesIn("Main", c.folder), before.identities.at("Main").folders.count(c.folder)
                                                    ? before.identities.at("Main").folders.at(c.folder).size() + 1
                                                    : 1u);
    }
}

TEST_F(OERestorerTest, ShortWriteIsNeverCommitted) {
    const std::string id = sim.addIdentity("Main");
    sim.addFolder(id, "Inbox");
    const testsupport::MailSnapshot before = sim.snapshot();
    const std::string bytes = messageOf(1);
    {
        OERestorer restorer(MakeIdentityMap(true));
        // Write reports 10 bytes with S_OK. The restorer must detect the short count itself,
        // report both numbers, and leave the store without the message.
        testsupport::ScopedExpressFault fault(ExpressPoint::Write, testsupport::shortTransfer(10, S_OK));
        EXPECT_EQ(failureOf([&] {
                      restore(restorer, pathOf({"Main", "Inbox"}), bytes);
                  }),
                  "[OERestorer::RestoreMessage] <error> Short write to stream (10 of " + std::to_string(bytes.size()) +
                      " bytes)");
    }
    EXPECT_EQ(diff(before, sim.snapshot()), "");
}

}  // namespace
