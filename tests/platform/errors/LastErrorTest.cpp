/*
 * Checks how errno values map to Win32 error codes, what text system messages come back with, and
 * that the last-error value is kept per thread.
 */
#include "platform/errors/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/text/Utf.h"

namespace {

TEST(LastError, ErrnoTable) {
    struct Case { int err; DWORD code; };
    const Case cases[] = {
        {ENOENT, 2},    {ENOTDIR, 3},   {EACCES, 5},      {EPERM, 5},         {EISDIR, 5},  {EBADF, 6},
        {ENOMEM, 8},    {EMFILE, 4},    {ENFILE, 4},      {EXDEV, 17},        {EROFS, 19},  {ENOMEDIUM, 21},
        {ENODEV, 21},   {ENXIO, 21},    {EBUSY, 32},      {ETXTBSY, 32},      {ENOTSUP, 50}, {ENETUNREACH, 53},
        {ECONNREFUSED, 53}, {ETIMEDOUT, 53}, {EINVAL, 87}, {EEXIST, 183},     {ENOSPC, 112}, {EDQUOT, 112},
        {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {EFBIG, 223}, {EIO, 1117},     {ELOOP, 1921}, {ECANCELED, 1223},
        {EPIPE, 0x20000000u | EPIPE},
    };
    // The EPIPE row expects its own errno value with bit 29 set, not a Win32 code.
    for (const auto& c : cases) EXPECT_EQ(platform::win32ErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(LastError, SystemTextsEndWithLineBreak) {
    std::u16string text;
    ASSERT_TRUE(platform::systemMessageText(ERROR_ACCESS_DENIED, text));
    EXPECT_EQ(text, u"Access is denied.\r\n");
    ASSERT_TRUE(platform::systemMessageText(0, text));
    EXPECT_EQ(text, u"The operation completed successfully.\r\n");
    // A code built on ERROR_ERRNO_BASE takes its text from the errno it carries, here EPIPE's.
    ASSERT_TRUE(platform::systemMessageText(ERROR_ERRNO_BASE | EPIPE, text));
    EXPECT_EQ(platform::utf16ToUtf8(text), "Broken pipe\r\n");
    // An unknown code, and the base with no errno in it, give no text.
    EXPECT_FALSE(platform::systemMessageText(0xE0000001, text));
    EXPECT_FALSE(platform::systemMessageText(ERROR_ERRNO_BASE, text));
}

TEST(LastErrorConcurrency, EachThreadHasItsOwn) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1 so that a zero can only come from the read in the thread.
    DWORD seenInThread = 1;
    std::thread other([&] {
        seenInThread = GetLastError();
        platform::setLastErrorFromErrno(ENOSPC);
    });
    other.join();
    // A new thread starts with ERROR_SUCCESS, and the errno set in that thread does not reach this
    // one.
    EXPECT_EQ(seenInThread, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
