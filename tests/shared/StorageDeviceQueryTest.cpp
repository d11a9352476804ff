/*
 * Tests the storage-device descriptor query, the raw volume handles it runs on, and the drive-type
 * detection built on it. The VolumeDevices fixture extends PathFixture's drive table with one
 * fixed drive per bus, an unmounted fixed drive, a DVD and a RAM drive. Drives are opened through
 * volume names built from their letter. DescriptorBuffer fills a 551-byte buffer with 0xCC so that
 * any byte written past the allowed length shows up. The cases cover the descriptor fields,
 * partial and too-small buffers, open and control errors, and how GetDeviceType classifies drives
 * by bus, admin rights and OS family.
 */
#include "shared/StorageDeviceQuery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "PathFixture.h"
#include "platform/errors/LastError.h"
#include "platform/process/Accounts.h"
#include "platform/process/Event.h"
#include "platform/process/OsProfile.h"
#include "shared/DeviceType.h"
#include "support/ChildProcess.h"

namespace {

// The drive table of PathFixture plus a fixed disk on every bus the table
// knows, one that is not mounted, a DVD and a RAM drive.
class VolumeDevices : public PathFixture {
protected:
    // Reads the existing table and appends one tab-separated line per extra drive, with the
    // placeholder replaced by the drive's mount folder. The last column names the bus where there
    // is one; M and R have none. The extended table is then written back.
    void SetUp() override {
        PathFixture::SetUp();
        std::ostringstream drives;
        drives << std::ifstream(tree / "drives").rdbuf();
        const struct {
            const char* line;
            const char* folder;
        } more[] = {
            {"H\t%s\tfixed\tPASSPORT\t\t0\t0\tusb", "mnt/passport"},
            {"I\t%s\tfixed\tFIRE\t\t0\t0\t1394", "mnt/fire"},
            {"J\t%s\tfixed\tDATA\t\t0\t0\tata", "mnt/data"},
            {"K\t%s\tfixed\tFAST\t\t0\t0\tnvme", "mnt/fast"},
            {"L\t%s\tfixed\tRAID\t\t0\t0\tscsi", "mnt/raid"},
            {"M\t%s\tfixed\tPLAIN\t\t0\t0", "mnt/plain"},
            {"N\t%s\tfixed\tGONE\t\t0\t0\tata", "mnt/fixed-gone"},
            {"D\t%s\tcdrom\tDVD\t\t0\t0\tata", "mnt/dvd"},
            {"R\t%s\tramdisk\tRAM\t\t0\t0", "mnt/ram"},
        };
        for (const auto& m : more) {
            // Every folder except fixed-gone gets a file so that it exists; N's folder stays
            // missing to model a fixed drive whose volume went away.
            if (std::string(m.folder) != "mnt/fixed-gone") tree.write(std::string(m.folder) + "/.keep");
            std::string line = m.line;
            // Only the first placeholder is replaced; each line holds exactly one.
            line.replace(line.find("%s"), 2, (tree / m.folder).string());
            drives << line << "\n";
        }
        tree.write("drives", drives.str());
    }

    // Opens with read access and shared read and write. The disposition is a parameter so that
    // OpeningVolumes can show CREATE_ALWAYS being refused.
    static HANDLE openVolume(const char16_t* name, DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, 0, nullptr);
    }

    // Letter H gives \\.\H:.
    static CString volumeName(char16_t letter) { return CString(u"\\\\.\\") + letter + u":"; }
};

// A buffer as the drive-type detection makes it: 551 bytes, Size set, and
// everything after the first bytes marked so that overruns show.
struct DescriptorBuffer {
    explicit DescriptorBuffer(DWORD size) {
        // The fill comes before the header is placed, so untouchedFrom can tell written bytes from
        // untouched ones.
        std::memset(bytes, 0xCC, sizeof bytes);
        descriptor = new (bytes) STORAGE_DEVICE_DESCRIPTOR;
        descriptor->Size = size;
    }
    // True when every byte from offset to the end still holds 0xCC; an offset of 551 or more is
    // trivially true.
    bool untouchedFrom(size_t offset) const {
        for (size_t i = offset; i < sizeof bytes; ++i)
            if (bytes[i] != 0xCC) return false;
        return true;
    }
    // Aligned so the descriptor can be constructed in place at the start of the buffer.
    alignas(STORAGE_DEVICE_DESCRIPTOR) BYTE bytes[551];
    STORAGE_DEVICE_DESCRIPTOR* descriptor;
};

