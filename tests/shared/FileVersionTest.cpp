/*
 * Checks that the running executable and a test library report the build's file version, that
 * getFileVersionMS gives its high 32 bits, and that formatVersion prints major.minor.build.
 * Missing paths, non-binaries, the empty path and a bare library name must throw runtime_error
 * with a fixed message.
 */
#include "shared/FileVersion.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/BrimvelVersion.h"

namespace {

TEST(FileVersion, ProgramAndLibrariesCarryTheBuildVersion) {
    EXPECT_EQ(getApplicationVersion(), kBrimvelFileVersion);
    EXPECT_EQ(getFileVersion(u"/proc/self/exe"), kBrimvelFileVersion);
    EXPECT_EQ(getFileVersion(CString::fromUtf8(BRIMVEL_TEST_VERSION_MODULE)), kBrimvelFileVersion);
    EXPECT_EQ(getFileVersionMS(CString::fromUtf8(BRIMVEL_TEST_VERSION_MODULE)),
              static_cast<DWORD>(kBrimvelFileVersion >> 32));
    EXPECT_EQ(formatVersion(), FormatString(u"%d.%d.%d", BRIMVEL_VERSION_MAJOR, BRIMVEL_VERSION_MINOR,
                                            BRIMVEL_VERSION_BUILD));
}

TEST(FileVersion, FilesWithoutOneThrow) {
    for (const char16_t* path : {u"/nonexistent/lib.so", u"/etc/hostname", u"", u"libc.so.6"}) {
        try {
            getFileVersion(path);
            ADD_FAILURE() << CString(path);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "could not obtain file version");
        }
    }
}

}  // namespace
