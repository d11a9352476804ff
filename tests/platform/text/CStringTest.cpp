/*
 * Checks CString's ordering, ASCII-only case folding, substring clamping, searching and editing,
 * trimming, tokenizing, UTF-8 round trips and formatting, all on UTF-16 code units.
 */
#include "platform/text/CString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(CString, OrdersByUtf16CodeUnits) {
    // U+1F600 is stored as D83D DE00 and so sorts before U+FF21, although its
    // code point is larger.
    const CString emoji(u"\U0001F600");
    const CString fullwidthA(u"\uFF21");
    EXPECT_EQ(emoji.GetLength(), 2);
    EXPECT_LT(emoji, fullwidthA);
    EXPECT_LT(emoji.Compare(fullwidthA), 0);

    std::vector<CString> names = {u"b", u"B", u"\uFF21", u"\U0001F600", u"a"};
    std::sort(names.begin(), names.end());
    // Uppercase B (0x42) sorts before the lowercase letters, and both non-ASCII strings come last
    // in unit order.
    const std::vector<CString> expected = {u"B", u"a", u"b", u"\U0001F600", u"\uFF21"};
    EXPECT_EQ(names, expected);
}

TEST(CString, CompareNoCaseFoldsOnlyAsciiLetters) {
    struct Case { const char16_t* a; const char16_t* b; int sign; };
    const Case cases[] = {
        {u"Data", u"data", 0},
        {u"\u00C4", u"\u00E4", -1},  // Ä and ä stay different
        {u"abc", u"ABD", -1},
        {u"abc", u"AB", 1},
        {u"[", u"a", -1},  // '[' lies between 'Z' and 'a': folded, 'a' wins
        {u"", u"", 0},
    };
    // The -1 for [ against a shows that letters fold to lowercase: folded to uppercase, A (0x41)
    // would sort below [ (0x5B).
    for (const auto& c : cases) {
        const int r = CString(c.a).CompareNoCase(c.b);
        // Only the sign is compared, so any negative or positive magnitude passes.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << CString(c.a).toUtf8() << " vs " << CString(c.b).toUtf8();
    }
    CString upper(u"\u00E4bc-xyz");
    // MakeUpper changes only the ASCII letters and leaves ä and the hyphen as they are.
    EXPECT_EQ(upper.MakeUpper(), u"\u00E4BC-XYZ");
}

TEST(CString, SubstringsClampLikeMfc) {
    const CString s(u"Hello");
    EXPECT_EQ(s.Mid(1, 3), u"ell");
    EXPECT_EQ(s.Mid(3), u"lo");
    // A start beyond the end gives an empty string. A negative start is clamped to 0 while the
    // count is kept, so Mid(-2, 2) is He.
    EXPECT_EQ(s.Mid(9), u"");
    EXPECT_EQ(s.Mid(-2, 2), u"He");
    EXPECT_EQ(s.Left(10), u"Hello");
    EXPECT_EQ(s.Right(2), u"lo");
    EXPECT_EQ(s.Right(-1), u"");
}

TEST(CString, FindsAndEdits) {
    CString s(u"a/b/c");
    EXPECT_EQ(s.Find(u'/'), 1);
    EXPECT_EQ(s.Find(u'/', 2), 3);
    EXPECT_EQ(s.Find(u"b/"), 2);
    EXPECT_EQ(s.Find(u'x'), -1);
    // A start past the end finds nothing.
    EXPECT_EQ(s.Find(u'/', 99), -1);
    EXPECT_EQ(s.ReverseFind(u'/'), 3);
    EXPECT_EQ(s.FindOneOf(u"cb"), 2);
    EXPECT_EQ(s.Replace(u"/", u"//"), 2);
    EXPECT_EQ(s, u"a//b//c");
    EXPECT_EQ(s.Remove(u'/'), 4);
    EXPECT_EQ(s, u"abc");
    // Insert gives aXYbc, and deleting its first unit leaves XYbc.
    s.Insert(1, u"XY");
    s.Delete(0, 1);
    EXPECT_EQ(s, u"XYbc");
    CString aa(u"aaa");
    // Replacement text is not rescanned: three a's become six, and the count returned is 3.
    EXPECT_EQ(aa.Replace(u"a", u"aa"), 3);
    EXPECT_EQ(aa, u"aaaaaa");
}

TEST(CString, TrimsWhitespaceAndGivenCharacters) {
    CString s(u" \t x y \r\n");
    EXPECT_EQ(s.Trim(), u"x y");
    CString p(u"%%a%");
    // The trim functions edit in place and return the result, so TrimRight works on the a% that
    // TrimLeft left.
    EXPECT_EQ(p.TrimLeft(u'%'), u"a%");
    EXPECT_EQ(p.TrimRight(u"%"), u"a");
    CString blank(u"   ");
    EXPECT_EQ(blank.Trim(), u"");
}

TEST(CString, TokenizeSkipsEmptyPiecesAndEndsWithMinusOne) {
    const CString s(u";a;;bc;");
    int pos = 0;
    std::vector<CString> tokens;
    // Tokenize sets pos to -1 when no token remains, so checking pos before push_back keeps that
    // last empty result out. Empty pieces between separators are skipped.
    for (CString t = s.Tokenize(u";", pos); pos != -1; t = s.Tokenize(u";", pos)) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<CString>{u"a", u"bc"}));
    EXPECT_EQ(pos, -1);
}

TEST(CString, Utf8RoundTripKeepsInvalidBytes) {
    // The bytes after café are not valid UTF-8, yet toUtf8 gives back the exact input.
    const std::string raw = "caf\xc3\xa9-\xff\xfe-\xed\xa0\x80";
    const CString s = CString::fromUtf8(raw);
    EXPECT_EQ(s.Left(4), u"caf\u00E9");
    EXPECT_EQ(s.toUtf8(), raw);
}

TEST(CString, FormatAndConcatenation) {
    CString s;
    s.Format(u"%s=%d", u"n", 5);
    // %S in a wide format takes a narrow string.
    s.AppendFormat(u" %S", "narrow");
    EXPECT_EQ(s, u"n=5 narrow");
    EXPECT_EQ(u"[" + s + u']', u"[n=5 narrow]");
}

}  // namespace
