// The libFuzzer entry of the clang fuzz tree.
#include "StorageIndexFuzz.h"
#include "xml/LangDictionary.h"

// Loads the English texts of the dictionary once per process, since a function-local static
// initializer runs only on the first call, and then hands each fuzz input to fuzzStorageIndex. It
// always returns 0, so only a crash or a hang ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool dictionary = [] {
        CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
        return true;
    }();
    (void)dictionary;
    fuzzStorageIndex(data, size);
    return 0;
}
