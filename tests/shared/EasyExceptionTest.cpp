/*
 * Tests CEasyException and the error types built on it, under a fixture that installs a map-backed
 * translator and removes it afterward. A message is either a dictionary key, translated and then
 * used as a format for up to two details, or a ready format used as given. GetText(true) gives the
 * filled text and GetText(false) the raw message. ApiException takes its detail from the last
 * system error through getApiErrorText.
 */
#include "shared/EasyException.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/errors/LastError.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"

namespace {

class TestTranslator : public platform::TextTranslator {
public:
    CString translate(const CString& key) const override {
        const auto it = texts.find(key);
        // Unknown keys come back marked, so a missing translation shows in the result instead of
        // as an empty text.
        return it != texts.end() ? it->second : key + u": <undefined message>";
    }
    std::map<CString, CString> texts = {
        {u"ErrFileSystem", u"File system error with \"%s\": %s"},
        {u"ErrSystem", u"System error: %s"},
        {u"ErrPercent", u"Progress 50%, file %s"},
    };
};

class EasyException : public ::testing::Test {
protected:
    // The translator is global, so SetUp and TearDown keep it from leaking into other tests.
    void SetUp() override { platform::setTextTranslator(&translator_); }
    void TearDown() override { platform::setTextTranslator(nullptr); }

private:
    TestTranslator translator_;
};

TEST_F(EasyException, TranslatesKeysAndFillsBothDetails) {
    const CEasyException e(u"ErrFileSystem", u"/home/u/a.txt", u"Access is denied.\r\n", true);
    // The true flag makes the message a key, and the details fill the two %s of the translated
    // text in order.
    EXPECT_EQ(e.GetText(true), u"File system error with \"/home/u/a.txt\": Access is denied.\r\n");
    EXPECT_EQ(e.GetText(false), u"ErrFileSystem");
}

TEST_F(EasyException, UntranslatedMessagesAreNeverLookedUp) {
    const CEasyException e(u"ErrFileSystem %s", u"x", false);
    EXPECT_EQ(e.GetText(true), u"ErrFileSystem x");
}

TEST_F(EasyException, MessagesAreFormatsEvenWithLiteralPercent) {
    // The lone % in the translated "50%," is printed as it is, while %% in a format collapses to
    // one %.
    EXPECT_EQ(CEasyException(u"ErrPercent", u"disk", true).GetText(true), u"Progress 50%, file disk");
    EXPECT_EQ(CEasyException(u"50%% done, %s", u"ok", false).GetText(true), u"50% done, ok");
    // A hostile text cannot read beyond the two details.
    EXPECT_EQ(CEasyException(u"%s|%s|%s|%d|%n", u"a", u"b", false).GetText(false), u"a|b|||%n");
    // A missing key yields the translator's marked fallback, with no details to fill.
    EXPECT_EQ(CEasyException(u"Missing", true).GetText(true), u"Missing: <undefined message>");
}

TEST_F(EasyException, MessageAndDetailCannotBeMistakenForAFlag) {
    // Two strings without a flag must not compile, so a detail string can never be turned into the
    // bool flag.
    static_assert(!std::is_constructible_v<CEasyException, const char16_t*, const char16_t*>);
    static_assert(!std::is_constructible_v<CEasyException, CString, CString>);
    static_assert(std::is_constructible_v<CEasyException, const char16_t*, bool>);
    static_assert(std::is_constructible_v<CEasyException, const char16_t*, const char16_t*, bool>);
    const CEasyException e(u"ErrSystem", u"detail", true);
    EXPECT_EQ(e.detail1(), u"detail");
}

TEST_F(EasyException, ApiExceptionCarriesTheLastErrorText) {
    SetLastError(ERROR_ACCESS_DENIED);
    const ApiException denied;
    // ApiException uses the ErrSystem key and marks it for translation.
    EXPECT_EQ(denied.message(), u"ErrSystem");
    EXPECT_TRUE(denied.translates());
    EXPECT_EQ(denied.GetText(true), u"System error: Access is denied.\r\n");
    SetLastError(ERROR_SUCCESS);
    // ERROR_SUCCESS still yields a text, the one for code 0.
    EXPECT_EQ(ApiException().detail1(), u"The operation completed successfully.\r\n");
    // Caught through the base, as the operation worker does.
    try {
        throw ApiException();
    } catch (const CEasyException& e) {
        EXPECT_EQ(e.GetText(false), u"ErrSystem");
    }
}

TEST(ApiErrorText, KnownZeroAndUnknownCodes) {
    EXPECT_EQ(getApiErrorText(5), u"Access is denied.\r\n");
    EXPECT_EQ(getApiErrorText(0), u"The operation completed successfully.\r\n");
    // Unknown codes are printed as signed 32-bit numbers: 0xE0000001 is 3758096385, which minus
    // 2^32 gives -536870911.
    EXPECT_EQ(getApiErrorText(0xE0000001), u"Unknown API error. Error code is: -536870911");
    EXPECT_EQ(getApiErrorText(99999), u"Unknown API error. Error code is: 99999");
}

TEST(BackupErrors, CarryTheirTextAndCode) {
    try {
        throw CriticalMediaError(u"The disc is full", 112);
    } catch (const BackupError& e) {
        EXPECT_EQ(e.text, u"The disc is full");
        EXPECT_EQ(e.code, 112);
    }
    const AbsentMediaError absent(u"No server");
    // A media error made from text alone carries code 0.
    EXPECT_EQ(absent.code, 0);
    const CriticalGeneralError general(u"Index damaged");
    const BackupError& base = general;
    EXPECT_EQ(base.text, u"Index damaged");
    // Held through the base reference, the object keeps its derived type.
    EXPECT_TRUE(dynamic_cast<const CriticalGeneralError*>(&base));
    EXPECT_THROW(throw CAbortedException(), CAbortedException);
    EXPECT_THROW(throw SkippedException(), SkippedException);
}

}  // namespace
