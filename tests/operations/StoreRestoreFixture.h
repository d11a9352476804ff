/*
 * Each test starts on a fresh "target" folder wrapped in the fault-injecting device, and that
 * wrapper becomes services.target. Because of that, store and restore run through the fault layer.
 * The chunk and index helpers, and damageChunks, work on files under the inner folder device's
 * paths and use the filesystem directly. Calling useFolder again switches both layers, so the
 * store and restore calls after it use the new storage.
 */
#pragma once
// Stores and restores of test items on alice's storage: a test folder device
// behind a fault-injecting one, files in the test's tree, a box service and
// the prompt dialogs played by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StorageTestFixture.h"
#include "TestStoredItem.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "support/FaultInjectingDevice.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestData.h"
#include "support/TestPromptDialogs.h"
#include "xml/LangDictionary.h"

namespace optest {

namespace fs = std::filesystem;

// Default-constructed options pass false, false and two empty strings to TestStoreRun.
struct StoreOptions {
    bool verify = false;
    bool compress = false;
    CString cipher;
    CString password;
};

class StoreRestoreFixture : public StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        // The base SetUp runs first because tree.at needs the tree it prepares.
        useFolder("target");
    }

    // A new storage folder behind the fault-injecting device.
    void useFolder(const std::string& name) {
        folder = std::make_shared<testsupport::TestFolderDevice>(tree.at(name));
        device = std::make_shared<testsupport::FaultInjectingDevice>(folder);
        // Operations that look the target up through services see the same wrapped device as the
        // ones given it directly.
        services.target = device;
    }

    std::string store(std::vector<PlannedItem> items, const StoreOptions& options = {},
                      IBackupHandlerEvents* sink = nullptr) {
        TestStoreRun run(device, std::move(items), options.verify, options.compress, options.cipher, options.password);
        run.sink = sink;
        // The result is outcome's string, which is "ok" for a run that succeeded.
        return outcome(run);
    }

    // Restores to the former places.
    std::string restore(const std::vector<CString>& paths, const CString& password = {}, bool overwriteAll = true,
                        IBackupHandlerEvents* sink = nullptr) {
        RestoreOperation operation(device, u"alice", paths, password, overwriteAll, 0);
        operation.sink = sink;
        // Zeroed, as in StoredFormatTest's restore.
        operation.ignoreReleaseDelayMs = 0;
        return outcome(operation);
    }

    CString path(const std::string& relative) const { return tree.at(relative); }
    static std::string read(const CString& file) { return fileBytes(file); }
    void write(const std::string& relative, const std::string& bytes) const { tree.write(relative, bytes); }
    static bool exists(const CString& file) { return fs::exists(fs::path(file.toUtf8())); }

    // Stored chunk files of alice's storage.
    std::vector<CString> chunkFiles() {
        std::vector<CString> files;
        std::error_code error;
        // Getting the path with an empty name gives alice's files folder, and the walk then
        // descends into its bucket subfolders.
        const fs::path root(folder->getPath({FilesFolder, u"alice"}, {}).toUtf8());
        // Stepping with an error_code ends the walk quietly: a missing folder yields an empty list
        // instead of throwing.
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) files.push_back(CString::fromUtf8(it->path().filename().string()));
        // Sorting gives tests a stable order to compare.
        std::sort(files.begin(), files.end());
        return files;
    }
    std::string indexBytes() { return fileBytes(StorageInfoOperation::getIndexFilePath(folder, u"alice")); }
    static std::string text(const char16_t* key) { return CLangDictionary::Translate(key).toUtf8(); }

    // One item holding one file of these bytes.
    PlannedItem fileItem(const std::string& relative, const std::string& bytes) const {
        // The empty name marks the item as this file itself, and its attributes are 0.
        return {path(relative), {{CString(), bytesSource(bytes)}}, 0};
    }

    // Flips a byte in the middle of every stored chunk file.
    void damageChunks() {
        for (const CString& name : chunkFiles()) {
            // The bare name resolves to its bucket subfolder, so "0123456789AB" lands under
            // files/89/.
            const std::string file = folder->getPath({FilesFolder, u"alice"}, name).toUtf8();
            std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
            stream.seekg(0, std::ios::end);
            const std::streamoff size = stream.tellg();
            // For a 10-byte chunk this is offset 5, and for 11 bytes also 5.
            stream.seekg(size / 2);
            char byte = 0;
            stream.read(&byte, 1);
            // Reading advanced the shared position, so seeking back rewrites the same byte rather
            // than the next one.
            stream.seekp(size / 2);
            // XOR with a nonzero mask always changes the byte: 0x41 becomes 0x1B.
            byte = static_cast<char>(byte ^ 0x5A);
            stream.write(&byte, 1);
        }
    }

    std::shared_ptr<testsupport::TestFolderDevice> folder;
    std::shared_ptr<testsupport::FaultInjectingDevice> device;
    // Keeps TestStoredItem registered in the item factory for the fixture's lifetime.
    TestStoredItemRegistration registration;
};

}  // namespace optest
