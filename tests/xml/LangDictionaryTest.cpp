/*
 * Tests CLangDictionary against XML dictionary files written into a temporary folder. The tests
 * cover choosing a language and its fallbacks, message and control lookups, the language list,
 * file errors, the process-wide instance with its translator hook, font requests and concurrent
 * lookups. The fixture's load() replaces the dictionary on every call, so each result reflects
 * only the text and language passed last. Tests that call Create finish with Destroy, so no
 * instance is left over for later tests.
 */
#include "xml/LangDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "platform/files/Folders.h"
#include "shared/EasyException.h"
#include "support/ChildProcess.h"

namespace {

// Each entry exercises one rule checked below: repeated names, a name used by both a message and a
// control, sizes that are missing, zero, non-numeric or padded, and elements that must not count
// as entries (lowercase message, Entry, commented out). The Sprache element still counts as a
// language, and the PageIsMandatory values cover "0", "", "10" and missing.
constexpr char kDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary>
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <Message Name="Hello" Content="Hello, %s"/>
    <Message Name="Dup" Content="first"/>
    <Message Name="Dup" Content="second"/>
    <Message Name="Both" Content="message text"/>
    <ControlInfo Name="Both" Text="control text" width="5" height="5"/>
    <ControlInfo Name="OkButton" Text="OK" width="75" height="23"/>
    <ControlInfo Name="OkButton" Text="later OK" width="1" height="1"/>
    <ControlInfo Name="NoHeight" Text="Wide" width="100"/>
    <ControlInfo Name="ZeroWidth" Text="Zero" width="0" height="20"/>
    <ControlInfo Name="Junk" Text="Junk" width="abc" height="12"/>
    <ControlInfo Name="Lenient" Text="Lenient" width=" 40px" height="+18"/>
    <message Name="Lower" Content="not an entry"/>
    <Entry Name="Other" Content="not an entry"/>
    <!-- <Message Name="Commented" Content="not an entry"/> -->
  </Language>
  <Language LangName="Deutsch" CodePage="1252" PageIsMandatory="">
    <Message Name="Hello" Content="Hallo, %s"/>
    <Message Name="OnlyGerman" Content="Nur auf Deutsch"/>
  </Language>
  <Sprache LangName="日本語" CodePage="932" PageIsMandatory="10">
    <Message Name="Hello" Content="こんにちは、%s"/>
  </Sprache>
  <Language LangName="ภาษาไทย" CodePage="874"/>
</Dictionary>
)";

class LangDictionary : public ::testing::Test {
protected:
    CLangDictionary& load(const std::string& text = kDictionary, const CString& language = u"English") {
        folder_.write("brimvel.xml", text);
        // Replacing dictionary_ destroys the previous dictionary, so a reference returned by an
        // earlier load() is invalid after the next call.
        dictionary_ = std::make_unique<CLangDictionary>(folder_.at("brimvel.xml"));
        dictionary_->SetLanguage(language);
        dictionary_->LoadLanguage();
        return *dictionary_;
    }
    xmltest::TempFolder folder_;
    std::unique_ptr<CLangDictionary> dictionary_;
};

// The CEasyException that constructing a dictionary from `text` throws.
CEasyException constructionError(const xmltest::TempFolder& folder, const std::string* text) {
    // A null text leaves the file unwritten, which gives the missing-file case as long as nothing
    // was written to that folder before.
    if (text) folder.write("broken.xml", *text);
    try {
        CLangDictionary dictionary(folder.at("broken.xml"));
    } catch (const CEasyException& e) {
        return e;
    }
    // When construction does not throw, this sentinel's message makes the caller's expectations
    // fail.
    return CEasyException(u"no exception", false);
}