TEST_F(VolumeDevices, DescriptorTellsBusMediaAndDeviceType) {
    struct Case {
        char16_t letter;
        STORAGE_BUS_TYPE bus;
        bool removableMedia;
        BYTE deviceType;
    };
    // E and C come from PathFixture's table. E reports as a removable USB drive and C as a fixed
    // disk with an unknown bus. D is the only CD-ROM; all the others are direct-access devices.
    const Case cases[] = {
        {u'H', BusTypeUsb, false, kDirectAccessDevice},     {u'I', BusType1394, false, kDirectAccessDevice},
        {u'J', BusTypeAta, false, kDirectAccessDevice},     {u'K', BusTypeNvme, false, kDirectAccessDevice},
        {u'L', BusTypeScsi, false, kDirectAccessDevice},    {u'M', BusTypeUnknown, false, kDirectAccessDevice},
        {u'E', BusTypeUsb, true, kDirectAccessDevice},      {u'D', BusTypeAta, true, kCdRomDevice},
        {u'C', BusTypeUnknown, false, kDirectAccessDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)));
        const HANDLE volume = openVolume(volumeName(c.letter));
        ASSERT_NE(volume, INVALID_HANDLE_VALUE) << GetLastError();
        DescriptorBuffer buffer(551);
        // The Size set in the buffer tells the query how much it may write; 551 leaves room for
        // the whole descriptor.
        ASSERT_TRUE(Util::QueryStorageDeviceDescriptor(volume, buffer.descriptor)) << GetLastError();
        const STORAGE_DEVICE_DESCRIPTOR& d = *buffer.descriptor;
        EXPECT_EQ(d.Version, sizeof(STORAGE_DEVICE_DESCRIPTOR));
        EXPECT_EQ(d.Size, sizeof(STORAGE_DEVICE_DESCRIPTOR));
        EXPECT_EQ(d.DeviceType, c.deviceType);
        EXPECT_EQ(d.RemovableMedia != 0, c.removableMedia);
        EXPECT_EQ(d.BusType, c.bus);
        // No vendor, product, revision or serial strings are reported, so all four offsets are
        // zero.
        EXPECT_EQ(d.VendorIdOffset + d.ProductIdOffset + d.ProductRevisionOffset + d.SerialNumberOffset, 0u);
        // Nothing may be written past the fixed descriptor, even though the buffer has room.
        EXPECT_TRUE(buffer.untouchedFrom(sizeof(STORAGE_DEVICE_DESCRIPTOR)));
        EXPECT_TRUE(CloseHandle(volume));
    }
}

TEST_F(VolumeDevices, QueryWritesNoMoreThanTheBufferSays) {
    const HANDLE volume = openVolume(u"\\\\.\\H:");
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    // 12 bytes holds more than Version and Size but less than the whole descriptor. The query
    // succeeds, writes only those 12 bytes, and puts the full length it needs into Size.
    DescriptorBuffer part(12);
    ASSERT_TRUE(Util::QueryStorageDeviceDescriptor(volume, part.descriptor));
    EXPECT_EQ(part.descriptor->Size, sizeof(STORAGE_DEVICE_DESCRIPTOR));  // the length the whole answer needs
    EXPECT_TRUE(part.untouchedFrom(12));

    // 7 bytes cannot hold Version and Size, which take two DWORDs or 8 bytes, so the query fails
    // and nothing past those 8 bytes is touched.
    DescriptorBuffer tiny(7);
    SetLastError(0);
    EXPECT_FALSE(Util::QueryStorageDeviceDescriptor(volume, tiny.descriptor));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(tiny.untouchedFrom(sizeof(DWORD) * 2));
    CloseHandle(volume);
}

