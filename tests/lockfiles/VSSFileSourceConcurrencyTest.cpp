// A file rewritten in place while a source reads it, as a program that keeps
// writing its data file does: each read that succeeds hands out one state of
// the file, never blocks of two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "lockfiles/VSSFileSource.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"

namespace {

using LockFiles::VSSFileSource;

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kBlocks = 4;

// Reads the file block by block as the store does; "changed" when the source
// said it changed, else the bytes.
std::string readInBlocks(const CString& path) {
    VSSFileSource source(path, CString());
    std::string bytes(kBlock * kBlocks, '\0');
    try {
        for (size_t block = 0; block < kBlocks; ++block)
            if (!source.read(reinterpret_cast<BYTE*>(bytes.data()) + block * kBlock, kBlock, block * kBlock))
                return "short";
    } catch (const BackupInputSource::Exception& error) {
        return error.changedWhileRead() ? "changed" : error.text.toUtf8();
    }
    return bytes;
}

// One whole pass of the writer.
bool oneState(const std::string& bytes) {
    return bytes.size() == kBlock * kBlocks &&
           std::all_of(bytes.begin(), bytes.end(), [&](char byte) { return byte == bytes.front(); });
}

TEST(VSSFileSourceConcurrency, AFileRewrittenInPlaceDuringItsReadIsNeverHandedOutAsAMix) {
    testsupport::TempTree tree;
    tree.write("busy.bin", std::string(kBlock * kBlocks, '\0'));
    const std::string path = (tree / "busy.bin").string();
    std::atomic<bool> stop{false};
    // Each pass writes every block with the pass's byte, size unchanged.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        std::string block(kBlock, '\0');
        for (unsigned pass = 1; fd >= 0 && !stop.load(); ++pass) {
            std::fill(block.begin(), block.end(), static_cast<char>(pass));
            for (size_t i = 0; i < kBlocks; ++i)
                if (pwrite(fd, block.data(), kBlock, static_cast<off_t>(i * kBlock)) < 0) return;
        }
        if (fd >= 0) ::close(fd);
    });
    int whole = 0, changed = 0, mixed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) {
        const std::string bytes = readInBlocks(tree.at("busy.bin"));
        if (bytes == "changed")
            ++changed;
        else if (testsupport::aStateOfARewrittenFile(bytes, kBlock * kBlocks))
            ++whole;
        else
            ++mixed;
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(0, mixed) << whole << " whole, " << changed << " changed";
    // Left alone, the file reads whole.
    EXPECT_TRUE(oneState(readInBlocks(tree.at("busy.bin"))));
}

}  // namespace
