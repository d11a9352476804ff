#include <gtest/gtest.h>

#include <string>

#include "backup/PackedText.h"

namespace {

// Every text comes back as it went in, whichever way it is kept.
TEST(PackedText, EveryTextComesBackAsItWasPutIn) {
    const CString cases[] = {
        u"",
        u"AES",
        u"FastAES",
        u"C3A1F00D",                                  // checksum
        u"5D41402ABC4B2A76B9719D911017C592",          // MD5
        u"5d41402abc4b2a76b9719d911017c592",          // MD5 in lower case
        u"5D41402ABC4B2A76B9719D911017C5920",         // odd digit count
        CString(u'F', 32),                            // the most digits kept packed
        CString(u'F', 33),
        u"0123ABCD-0000-4F00-8000-00000000FFFF.c",    // chunk file name
        u"0123abcd-0000-4f00-8000-00000000ffff.c",    // another naming
        u"0123ABCD-0000-4F00-8000-00000000FFFF.cc",
        CString(u'x', 16),                            // the most ASCII kept in place
        CString(u'x', 17),
        u"Disc 1 \u00e9t\u00e9",
    };
    for (const CString& text : cases) {
        const PackedText packed(text);
        EXPECT_EQ(packed.text(), text) << text;
        EXPECT_EQ(packed.IsEmpty(), text.IsEmpty()) << text;
        EXPECT_TRUE(packed == text) << text;

        const PackedText copy(packed);
        EXPECT_EQ(copy.text(), text) << text;
        PackedText assigned(u"something else entirely, on the heap \u00e9");
        assigned = packed;
        EXPECT_EQ(assigned.text(), text) << text;
        assigned = CString(u"0123ABCD-0000-4F00-8000-00000000FFFF.c");
        assigned = text;
        EXPECT_EQ(assigned.text(), text) << text;
    }
}

TEST(PackedText, EmptyForgetsTheText) {
    for (const CString& text : {CString(u"AES"), CString(CString(u'z', 40) + u"\u00e9")}) {
        PackedText packed(text);
        packed.Empty();
        EXPECT_TRUE(packed.IsEmpty());
        EXPECT_EQ(packed.text(), u"");
    }
}

TEST(PackedText, ComparesByText) {
    EXPECT_TRUE(PackedText(u"ABCD") == PackedText(u"ABCD"));
    EXPECT_FALSE(PackedText(u"ABCD") == PackedText(u"abcd"));
    EXPECT_FALSE(PackedText(CString(u'A', 32)) == CString(u'A', 31));
    EXPECT_TRUE(PackedText(u"AES") == u"AES");
}

}  // namespace