TEST_F(VolumeDevices, OpeningVolumes) {
    struct Case {
        const char16_t* name;
        DWORD disposition;
        DWORD error;  // 0: opens
    };
    const Case cases[] = {
        {u"\\\\.\\H:", OPEN_EXISTING, 0},
        {u"\\\\?\\h:", OPEN_EXISTING, 0},
        {u"\\\\.\\C:", OPEN_EXISTING, 0},
        {u"\\\\.\\G:", OPEN_EXISTING, 0},  // a network drive opens but cannot be asked
        {u"\\\\.\\Q:", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"\\\\.\\N:", OPEN_EXISTING, ERROR_NOT_READY},
        {u"\\\\.\\F:", OPEN_EXISTING, ERROR_NOT_READY},
        {u"\\\\.\\H:", CREATE_ALWAYS, ERROR_INVALID_PARAMETER},
        {u"\\\\.\\H:\\", OPEN_EXISTING, ERROR_BAD_NETPATH},  // not a volume: an unmapped share
    };
    for (const Case& c : cases) {
        const HANDLE handle = openVolume(c.name, c.disposition);
        if (c.error == 0) {
            EXPECT_NE(handle, INVALID_HANDLE_VALUE) << CString(c.name);
            EXPECT_TRUE(CloseHandle(handle));
        } else {
            EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << CString(c.name);
            EXPECT_EQ(GetLastError(), c.error) << CString(c.name);
        }
    }
}