TEST_F(LangDictionary, RequestedLanguageElseTheDefault) {
    EXPECT_EQ(load(kDictionary, u"Deutsch").GetText(u"Hello"), u"Hallo, %s");
    EXPECT_EQ(load(kDictionary, u"日本語").GetText(u"Hello"), u"こんにちは、%s");
    // Names match exactly; anything else falls back to English.
    for (const char16_t* name : {u"Klingon", u"deutsch", u"", u"Deutsch "}) {
        CLangDictionary& dictionary = load(kDictionary, name);
        EXPECT_EQ(dictionary.GetText(u"Hello"), u"Hello, %s") << CString(name);
        // The default stays English, the first language in the file, because the root element
        // names no default.
        EXPECT_EQ(dictionary.GetDefaultLangName(), u"English");
    }
}

TEST_F(LangDictionary, FileChoosesItsDefaultLanguage) {
    std::string german = kDictionary;
    // 12 is the length of "<Dictionary>", so only the opening tag is replaced and the rest of the
    // text stays as it was.
    german.replace(german.find("<Dictionary>"), 12, "<Dictionary DefaultLangName=\"Deutsch\">");
    CLangDictionary& dictionary = load(german, u"Klingon");
    EXPECT_EQ(dictionary.GetDefaultLangName(), u"Deutsch");
    EXPECT_EQ(dictionary.GetText(u"Hello"), u"Hallo, %s");

    std::string empty = kDictionary;
    empty.replace(empty.find("<Dictionary>"), 12, "<Dictionary DefaultLangName=\"\">");
    // An empty DefaultLangName behaves as if none were given.
    EXPECT_EQ(load(empty, u"Klingon").GetDefaultLangName(), u"English");

    // Of two default-language elements before the requested one, the later wins.
    const std::string twice = "<D><L LangName='English'><Message Name='k' Content='one'/></L>"
                              "<L LangName='English'><Message Name='k' Content='two'/></L></D>";
    EXPECT_EQ(load(twice, u"Klingon").GetText(u"k"), u"two");
    // Neither the requested nor the default language: the first one.
    EXPECT_EQ(load("<D><L LangName='Dansk'><Message Name='k' Content='dansk'/></L></D>", u"Norsk").GetText(u"k"),
              u"dansk");
}

TEST_F(LangDictionary, LookupsAndTheirFallbacks) {
    CLangDictionary& dictionary = load();
    // A miss returns the name followed by ": <undefined message>". The lowercase, Entry and
    // commented-out elements therefore added nothing.
    EXPECT_EQ(dictionary.GetText(u"Nope"), u"Nope: <undefined message>");
    EXPECT_EQ(dictionary.GetText(u"Lower"), u"Lower: <undefined message>");
    EXPECT_EQ(dictionary.GetText(u"Other"), u"Other: <undefined message>");
    EXPECT_EQ(dictionary.GetText(u"Commented"), u"Commented: <undefined message>");
    // A control entry answers GetText; a message wins over it.
    EXPECT_EQ(dictionary.GetText(u"OkButton"), u"OK");
    EXPECT_EQ(dictionary.GetText(u"Both"), u"message text");
    // Of two messages with one name, the first is kept.
    EXPECT_EQ(dictionary.GetText(u"Dup"), u"first");

    CString text = u"untouched";
    EXPECT_FALSE(dictionary.FindMessage(u"OkButton", text));
    // FindMessage ignores control entries and leaves its output untouched on a miss.
    EXPECT_EQ(text, u"untouched");
    EXPECT_TRUE(dictionary.FindMessage(u"Hello", text));
    EXPECT_EQ(text, u"Hello, %s");

    LangMessage info;
    info.cx = 7;
    EXPECT_FALSE(dictionary.FindControlInfo(u"Hello", info));
    // Even on a miss, FindControlInfo fills info with the id as its text and marks it without a
    // size.
    EXPECT_EQ(info.text, u"Hello");
    EXPECT_TRUE(info.noSize);
}

