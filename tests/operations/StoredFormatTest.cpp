// Storages written when the crypto library's zlib classes compressed the
// data and its CRC-32 and Adler-32 checked them still restore byte for byte
// (StoreOperationTest reads chunks written now with that library).
//
// fixtures/landed-storage holds a small tree ("source") and two storages of
// it written by backup_bench of that time (profile "bench", password
// "landed", compressed, "AES" and "FastAES"), from /tmp/landed/source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "StorageTestFixture.h"
#include "devices/SimpleDevice.h"
#include "filesystem/FileSystemItems.h"
#include "operations/RestoreOperation.h"
#include "platform/time/FileTime.h"
#include "shared/TextEncodings.h"

namespace {

using optest::outcome;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const fs::path kFixture = BRIMVEL_LANDED_STORAGE;
constexpr char16_t kLandedSource[] = u"/tmp/landed/source";

Files filesBelow(const fs::path& root) {
    Files files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[fs::relative(it->path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

class StoredFormat : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerFileSystemItems();
    }

    // A copy of a fixture storage as alice's, on a disk device.
    void useLandedStorage(const std::string& name) {
        const fs::path root = tree / name;
        fs::create_directories(root);
        fs::copy(kFixture / name, root / "Brimvel.Storage", fs::copy_options::recursive);
        const fs::path user = root / "Brimvel.Storage/users" / encodeFileName(u"alice").toUtf8();
        fs::rename(root / "Brimvel.Storage/users" / encodeFileName(u"bench").toUtf8(), user);
        // Git keeps no empty folder: the storage had no icons.
        fs::create_directories(user / "icons");
        disk = std::make_shared<SimpleDevice>(tree.at(name));
        services.target = disk;
    }

    std::string restoreInto(const std::string& target, const CString& item, const CString& password) {
        fs::create_directories(tree / target);
        RestoreOperation operation(disk, u"alice", item, password, tree.at(target), true,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        return outcome(operation);
    }

    std::shared_ptr<SimpleDevice> disk;
};

TEST_F(StoredFormat, StoragesWrittenBeforeRestoreByteForByte) {
    const Files source = filesBelow(kFixture / "source");
    ASSERT_EQ(source.size(), 7u);
    for (const char* storage : {"aes", "fastaes"}) {
        SCOPED_TRACE(storage);
        useLandedStorage(storage);
        const std::string target = std::string("restored-") + storage;
        ASSERT_EQ(restoreInto(target, kLandedSource, u"landed"), "ok");
        EXPECT_EQ(filesBelow(tree / target), source);
    }
}

}  // namespace
