// Replays the fuzz seed corpus (and any inputs that once crashed, kept there)
// through the fuzz target in the ordinary and the sanitizer trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/StorageIndexFuzz.h"
#include "xml/LangDictionary.h"

TEST(FuzzCorpus, StorageIndexSeedsRunClean) {
    // Only for this test: the other tests of the area see untranslated keys.
    CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
    CLangDictionary::Instance().SetLanguage(u"English");
    CLangDictionary::Instance().LoadLanguage();
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BRIMVEL_STORAGE_INDEX_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        fuzzStorageIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    CLangDictionary::Destroy();
    EXPECT_GE(inputs, 5);
}