TEST_F(LangDictionary, ControlEntriesCarryASizeOnlyWhenBothAreGiven) {
    CLangDictionary& dictionary = load();
    struct Case {
        const char16_t* id;
        const char16_t* text;
        bool noSize;
        int32_t cx, cy;
    };
    // A size counts only when both width and height read as nonzero: NoHeight lacks a height,
    // ZeroWidth is 0, and Junk's "abc" reads as 0. Lenient shows that a leading space and sign are
    // accepted and trailing letters ignored, giving 40 and 18. The values that were read are
    // reported even when noSize is set.
    const Case cases[] = {
        {u"OkButton", u"OK", false, 75, 23},   {u"NoHeight", u"Wide", true, 100, 0},
        {u"ZeroWidth", u"Zero", true, 0, 20},  {u"Junk", u"Junk", true, 0, 12},
        {u"Lenient", u"Lenient", false, 40, 18}, {u"Both", u"control text", false, 5, 5},
    };
    for (const Case& c : cases) {
        LangMessage info;
        ASSERT_TRUE(dictionary.FindControlInfo(c.id, info)) << CString(c.id);
        EXPECT_EQ(info.text, c.text);
        EXPECT_EQ(info.noSize, c.noSize) << CString(c.id);
        EXPECT_EQ(info.cx, c.cx) << CString(c.id);
        EXPECT_EQ(info.cy, c.cy) << CString(c.id);
    }
}

TEST_F(LangDictionary, SwitchingLanguagesLeavesNothingOfThePrevious) {
    CLangDictionary& dictionary = load(kDictionary, u"Deutsch");
    EXPECT_EQ(dictionary.GetText(u"OnlyGerman"), u"Nur auf Deutsch");
    dictionary.SetLanguage(u"English");
    // Only LoadLanguage switches.
    EXPECT_EQ(dictionary.GetText(u"Hello"), u"Hallo, %s");
    dictionary.LoadLanguage();
    // After the reload, the German-only message is gone rather than kept alongside the English
    // ones.
    EXPECT_EQ(dictionary.GetText(u"OnlyGerman"), u"OnlyGerman: <undefined message>");
    EXPECT_EQ(dictionary.GetText(u"Hello"), u"Hello, %s");
    dictionary.SetLanguage(u"日本語");
    dictionary.LoadLanguage();
    LangMessage info;
    // A loaded language has no per-entry fallback to English, so Japanese, which has no control
    // entries, finds none.
    EXPECT_FALSE(dictionary.FindControlInfo(u"OkButton", info));
}

TEST_F(LangDictionary, LanguageListInFileOrder) {
    CLangDictionary& dictionary = load();
    const std::vector<CString> expected = {u"English", u"Deutsch", u"日本語", u"ภาษาไทย"};
    EXPECT_EQ(dictionary.GetLangNames(), expected);
    ASSERT_EQ(dictionary.GetLangsCount(), 4);
    const char16_t* const codePages[] = {u"1252", u"1252", u"932", u"874"};
    const bool mandatory[] = {false, false, true, false};  // "0", "", "10", missing
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dictionary.GetLangName(i), expected[static_cast<size_t>(i)]);
        EXPECT_EQ(dictionary.GetCodePage(i), codePages[i]);
        // Only "10" counts as mandatory; "0", an empty value and a missing attribute all read as
        // false.
        EXPECT_EQ(dictionary.GetPageIsMandatory(i), mandatory[i]) << i;
    }
    // -1 and 4, one past the last index, are both out of range.
    for (int bad : {-1, 4}) {
        try {
            dictionary.GetLangName(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const CEasyException& e) {
            // The message keeps its %s placeholder, is not translated, and carries the failure
            // text in detail1.
            EXPECT_EQ(e.message(), u"An error in dictionary occured: %s");
            EXPECT_FALSE(e.translates());
            EXPECT_EQ(e.detail1().Find(u"unable to use dictionary, GetLastError result: "), 0);
        }
    }
}

