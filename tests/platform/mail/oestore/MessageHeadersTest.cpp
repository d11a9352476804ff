/*
 * Checks headerField, which returns the value of a named field from a message's header block, or
 * nullopt when the header does not have it. The first test runs a table of messages through it,
 * covering folding, case, line endings, trimming and where the header ends. The second test shows
 * that only the first kHeaderLimit bytes count as header.
 */
#include "platform/mail/oestore/MessageHeaders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::oestore::headerField;

// Each row asks for one field and gives the expected value, where nullopt means the field must not
// be found. In the "folded" row, the blank before "<1@x>" is dropped with the leading whitespace,
// and the tab before "more" stays, so the joined value is "<1@x>\tmore".
TEST(MessageHeaders, FieldsAreFoundAsTheMailClientReadsThem) {
    const struct {
        const char* name;
        std::string message;
        const char* field;
        std::optional<std::string> value;
    } cases[] = {
        {"plain", "From: a@b\r\nMessage-ID: <1@x>\r\n\r\nbody", "Message-ID", "<1@x>"},
        {"folded", "Message-ID:\r\n <1@x>\r\n\tmore\r\n\r\n", "Message-ID", "<1@x>\tmore"},
        {"name folded", "message-id: <2@x>\r\n\r\n", "Message-ID", "<2@x>"},
        {"asked in other case", "Message-ID: <3@x>\r\n\r\n", "MESSAGE-id", "<3@x>"},
        {"first wins", "Message-ID: <first>\r\nMessage-ID: <second>\r\n\r\n", "Message-ID", "<first>"},
        {"only in the body", "Subject: s\r\n\r\nMessage-ID: <body>\r\n", "Message-ID", std::nullopt},
        {"LF only", "Subject: s\nMessage-ID: <4@x>\n\nMessage-ID: <no>\n", "Message-ID", "<4@x>"},
        {"no empty line", "Subject: s\r\nMessage-ID: <5@x>", "Message-ID", "<5@x>"},
        {"empty value", "Message-ID:\r\nSubject: s\r\n\r\n", "Message-ID", ""},
        {"trailing blanks", "Message-ID: \t<6@x> \t\r\n\r\n", "Message-ID", "<6@x>"},
        {"8-bit bytes kept", "Subject: Gr\xfc\xdf" "e \xc3\xa9\r\n\r\n", "Subject", "Gr\xfc\xdf" "e \xc3\xa9"},
        {"lone CR stays in a value", "Subject: a\rb\r\n\r\n", "Subject", "a\rb"},
        {"name must match whole", "Message-IDs: <7@x>\r\n\r\n", "Message-ID", std::nullopt},
        {"continuation before any field", " stray\r\nDate: d\r\n\r\n", "Date", "d"},
        {"empty message", "", "Date", std::nullopt},
        {"empty line first", "\r\nDate: d\r\n", "Date", std::nullopt},
    };
    for (const auto& c : cases) {
        // The row's name is printed with any failure, so a broken row can be told apart from the
        // rest.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerField(c.message, c.field), c.value);
    }
}

TEST(MessageHeaders, OnlyTheFirstMebibyteIsHeader) {
    // The filler line is kHeaderLimit plus 12 bytes long (10 for "X-Filler: ", 2 for CRLF). A Date
    // line put after it starts past the limit and is not found, while a Date line put before it is
    // found.
    const std::string filler = "X-Filler: " + std::string(platform::oestore::kHeaderLimit, 'f') + "\r\n";
    EXPECT_EQ(headerField("Date: d\r\n" + filler, "Date"), "d");
    EXPECT_EQ(headerField(filler + "Date: d\r\n\r\n", "Date"), std::nullopt);
}

}  // namespace
