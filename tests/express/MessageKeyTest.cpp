/*
 * Checks MakeMessageKey and its hash helpers. A message with a non-empty Message-ID is keyed by
 * that header and its Date. Any other message is keyed by a hash of at most its first 8192 bytes.
 * Each failure throws runtime_error with its own text. The fixture opens Alice's Inbox through
 * COM; keyOf stores a message and keys it by its id, and errorOf turns a throw into its text.
 */
#include <gtest/gtest.h>

#include <set>

#include "MailTestFixture.h"
#include "express/MessageKey.h"

namespace {

using namespace OEStore;
using testsupport::ExpressPoint;
using testsupport::MessageBuilder;
using testsupport::ScopedExpressFault;

// Two uppercase hex digits per byte, high nibble first: 0x3A gives "3A".
std::string hex(const MessageKey& key) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : key.bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

class MessageKeys : public MailStoreTest {
protected:
    void SetUp() override {
        MailStoreTest::SetUp();
        identity = sim.addIdentity("Alice");
        inbox = sim.addFolder(identity, "Inbox");
        ASSERT_EQ(CoCreateInstance(CLSID_StoreNamespace, nullptr, 0x15, IID_IStoreNamespace,
                                   reinterpret_cast<void**>(&store)),
                  S_OK);
        ASSERT_EQ(store->Initialize(nullptr, 0), S_OK);
        // The store and folder stay open for every keyOf call in the test.
        ASSERT_EQ(store->OpenFolder(inbox, 0, &folder), S_OK);
    }
    void TearDown() override {
        // Released before the base TearDown, which uninitializes COM and compares the live object
        // count.
        folder.Release();
        store.Release();
        MailStoreTest::TearDown();
    }

    MessageKey keyOf(const std::string& bytes) {
        return MakeMessageKey(folder, sim.addMessage(identity, "Inbox", bytes).id);
    }
    std::string errorOf(const std::string& bytes) {
        try {
            keyOf(bytes);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // A message keyed without any error gives this text.
        return "no error";
    }

    std::string identity;
    uint32_t inbox = 0;
    CComPtr<IStoreNamespace> store;
    CComPtr<IStoreFolder> folder;
};

TEST_F(MessageKeys, KeysFromHeadersOrRawBytes) {
    using Form = MessageBuilder::Form;
    // This is the size of the headers alone, so the body below makes the whole message exactly 100
    // bytes.
    const size_t head = MessageBuilder().subject("s").build().size();
    const std::string hundred = MessageBuilder().subject("s").bodyOfSize(100 - head).build();
    ASSERT_EQ(hundred.size(), 100u);
    // 20000 bytes is well past 8192, so only the first 8192 bytes count.
    const std::string big = MessageBuilder().subject("s").bodyOfSize(20000).build();
    // Date is present but the Message-ID is empty, so the Date alone must not be enough to key by
    // headers.
    const std::string emptyId = MessageBuilder().messageId("", Form::Empty).date("Mon").bodyOfSize(10).build();
    const struct {
        const char* name;
        std::string bytes;
        std::string key;
    } cases[] = {
        {"Message-ID alone", MessageBuilder().messageId("<a@b>").bodyOfSize(50).build(),
         "88619DB570587F35A6761A4982138641"},
        {"Message-ID and Date", MessageBuilder().messageId("<a@b>").date("Mon, 1 Jan 2001 00:00:00 +0000").build(),
         "470C5BF035CBCDBDDDC69FA719D926C3"},
        {"folded Message-ID", MessageBuilder().messageId("<a@b>", Form::Folded).build(),
         "88619DB570587F35A6761A4982138641"},
        {"100 raw bytes", hundred, hex(HashMessageData(hundred.data(), hundred.size()))},
        {"the first 8192 of 20000 bytes", big, hex(HashMessageData(big.data(), 8192))},
        {"an empty Message-ID keys by the bytes", emptyId, hex(HashMessageData(emptyId.data(), emptyId.size()))},
    };
    // The folded Message-ID keys the same as the plain one; a Message-ID without a Date keys like
    // one with an empty Date, as the HashMessageIdAndDate check below shows.
    for (const auto& x : cases) {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(hex(keyOf(x.bytes)), x.key);
    }
    // Bytes past 8192 change nothing, while dropping the 8192nd byte does.
    EXPECT_EQ(HashMessageData(big.data(), big.size()), HashMessageData(big.data(), 8192));
    EXPECT_NE(HashMessageData(big.data(), 8191), HashMessageData(big.data(), 8192));
    EXPECT_EQ(hex(HashMessageIdAndDate("<a@b>", "")), "88619DB570587F35A6761A4982138641");
}

TEST_F(MessageKeys, FailuresGiveTheirTexts) {
    // An empty message has no headers, so it falls to the raw read, which gets nothing.
    EXPECT_EQ(errorOf(""), "unable to read from message stream");
    {
        ScopedExpressFault fault(ExpressPoint::OpenMessageAsMime);
        EXPECT_EQ(errorOf(MessageBuilder().messageId("<a@b>").build()), "unable to create IMimeMessage");
    }
    {
        ScopedExpressFault fault(ExpressPoint::OpenMessageAsStream);
        EXPECT_EQ(errorOf("no header at all"), "unable to create IStream for message");
        // A message keyed by its headers never opens the stream.
        EXPECT_EQ(errorOf(MessageBuilder().messageId("<x@y>").build()), "no error");
    }
    // A read that delivers nothing at all.
    ScopedExpressFault fault(ExpressPoint::Read, testsupport::shortTransfer(0));
    // A read that returns zero bytes counts as a failed read.
    EXPECT_EQ(errorOf("raw bytes"), "unable to read from message stream");
}

TEST(MessageKeyOrder, KeysOrderAsUnsignedBytes) {
    MessageKey low, high;
    // low's first byte is smaller though its second is 0xFF, so byte 0 decides and bytes compare
    // as unsigned.
    low.bytes[0] = 0x00;
    low.bytes[1] = 0xFF;
    high.bytes[0] = 0x01;
    EXPECT_LT(low, high);
    const std::set<MessageKey> keys{high, low};
    EXPECT_EQ(*keys.begin(), low);
    EXPECT_EQ(low, low);
    EXPECT_NE(low, high);
}

}  // namespace