TEST(LangDictionaryFile, MissingOrBrokenFilesAreDictionaryErrors) {
    xmltest::TempFolder folder;
    const CEasyException missing = constructionError(folder, nullptr);
    EXPECT_EQ(missing.message(), u"An error in dictionary occured: %s");
    EXPECT_FALSE(missing.translates());
    // GetText(true) substitutes the detail into the placeholder.
    EXPECT_EQ(missing.GetText(true), u"An error in dictionary occured: Can't find dictionary file.");

    // The Language element is never closed, so the XML cannot be parsed.
    const std::string malformed = "<Dictionary><Language LangName='English'></Dictionary>";
    const CEasyException broken = constructionError(folder, &malformed);
    EXPECT_EQ(broken.message(), u"An error in dictionary occured: %s");
    EXPECT_EQ(broken.detail1().Find(u"Error in xml file: "), 0) << broken.detail1();
}

// Installs the dictionary for one test and removes it again.
class InstalledDictionary : public LangDictionary {
protected:
    // Installs the global instance but loads no language, so each test must call LoadLanguage
    // itself.
    void SetUp() override {
        folder_.write("brimvel.xml", kDictionary);
        CLangDictionary::Create(folder_.at("brimvel.xml"));
    }
    // The test below calls Destroy itself, so this call then runs with no instance present.
    void TearDown() override { CLangDictionary::Destroy(); }
};

TEST_F(InstalledDictionary, StaticLookupsAndTheTextTranslator) {
    CLangDictionary& dictionary = CLangDictionary::Instance();
    // Nothing is loaded before LoadLanguage.
    EXPECT_EQ(CLangDictionary::Translate(u"Hello"), u"Hello: <undefined message>");
    dictionary.SetLanguage(u"Deutsch");
    dictionary.LoadLanguage();
    EXPECT_EQ(CLangDictionary::Translate(u"Hello"), u"Hallo, %s");
    CString text;
    EXPECT_TRUE(CLangDictionary::TryTranslate(u"OnlyGerman", text));
    EXPECT_EQ(text, u"Nur auf Deutsch");
    // Like FindMessage, TryTranslate does not answer from control entries.
    EXPECT_FALSE(CLangDictionary::TryTranslate(u"OkButton", text));

    // Exceptions reach the dictionary through the platform's translator.
    EXPECT_EQ(CEasyException(u"Hello", u"Welt", true).GetText(true), u"Hallo, Welt");
    // A key the loaded language lacks still comes back as undefined text, not as the bare key.
    EXPECT_EQ(CEasyException(u"Missing", true).GetText(true), u"Missing: <undefined message>");

    // A second Create replaces the first, translator included.
    folder_.write("other.xml", "<D><L LangName='English'><Message Name='Hello' Content='Hi %s'/></L></D>");
    CLangDictionary::Create(folder_.at("other.xml"));
    // The replacement instance loads nothing until LoadLanguage is called on it.
    CLangDictionary::Instance().LoadLanguage();
    EXPECT_EQ(CEasyException(u"Hello", u"there", true).GetText(true), u"Hi there");

    CLangDictionary::Destroy();
    // After Destroy, the translator hook is gone too, and text passes through unchanged.
    EXPECT_EQ(platform::translateText(u"Hello"), u"Hello");
}

