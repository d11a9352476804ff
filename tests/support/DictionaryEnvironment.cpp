// Test binaries that link this read their texts from the dictionary that
// ships.
#include <gtest/gtest.h>

#include "xml/LangDictionary.h"

namespace {

void loadShippedDictionary() {
    CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
    CLangDictionary::Instance().SetLanguage(u"English");
    CLangDictionary::Instance().LoadLanguage();
}

class DictionaryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { loadShippedDictionary(); }
    void TearDown() override { CLangDictionary::Destroy(); }
};

// A test that runs the program in-process ends with the program's exit,
// which destroys the dictionary: the next test finds the shipped one again.
class DictionaryRestorer : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!CLangDictionary::Exists()) loadShippedDictionary();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new DictionaryEnvironment);
const bool restorerAdded = (::testing::UnitTest::GetInstance()->listeners().Append(new DictionaryRestorer), true);

}  // namespace
