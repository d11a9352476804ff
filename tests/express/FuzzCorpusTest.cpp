// Replays the fuzz seed corpora of the mail records, the mail-store file
// reader and the folder walk (and any inputs that once crashed, kept there)
// through their fuzz targets in the ordinary and the sanitizer trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/DbxReaderFuzz.h"
#include "fuzz/ExpressRecordsFuzz.h"
#include "fuzz/FoldersWalkFuzz.h"

TEST(FuzzCorpus, ExpressRecordsSeedsRunClean) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BRIMVEL_EXPRESS_RECORDS_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        fuzzExpressRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}

TEST(FuzzCorpus, DbxReaderSeedsRunClean) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BRIMVEL_DBX_READER_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        fuzzDbxReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}

TEST(FuzzCorpus, FoldersWalkSeedsRunClean) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BRIMVEL_FOLDERS_WALK_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        fuzzFoldersWalk(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GE(inputs, 5);
}
