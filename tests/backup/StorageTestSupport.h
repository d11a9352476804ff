#pragma once
// Doubles for the storage view's neighbours: a progress receiver standing in
// for the running operation, the file forest, and a mail item made by path
// prefix, with a fixture that runs settings for a current user and installs
// them.
#include <filesystem>
#include <memory>
#include <vector>

#include "TestItems.h"
#include "backup/BackupStorageInfo.h"
#include "backup/ProgressInfo.h"
#include "settings/SettingsFixture.h"

// What a running operation shows of itself to the storage format.
class TestProgress : public ProgressInfo {
public:
    explicit TestProgress(ULONGLONG created = 0) : ProgressInfo(created) {}
    void setTotal(ULONGLONG value) override { total = value; }
    void setProgressValue(ULONGLONG) override {}
    void setProgress(ULONGLONG done, const CString& text1, const CString& text2) override {
        reports.push_back(done);
        lastText1 = text1;
        lastText2 = text2;
    }
    void setStatus(const CString&, const CString&) override {}
    void askInsertNewMedia() override {}

    ULONGLONG total = 0;
    std::vector<ULONGLONG> reports;
    CString lastText1, lastText2;
};

// Records which of its three operations the view called.
class TestFileForest : public FileForestManager {
public:
    bool addFolderRecord(const CString& path, BackupOperation*) override {
        calls.push_back(u"folder " + path);
        return true;
    }
    bool addRecord(const CString& path, const iterator&, BackupOperation*) override {
        calls.push_back(u"record " + path);
        return true;
    }
    bool build(const iterator& record, ChunkOperation*) override {
        calls.push_back(u"build " + record.getName());
        return true;
    }
    std::vector<CString> calls;
};

// An Outlook item: named by its prefix, always changed, stores a counter.
class TestOutlookItem : public TestFileBackupItem {
public:
    using TestFileBackupItem::TestFileBackupItem;
    DWORD getType() const override { return OutlookItemType; }
    bool update(iterator) override { return true; }
    void setSelection(const CString& selection) override { this->selection = selection; }
    void backup(BackupOperation*, iterator) override { ++size; }
    CString selection;
};

class StorageFixture : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
        setFileForestFactory([this](BackupStorageInfo*) {
            auto forest = std::make_unique<TestFileForest>();
            forests.push_back(forest.get());
            return forest;
        });
        registerPathItemMaker(u"///O/", [](const CString& path, BackupStorageInfo* storage) {
            return new TestOutlookItem(BackupItem::GetPrefix(path), storage);
        });
        registerStorableItemType(OutlookItemType, [](BackupStorageInfo* s, bool) { return new TestOutlookItem(s); });
    }
    void TearDown() override {
        registerStorableItemType(OutlookItemType, nullptr);
        registerPathItemMaker(u"///O/", nullptr);
        setFileForestFactory(nullptr);
        SettingsFixture::TearDown();
    }

    std::filesystem::path indexPath(const std::string& name = "index_1.dat") const { return tree / name; }
    std::unique_ptr<Index::FileStorageIndex> openIndex(const std::string& name = "index_1.dat") const {
        return std::make_unique<Index::FileStorageIndex>(tree.at(name), 1);
    }

    TestItemRegistration registration;
    std::vector<TestFileForest*> forests;
};