TEST(LangDictionaryFile, LookupWithoutADictionaryIsFatal) {
    // Runs in a child process because the failed assertion ends the process; only its exit status
    // and output are checked.
    const auto result = testsupport::runInChild([] {
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        CLangDictionary::Translate(u"Hello");
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("Assertion condition (0 != ms_pSingleton) failed"), std::string::npos) << result.out;
}

class TestFontRealiser : public FontRealiser {
public:
    CFont* realise(const DictionaryFont& font) override {
        asked.push_back(font);
        // The returned pointer is the recorded DictionaryFont cast to CFont*. It is only compared,
        // never dereferenced.
        return reinterpret_cast<CFont*>(&asked.back());
    }
    std::vector<DictionaryFont> asked;
};

TEST_F(LangDictionary, FontsComeFromTheRealiserOnceOneIsInstalled) {
    CLangDictionary& dictionary = load();
    // With no realiser installed, every font request returns null.
    EXPECT_EQ(dictionary.GetBigFont(), nullptr);
    TestFontRealiser realiser;
    // Reserving 3 keeps the returned addresses valid, since a fourth push_back could reallocate
    // and move the earlier entries.
    realiser.asked.reserve(3);
    CLangDictionary::SetFontRealiser(&realiser);
    const CFont* big = dictionary.GetBigFont();
    const CFont* medium = dictionary.GetMediumFont();
    const CFont* small = dictionary.GetSmallFont();
    CLangDictionary::SetFontRealiser(nullptr);
    ASSERT_EQ(realiser.asked.size(), 3u);
    EXPECT_EQ(big, reinterpret_cast<CFont*>(&realiser.asked[0]));
    EXPECT_NE(medium, nullptr);
    EXPECT_NE(small, nullptr);
    // Expected requests in the order big, medium, small.
    const DictionaryFont expected[] = {{u"Tahoma", 100}, {u"Tahoma", 85}, {u"Arial", 76}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(realiser.asked[i].faceName, expected[i].faceName);
        EXPECT_EQ(realiser.asked[i].pointTenths, expected[i].pointTenths);
    }
    // After the realiser is removed, requests return null again.
    EXPECT_EQ(dictionary.GetSmallFont(), nullptr);
}

TEST(LangDictionaryFile, FoundBesideTheExecutableElseInTheDataFolder) {
    // 26 is the length of the searched suffix, so it must sit at the very end of the path.
    EXPECT_EQ(xml::dictionaryFilePath().Find(u"/share/brimvel/brimvel.xml"),
              xml::dictionaryFilePath().GetLength() - 26);
    const std::string beside = (platform::folders::executableFolder() + u"/brimvel.xml").toUtf8();
    // Requiring that no file exists beforehand ensures the test never overwrites or deletes a real
    // dictionary.
    ASSERT_FALSE(std::filesystem::exists(beside));
    xmltest::TempFolder::write_to(beside, "<D/>");
    const CString found = xml::dictionaryFilePath();
    // The file is removed before the check, so it is gone whatever the result.
    std::filesystem::remove(beside);
    EXPECT_EQ(found, CString::fromUtf8(beside));
}

// Two languages of 100 messages each are built. A reader accepts either language's text for the
// right index, so only a wrong index or undefined text counts as an error.
TEST(LangDictionaryConcurrency, TranslateWhileTheLanguageSwitches) {
    std::string text = "<D>";
    for (const char* language : {"English", "Deutsch"}) {
        text += std::string("<L LangName='") + language + "'>";
        for (int i = 0; i < 100; ++i) {
            text += "<Message Name='K" + std::to_string(i) + "' Content='" + language + "-" + std::to_string(i) + "'/>";
        }
        text += "</L>";
    }
    text += "</D>";
    xmltest::TempFolder folder;
    folder.write("brimvel.xml", text);
    CLangDictionary::Create(folder.at("brimvel.xml"));
    CLangDictionary::Instance().LoadLanguage();

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int n = 0; !stop; ++n) {
                // Each thread walks the keys in steps of 7 from its own start: thread 1 reads 1,
                // 8, 15 and so on.
                const int i = (n * 7 + t) % 100;
                const CString got = CLangDictionary::Translate(FormatString(u"K%d", i));
                const CString suffix = FormatString(u"-%d", i);
                if (got != u"English" + suffix && got != u"Deutsch" + suffix) ++wrong;
            }
        });
    }
    for (int round = 0; round < 60; ++round) {
        // 60 rounds alternate, starting with Deutsch on round 0.
        CLangDictionary::Instance().SetLanguage(round % 2 ? u"English" : u"Deutsch");
        CLangDictionary::Instance().LoadLanguage();
    }
    stop = true;
    // Readers are joined before Destroy, so none of them touches the instance after it is gone.
    for (std::thread& reader : readers) reader.join();
    CLangDictionary::Destroy();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
