#pragma once
// The UI text dictionary: every visible text, and the size of many dialog
// controls, in the chosen one of the languages of one XML file.
//
// Created, switched and destroyed on the UI thread; looked up from every
// thread. A language switch builds new tables and swaps them in whole, so a
// reader sees either the old language or the new one, never a mixture.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "XmlDocument.h"
#include "platform/text/CString.h"
#include "platform/text/TextTranslator.h"

class CFont;

// A control's text and, when the dictionary gives both, its size.
struct LangMessage {
    CString text;
    bool noSize = true;  // false only when width and height are both non-zero
    int32_t cx = 0;
    int32_t cy = 0;
};

// A font the dictionary asks for: face name and size in tenths of a point.
struct DictionaryFont {
    CString faceName;
    int32_t pointTenths = 0;
};

// Turns a font description into a font object. The UI layer installs one;
// it creates each font on first use and keeps it for the process's life.
class FontRealiser {
public:
    virtual ~FontRealiser() = default;
    virtual CFont* realise(const DictionaryFont& font) = 0;
};

class CLangDictionary : public platform::TextTranslator {
public:
    // Loads the file and installs the dictionary as the program's text
    // translator. Throws CEasyException ("An error in dictionary occured: %s").
    static void Create(const CString& path);
    static void Destroy();
    // Whether the process-wide dictionary exists now.
    static bool Exists();
    static CLangDictionary& Instance();
    static CString Translate(const CString& id);
    static bool TryTranslate(const CString& id, CString& text);
    // Null until the UI layer installs one; then the font getters realise.
    static void SetFontRealiser(FontRealiser* realiser);

    explicit CLangDictionary(const CString& path);
    ~CLangDictionary() override;
    CLangDictionary(const CLangDictionary&) = delete;
    CLangDictionary& operator=(const CLangDictionary&) = delete;

    // Takes effect at the next LoadLanguage.
    void SetLanguage(const CString& name);
    // The name the last SetLanguage gave.
    const CString& GetLanguage() const { return m_requestedLanguage; }
    void LoadLanguage();

    // The message text, else the control text, else id + ": <undefined message>".
    CString GetText(const CString& id) const;
    bool FindMessage(const CString& id, CString& text) const;
    // Not found: the id itself as text, without a size.
    bool FindControlInfo(const CString& id, LangMessage& info) const;

    int32_t GetLangsCount() const { return m_langsCount; }
    CString GetLangName(int index) const;
    CString GetCodePage(int index) const;
    bool GetPageIsMandatory(int index) const;
    std::vector<CString> GetLangNames() const;
    CString GetDefaultLangName() const;

    CFont* GetBigFont() const;
    CFont* GetMediumFont() const;
    CFont* GetSmallFont() const;

    CString translate(const CString& key) const override { return GetText(key); }

private:
    struct Language {
        CString name;
        CString codePage;
        bool pageIsMandatory = false;
        const xercesc::DOMElement* element = nullptr;
    };
    // One language's tables; never changed once published.
    struct Texts {
        std::map<CString, LangMessage> controls;
        std::map<CString, CString> messages;
        CString defaultLangName;
    };

    const Language& language(int index) const;
    std::shared_ptr<const Texts> texts() const;
    const Language* chooseLanguage(const CString& defaultName) const;

    int32_t m_langsCount = 0;
    CString m_requestedLanguage;
    xml::DocumentPtr m_document;
    std::vector<Language> m_languages;
    mutable std::mutex m_textsMutex;
    std::shared_ptr<const Texts> m_texts;
    DictionaryFont m_BigFont{u"Tahoma", 100};
    DictionaryFont m_MediumFont{u"Tahoma", 85};
    DictionaryFont m_SmallFont{u"Arial", 76};
};

namespace xml {

// The dictionary file "brimvel.xml": beside the executable when it is there,
// else in the installed data folder.
CString dictionaryFilePath();

}  // namespace xml
