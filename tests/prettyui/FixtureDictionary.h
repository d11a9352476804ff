#pragma once
// A dictionary of a test's own texts, with the fonts the toolkit draws them
// in, in place of the shipped one for the fixture's lifetime.
#include "platform_gui/gdi/DictionaryFonts.h"
#include "support/TestEnvironment.h"
#include "xml/LangDictionary.h"

namespace prettytest {

class FixtureDictionary {
public:
    explicit FixtureDictionary(const char* xml) {
        platform::gui::installDictionaryFonts();
        m_folder.write("brimvel.xml", xml);
        CLangDictionary::Create(m_folder.at("brimvel.xml"));
        CLangDictionary::Instance().LoadLanguage();
    }
    ~FixtureDictionary() { CLangDictionary::Destroy(); }
    FixtureDictionary(const FixtureDictionary&) = delete;
    FixtureDictionary& operator=(const FixtureDictionary&) = delete;

private:
    testsupport::TempTree m_folder;
};

}  // namespace prettytest
