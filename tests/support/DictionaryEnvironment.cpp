// Test binaries that link this read their texts from the dictionary that
// ships.
#include <gtest/gtest.h>

#include "xml/LangDictionary.h"

namespace {

class DictionaryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
    }
    void TearDown() override { CLangDictionary::Destroy(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new DictionaryEnvironment);

}  // namespace
