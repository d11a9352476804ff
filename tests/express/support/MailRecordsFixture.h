#pragma once
// A storage view over an index of its own, with the mail records and the
// "///E/" maker registered for the test and taken out again after it.
#include <memory>

#include "backup/BackupStorageInfo.h"
#include "backup/FileStorageIndex.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "operations/StorageTestFixture.h"

namespace expresstest {

class MailRecordsFixture : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerExpressRecords();
        view = std::make_unique<BackupStorageInfo>(std::make_unique<Index::FileStorageIndex>(tree.at("index.dat"), 2));
    }
    void TearDown() override {
        view.reset();
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        StorageTestFixture::TearDown();
    }

    std::unique_ptr<BackupStorageInfo> view;
};

}  // namespace expresstest
