#pragma once
// Targets, sinks and byte helpers shared by the device tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backup/MemoryInputSource.h"
#include "backup/WrapForwardReadSource.h"
#include "operations/AbstractOperation.h"
#include "operations/Functor.h"
#include "platform/text/TextTranslator.h"
#include "shared/PathFixture.h"

namespace devtest {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline CString text(const char16_t* key) {
    return platform::translateText(key);
}

// A source read front to back, as the store operation hands chunks over, so
// that a copy can stop at the device's space limit.
class SequentialBytes {
public:
    explicit SequentialBytes(const std::string& bytes)
        : memory_(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()), source_(&memory_, 0, bytes.size()) {}
    BackupInputSource* get() { return &source_; }

private:
    MemoryInputSource memory_;
    backup::WrapForwardReadSource source_;
};

// An operation with a sink that runs questions on the asking thread.
class AskingOperation : public AbstractOperation, private IBackupHandlerEvents {
public:
    AskingOperation() : AbstractOperation({}, u"anna", 0) { sink = this; }
    void execute() override {}
    int getOperationType() override { return 9; }

private:
    void onProgress(const CString&, ULONGLONG, ULONGLONG) override {}
    void onStatus(const CString&) override {}
    void onFinished(AbstractOperation*) override {}
    void runSync(Functor* functor) override { (*functor)(); }
};

// The drive table of PathFixture with E (mnt/usb) given another size.
inline void setVolumeE(const testsupport::TempTree& tree, unsigned long long total, unsigned long long free) {
    tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tremovable\tSTICK\t1234-ABCD\t" +
                             std::to_string(total) + "\t" + std::to_string(free) + "\n" + "F\t" +
                             (tree / "mnt/gone").string() + "\tremovable\tOLD\t\t0\t0\n");
}

}  // namespace devtest
