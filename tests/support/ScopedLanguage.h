#pragma once
// The shipped dictionary in another language for one scope, English again
// after it, so that the next test reads English texts.
#include "xml/LangDictionary.h"

namespace testsupport {

class ScopedLanguage {
public:
    explicit ScopedLanguage(const CString& language) { use(language); }
    ~ScopedLanguage() { use(u"English"); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    static void use(const CString& language) {
        CLangDictionary::Instance().SetLanguage(language);
        CLangDictionary::Instance().LoadLanguage();
    }
};

}  // namespace testsupport
