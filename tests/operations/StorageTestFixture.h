#pragma once
// Settings for the user "alice", the storage services of the devices area
// played by test devices, and storages written onto those devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OperationTestSupport.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "backup/MemoryInputSource.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "settings/SettingsFixture.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "support/TestFolderDevice.h"
#include "support/TestMultiDiscDevice.h"
#include "support/TestRemoteDevice.h"

namespace optest {

// The devices area as the tests need it: the devices they choose, and a
// device query that opens the device and looks for the storage.
class TestStorageServices : public StorageServices, public StorageDeviceQuery {
public:
    std::shared_ptr<Device> createTargetDevice() override { return target; }
    std::shared_ptr<Device> createLocalCacheDevice() override { return localCache; }
    CString getStorageUserName() override { return userName; }
    StorageDeviceInfo queryDevice(const std::shared_ptr<Device>& device, const CString& profile,
                                  IBackupHandlerEvents*) override {
        ++queries;
        if (onQuery) onQuery();
        device->open(nullptr);
        return {device->hasUserStorage(profile), device->getStorageFormat()};
    }

    std::shared_ptr<Device> target;
    std::shared_ptr<Device> localCache;
    CString userName = u"alice";
    std::function<void()> onQuery;
    int queries = 0;
};

// "ok", "aborted" or the error text an operation ended with.
inline std::string outcome(AbstractOperation& operation) {
    try {
        operation.execute();
        return "ok";
    } catch (const CAbortedException&) {
        return "aborted";
    } catch (const BackupError& error) {
        return error.text.toUtf8();
    } catch (const CEasyException& error) {
        return error.GetText(true).toUtf8();
    }
}

class StorageTestFixture : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
        localCache = std::make_shared<testsupport::TestFolderDevice>(tree.at("cache/brimvel/Cache/target"));
        services.localCache = localCache;
        setStorageServices(&services);
        setStorageDeviceQuery(&services);
    }
    void TearDown() override {
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        setStorageDeviceQuery(nullptr);
        SettingsFixture::TearDown();
    }

    // A storage of alice's on a device whose index folder is local: one
    // view written into `name`; answers the view's backup set GUID.
    static CString writeStorage(Device& device, const CString& name = u"index_1.dat") {
        device.open(nullptr);
        device.createUserStorage(u"alice");
        BackupStorageInfo view(
            std::make_unique<Index::FileStorageIndex>(device.getPath({IndexFolder, u"alice"}, name), 1));
        view.getMetaData().incomplete = false;
        view.writeIndex(*view.getIndex());
        return view.getMetaData().setGuid;
    }

    // The same for a device without local paths: written locally, then stored.
    CString writeRemoteStorage(testsupport::TestRemoteDevice& device, const CString& name = u"index_1.dat") {
        testsupport::TestFolderDevice staging(tree.at("staging"));
        const CString guid = writeStorage(staging);
        device.open(nullptr);
        device.createUserStorage(u"alice");
        std::ifstream in(staging.getPath({IndexFolder, u"alice"}, u"index_1.dat").toUtf8(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        storeBytes(device, name, bytes);
        device.close(nullptr, true, false);
        return guid;
    }

    static void storeBytes(Device& device, const CString& name, const std::string& bytes) {
        MemoryInputSource source(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        device.storeFile(&source, name, nullptr, nullptr, {IndexFolder, u"alice"}, nullptr);
    }

    static std::vector<CString> names(Device& device, const StorageLocation& location) {
        std::vector<StoredFileEntry> entries;
        device.listFiles(entries, location);
        std::vector<CString> result;
        for (const StoredFileEntry& entry : entries) result.push_back(entry.name);
        std::sort(result.begin(), result.end());
        return result;
    }

    static std::string fileBytes(const CString& path) {
        std::ifstream in(path.toUtf8(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TestStorageServices services;
    std::shared_ptr<testsupport::TestFolderDevice> localCache;
};

}  // namespace optest
