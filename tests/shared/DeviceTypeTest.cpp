/*
 * Checks how storage paths are classed by device kind, and that kind names come from the installed
 * text translator. The path cases lean on the mount points the path fixture builds. The name cases
 * install an upper-casing translator, so each result shows the key that was looked up.
 */
#include "shared/DeviceType.h"

#include <gtest/gtest.h>

#include "PathFixture.h"
#include "platform/text/TextTranslator.h"

namespace {

class DeviceTypes : public PathFixture {};

TEST_F(DeviceTypes, KindsOfStoragePlaces) {
    struct Case {
        CString path;
        DeviceType type;
    };
    const Case cases[] = {
        {u"\\\\server\\share", DEVICE_NETWORK},
        {u"\\\\", DEVICE_OTHER},  // too short to name a share
        {u"ftp://host/dir", DEVICE_FTP},
        {u"FTP://host", DEVICE_OTHER},  // the prefix is case-sensitive
        {u"E:\\Backups", DEVICE_EXTERNAL},
        {u"e:", DEVICE_EXTERNAL},
        {u"G:\\", DEVICE_NETWORK},
        {u"Q:\\", DEVICE_OTHER},  // no such drive
        {tree.at("mnt/usb/Backups"), DEVICE_EXTERNAL},
        {tree.at("mnt/nas"), DEVICE_NETWORK},
        {u"relative/path", DEVICE_OTHER},
    };
    // The path is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(Util::GetDeviceType(c.path), c.type) << c.path;
}

class UpperCaseTranslator : public platform::TextTranslator {
public:
    CString translate(const CString& key) const override { return CString(key).MakeUpper(); }
};

TEST(DeviceTypeNames, ComeFromTheDictionary) {
    UpperCaseTranslator translator;
    platform::setTextTranslator(&translator);
    // DEVICE_OTHER falls back to the external key, and so does the out-of-range 42 below.
    EXPECT_EQ(Util::GetDeviceTypeName(DEVICE_OTHER), u"DEVICEEXTERNAL");
    EXPECT_EQ(Util::GetDeviceTypeName(DEVICE_HDD), u"DEVICEHDD");
    EXPECT_EQ(Util::GetDeviceTypeName(DEVICE_NETWORK), u"DEVICENETWORK");
    EXPECT_EQ(Util::GetDeviceTypeName(static_cast<DeviceType>(42)), u"DEVICEEXTERNAL");
    // Resets the global translator so that later tests do not see this one.
    platform::setTextTranslator(nullptr);
}

}  // namespace