TEST_F(VolumeDevices, RawVolumesCannotBeReadOrWritten) {
    const HANDLE volume = openVolume(u"\\\\.\\J:");
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    char data[16] = {};
    // Starts nonzero so that the check below shows the failed read really reset the transfer
    // count.
    DWORD done = 7;
    EXPECT_FALSE(ReadFile(volume, data, sizeof data, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(WriteFile(volume, data, sizeof data, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(CloseHandle(volume));
}

TEST_F(VolumeDevices, ControlErrors) {
    tree.write("home/file.txt", "x");
    const HANDLE file =
        CreateFileW(tree.at("home/file.txt"), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE volume = openVolume(u"\\\\.\\K:");
    const HANDLE network = openVolume(u"\\\\.\\G:");
    const HANDLE ram = openVolume(u"\\\\.\\R:");
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    ASSERT_NE(network, INVALID_HANDLE_VALUE);
    ASSERT_NE(ram, INVALID_HANDLE_VALUE);

    // A zeroed query asks for the device property with a standard query, which is the request that
    // succeeds after the loop.
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    STORAGE_PROPERTY_QUERY otherProperty = query;
    otherProperty.PropertyId = static_cast<STORAGE_PROPERTY_ID>(1);  // the adapter property
    struct Case {
        const char* what;
        HANDLE handle;
        DWORD code;
        STORAGE_PROPERTY_QUERY* in;
        DWORD inSize;
        DWORD outSize;
        DWORD error;
    };
    constexpr DWORD kWhole = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    // Each case changes one thing from that request: the control code, the output size, the query
    // size or presence, the property, or the kind of handle.
    const Case cases[] = {
        {"another control code", volume, 0x2D1080, &query, sizeof query, kWhole, ERROR_INVALID_FUNCTION},
        {"output below Version and Size", volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, 7,
         ERROR_INSUFFICIENT_BUFFER},
        {"no output", volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, 0, ERROR_INSUFFICIENT_BUFFER},
        {"short query", volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, 8, kWhole, ERROR_INVALID_PARAMETER},
        {"no query", volume, IOCTL_STORAGE_QUERY_PROPERTY, nullptr, 0, kWhole, ERROR_INVALID_PARAMETER},
        {"another property", volume, IOCTL_STORAGE_QUERY_PROPERTY, &otherProperty, sizeof query, kWhole,
         ERROR_NOT_SUPPORTED},
        {"a file handle", file, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, kWhole, ERROR_INVALID_FUNCTION},
        {"an event handle", event, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, kWhole, ERROR_INVALID_HANDLE},
        {"a network drive", network, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, kWhole,
         ERROR_INVALID_FUNCTION},
        {"a RAM drive", ram, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, kWhole, ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) {
        DescriptorBuffer buffer(551);
        // Starts at 99 so that a failure which left the count untouched would show.
        DWORD bytes = 99;
        EXPECT_FALSE(DeviceIoControl(c.handle, c.code, c.in, c.inSize, buffer.bytes, c.outSize, &bytes, nullptr))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(bytes, 0u) << c.what;
        EXPECT_TRUE(buffer.untouchedFrom(sizeof(DWORD) * 2)) << c.what;
    }

    // The unchanged request on the same volume with the full buffer succeeds, showing that each
    // case above failed only because of its one change.
    DescriptorBuffer buffer(551);
    DWORD bytes = 0;
    EXPECT_TRUE(DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.bytes, 551, &bytes,
                                nullptr));
    EXPECT_EQ(bytes, kWhole);
    for (HANDLE h : {file, event, volume, network, ram}) CloseHandle(h);
    // A closed volume handle is unknown.
    EXPECT_FALSE(DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.bytes, 551, &bytes,
                                 nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The drive-type detection asks fixed drives for their bus.
TEST_F(VolumeDevices, FixedDrivesOnUsbOrFireWireAreExternal) {
    struct Case {
        CString path;
        DeviceType type;
    };
    // Fixed drives on USB (H) or 1394 (I) are external, with or without a trailing backslash and
    // in lower case. ATA, NVMe, SCSI and bus-less fixed drives count as hard disks. A native path
    // below a mount folder takes its drive's type.
    const Case cases[] = {
        {u"H:\\", DEVICE_EXTERNAL},
        {u"h:", DEVICE_EXTERNAL},
        {u"I:\\Backups", DEVICE_EXTERNAL},
        {u"J:\\", DEVICE_HDD},
        {u"K:\\", DEVICE_HDD},
        {u"L:\\", DEVICE_HDD},
        {u"M:\\", DEVICE_HDD},
        {u"C:\\", DEVICE_HDD},
        {u"D:\\", DEVICE_CDDVD},
        {u"R:\\", DEVICE_RAM},
        {tree.at("mnt/passport/Backups"), DEVICE_EXTERNAL},  // a native path is its drive's
        {tree.at("mnt/data"), DEVICE_HDD},
    };
    for (const auto& c : cases) EXPECT_EQ(Util::GetDeviceType(c.path), c.type) << c.path;
}

// On the 9x family the drive-type detection opens the path, which is no
// volume, so the drive cannot be asked.
DeviceType onWindows9x(const CString& path) {
    platform::OsProfile windows98;
    windows98.major = 4;
    windows98.minor = 10;
    windows98.ntFamily = false;
    platform::setOsProfile(windows98);
    const DeviceType type = Util::GetDeviceType(path);
    platform::resetOsProfile();
    return type;
}

// A fixed drive that cannot be asked (its volume went away): root takes it
// for an internal disk; anyone else only C.
TEST_F(VolumeDevices, FixedDriveThatCannotBeAsked) {
    const CString gone = tree.at("mnt/fixed-gone/Backups");
    const std::string missingHome = (tree / "no-home").string();
    // As admin, every fixed drive that cannot be asked is a hard disk. That covers N, whose folder
    // is missing, H under the 9x profile, and a path below a HOME that does not exist.
    if (IsUserAnAdmin()) {
        EXPECT_EQ(Util::GetDeviceType(gone), DEVICE_HDD);
        EXPECT_EQ(onWindows9x(u"H:\\"), DEVICE_HDD);
        const testsupport::ScopedEnv home("HOME", missingHome);
        EXPECT_EQ(Util::GetDeviceType(CString::fromUtf8(missingHome + "/Documents")), DEVICE_HDD);
    }
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    namespace fs = std::filesystem;
    // Lets the test user read and enter the temporary tree so that the paths resolve in its
    // process.
    fs::permissions(tree.root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const auto result = testsupport::runAsTestUser([&] {
        // Each check sets its own bit, so the exit code tells which ones failed; bit 1 means the
        // test user unexpectedly has admin rights.
        int failures = IsUserAnAdmin() ? 1 : 0;
        if (Util::GetDeviceType(gone) != DEVICE_EXTERNAL) failures |= 2;
        if (onWindows9x(u"J:\\") != DEVICE_EXTERNAL) failures |= 8;  // an ATA disk not asked
        setenv("HOME", missingHome.c_str(), 1);
        // Even for a non-admin, a path below a missing HOME is classed as a hard disk.
        if (Util::GetDeviceType(CString::fromUtf8(missingHome + "/Documents")) != DEVICE_HDD) failures |= 4;
        _exit(failures);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
