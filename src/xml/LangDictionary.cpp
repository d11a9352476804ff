/*
 * Loads a UI dictionary XML file and serves its texts by id. The constructor parses the file,
 * keeps the document and records each child element of the root as a language. LoadLanguage picks
 * the requested, default or first language and copies its Message and ControlInfo entries into a
 * fresh Texts table. It publishes that table by swapping a shared_ptr under m_textsMutex, so a
 * lookup on another thread keeps a complete table while it uses it. Create and Destroy swap the
 * process-wide instance and the installed text translator; messagesByText re-reads that instance's
 * file to search all languages.
 */
#include "LangDictionary.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <sys/stat.h>

#include <xercesc/dom/DOM.hpp>

#include "DictionaryLanguages.h"
#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "shared/ApiErrorText.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/Trace.h"

using namespace xercesc;

namespace {

// Replaced atomically by Create and Destroy; Exists and Instance read it without a lock.
std::atomic<CLangDictionary*> singleton{nullptr};
std::atomic<FontRealiser*> fontRealiser{nullptr};
std::atomic<xml::LanguageListener> languageListener{nullptr};
// The file of the process-wide dictionary.
std::mutex createdPathMutex;
// Written by Create and read by messagesByText. Destroy leaves it as it is, so callers also check
// Exists().
CString createdPath;

constexpr char16_t kErrorFormat[] = u"An error in dictionary occured: %s";

CEasyException dictionaryError(const CString& detail) { return CEasyException(kErrorFormat, detail, false); }

CEasyException lastErrorFailure() {
    return dictionaryError(u"unable to use dictionary, GetLastError result: " + getApiErrorText(GetLastError()));
}

// Any path stat can describe counts, a directory included.
bool pathExists(const CString& path) {
    struct stat st {};
    return stat(path.toUtf8().c_str(), &st) == 0;
}

CString attribute(const DOMElement* element, const char16_t* name) { return CString(element->getAttribute(name)); }

// Leading blanks, an optional sign and digits, as the C library reads them;
// anything else counts as 0.
int32_t toInt(const CString& text) {
    int i = 0;
    while (i < text.GetLength() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    const bool negative = i < text.GetLength() && text[i] == u'-';
    if (i < text.GetLength() && (text[i] == u'-' || text[i] == u'+')) ++i;
    long long value = 0;
    for (; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Capped at INT32_MAX + 1 so that a long run of digits cannot overflow and "-2147483648"
        // still reaches INT32_MIN. Example: " -12" skips the blank, reads 12 and returns -12.
        value = std::min<long long>(value * 10 + (text[i] - u'0'), static_cast<long long>(INT32_MAX) + 1);
    }
    if (negative) value = -value;
    // Example: "99999999999" is capped at 2147483648, then clamped to 2147483647.
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Visits only element children, in document order; text, comments and other node types are
// skipped.
template <class Visit>
void forEachChildElement(const DOMNode* parent, Visit visit) {
    for (const DOMNode* node = parent->getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() == DOMNode::ELEMENT_NODE) visit(static_cast<const DOMElement*>(node));
    }
}

}  // namespace

// The dictionary is built first, so a constructor that throws leaves the previous instance and
// translator untouched. The old one is deleted only after the new one is installed as translator.
void CLangDictionary::Create(const CString& path) {
    CLangDictionary* created = new CLangDictionary(path);
    {
        std::lock_guard lock(createdPathMutex);
        createdPath = path;
    }
    CLangDictionary* previous = singleton.exchange(created);
    platform::setTextTranslator(created);
    delete previous;
}

void CLangDictionary::Destroy() {
    // Translator cleared before the delete, so it never points at a freed dictionary.
    CLangDictionary* previous = singleton.exchange(nullptr);
    platform::setTextTranslator(nullptr);
    delete previous;
}

bool CLangDictionary::Exists() {
    return singleton.load() != nullptr;
}

CLangDictionary& CLangDictionary::Instance() {
    CLangDictionary* ms_pSingleton = singleton.load();
    // Callers must check Exists() first; there is no fallback instance.
    BRIMVEL_ASSERT(0 != ms_pSingleton);
    return *ms_pSingleton;
}

CString CLangDictionary::Translate(const CString& id) { return Instance().GetText(id); }

bool CLangDictionary::TryTranslate(const CString& id, CString& text) { return Instance().FindMessage(id, text); }

void CLangDictionary::SetFontRealiser(FontRealiser* realiser) { fontRealiser.store(realiser); }

// The empty initial table makes lookups before the first LoadLanguage fall through to their
// not-found results. m_document is kept because each Language points at its element inside it.
// PageIsMandatory is read from its first character only, so "1" and "10" both count as mandatory.
// Errors from the parse keep their detail; any other exception becomes a last-error failure.
CLangDictionary::CLangDictionary(const CString& path) : m_texts(std::make_shared<Texts>()) {
    if (!pathExists(path)) throw dictionaryError(u"Can't find dictionary file.");
    try {
        m_document = xml::parseFile(path);
        forEachChildElement(m_document->getDocumentElement(), [this](const DOMElement* element) {
            m_languages.push_back({attribute(element, u"LangName"), attribute(element, u"CodePage"),
                                   attribute(element, u"PageIsMandatory").Left(1) == u"1", element});
        });
    } catch (const CEasyException& e) {
        throw dictionaryError(e.detail1());
    } catch (const DOMException& e) {
        throw dictionaryError(CString(e.getMessage()));
    } catch (...) {
        throw lastErrorFailure();
    }
    m_langsCount = static_cast<int32_t>(m_languages.size());
}

CLangDictionary::~CLangDictionary() = default;

void CLangDictionary::SetLanguage(const CString& name) { m_requestedLanguage = name; }

// An exact match of the requested name returns at once; otherwise the default is used, else the
// first language. Example: languages Deutsch, English with "Français" requested and "English" as
// default give English. With no languages the result is null.
const CLangDictionary::Language* CLangDictionary::chooseLanguage(const CString& defaultName) const {
    const Language* fallback = nullptr;
    for (const Language& language : m_languages) {
        if (language.name == m_requestedLanguage) return &language;
        if (language.name == defaultName) fallback = &language;
    }
    // A file without its default language still shows texts: its first one.
    if (!fallback && !m_languages.empty()) fallback = &m_languages.front();
    return fallback;
}

// Builds the whole new table aside and publishes it only at the end, so a throw leaves the current
// table in place.
void CLangDictionary::LoadLanguage() {
    auto loaded = std::make_shared<Texts>();
    CString loadedName;
    try {
        loaded->defaultLangName = attribute(m_document->getDocumentElement(), u"DefaultLangName");
        if (loaded->defaultLangName.IsEmpty()) loaded->defaultLangName = u"English";
        const Language* chosen = chooseLanguage(loaded->defaultLangName);
        if (chosen) {
            loadedName = chosen->name;
            forEachChildElement(chosen->element, [&](const DOMElement* entry) {
                const CString tag(entry->getTagName());
                const CString name = attribute(entry, u"Name");
                if (tag == u"Message") {
                    // emplace keeps the first entry when a name repeats; tags other than Message
                    // and ControlInfo are ignored.
                    loaded->messages.emplace(name, attribute(entry, u"Content"));
                } else if (tag == u"ControlInfo") {
                    LangMessage info;
                    info.text = attribute(entry, u"Text");
                    info.cx = toInt(attribute(entry, u"width"));
                    info.cy = toInt(attribute(entry, u"height"));
                    // Example: width="120" with height missing gives cy 0, so noSize is true and
                    // the width is not used.
                    info.noSize = info.cx == 0 || info.cy == 0;
                    loaded->controls.emplace(name, info);
                }
            });
        }
    } catch (const DOMException& e) {
        throw dictionaryError(CString(e.getMessage()));
    } catch (...) {
        throw lastErrorFailure();
    }
    {
        std::lock_guard lock(m_textsMutex);
        m_texts = std::move(loaded);
    }
    // Only the process-wide dictionary notifies the listener. When no language was chosen, the
    // listener gets an empty name.
    if (this != singleton.load()) return;
    if (const xml::LanguageListener listener = languageListener.load()) listener(loadedName);
}

// Hands out a copy of the pointer, so a reader holds its table even if LoadLanguage replaces it
// meanwhile.
std::shared_ptr<const CLangDictionary::Texts> CLangDictionary::texts() const {
    std::lock_guard lock(m_textsMutex);
    return m_texts;
}

// Messages are searched before control texts; any exception during the lookup falls through to the
// placeholder text.
CString CLangDictionary::GetText(const CString& id) const {
    try {
        const std::shared_ptr<const Texts> current = texts();
        if (const auto message = current->messages.find(id); message != current->messages.end()) {
            return message->second;
        }
        if (const auto control = current->controls.find(id); control != current->controls.end()) {
            return control->second.text;
        }
    } catch (...) {
    }
    return id + u": <undefined message>";
}

bool CLangDictionary::FindMessage(const CString& id, CString& text) const {
    const std::shared_ptr<const Texts> current = texts();
    const auto found = current->messages.find(id);
    if (found == current->messages.end()) return false;
    text = found->second;
    return true;
}

// On a miss only text and noSize are set; cx and cy keep the caller's values.
bool CLangDictionary::FindControlInfo(const CString& id, LangMessage& info) const {
    const std::shared_ptr<const Texts> current = texts();
    const auto found = current->controls.find(id);
    if (found == current->controls.end()) {
        info.text = id;
        info.noSize = true;
        return false;
    }
    info = found->second;
    return true;
}

const CLangDictionary::Language& CLangDictionary::language(int index) const {
    // An out-of-range index sets ERROR_INVALID_PARAMETER as the last error and throws the
    // dictionary error built from it.
    if (index < 0 || index >= m_langsCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        throw lastErrorFailure();
    }
    return m_languages[static_cast<size_t>(index)];
}

CString CLangDictionary::GetLangName(int index) const { return language(index).name; }

CString CLangDictionary::GetCodePage(int index) const { return language(index).codePage; }

bool CLangDictionary::GetPageIsMandatory(int index) const { return language(index).pageIsMandatory; }

std::vector<CString> CLangDictionary::GetLangNames() const {
    trace(u"CLangDictionary::GetLangsCount(): %ld", m_langsCount);
    std::vector<CString> names;
    // Names come in file order, the same order that the index of GetLangName uses.
    for (const Language& language : m_languages) names.push_back(language.name);
    return names;
}

// Taken from the last published table, not from the file, so it reflects the last LoadLanguage.
CString CLangDictionary::GetDefaultLangName() const { return texts()->defaultLangName; }

namespace {
CFont* realise(const DictionaryFont& font) {
    // Null without an installed realiser; otherwise the realiser decides whether a font is created
    // or reused.
    FontRealiser* realiser = fontRealiser.load();
    return realiser ? realiser->realise(font) : nullptr;
}
}  // namespace

CFont* CLangDictionary::GetBigFont() const { return realise(m_BigFont); }

CFont* CLangDictionary::GetMediumFont() const { return realise(m_MediumFont); }

CFont* CLangDictionary::GetSmallFont() const { return realise(m_SmallFont); }

namespace xml {

CString dictionaryFilePath() {
    // A file beside the executable takes precedence over the installed copy.
    const CString beside = platform::folders::executableFolder() + u"/brimvel.xml";
    if (pathExists(beside)) return beside;
    return platform::folders::installedDataFolder() + u"/brimvel.xml";
}

}  // namespace xml

namespace xml {

void setLanguageListener(LanguageListener listener) {
    languageListener.store(listener);
}

// Parses the file afresh instead of reading the instance's document, and walks every language's
// Message entries whose Name is one of ids. Example: with ids [a, b] and entries b then a both
// giving "OK", b is stored first; a's position 0 comes before b's 1, so "OK" ends up mapped to a.
// Only dictionary and DOM exceptions are rewrapped.
std::map<CString, CString> messagesByText(const std::vector<CString>& ids) {
    CString path;
    {
        std::lock_guard lock(createdPathMutex);
        path = createdPath;
    }
    std::map<CString, CString> found;
    // No dictionary yet, or none any more: the result is empty.
    if (path.IsEmpty() || !CLangDictionary::Exists()) return found;
    try {
        const DocumentPtr document = parseFile(path);
        forEachChildElement(document->getDocumentElement(), [&](const DOMElement* language) {
            forEachChildElement(language, [&](const DOMElement* entry) {
                if (CString(entry->getTagName()) != u"Message") return;
                const auto id = std::find(ids.begin(), ids.end(), attribute(entry, u"Name"));
                if (id == ids.end()) return;
                auto [at, added] = found.emplace(attribute(entry, u"Content"), *id);
                // The first of the ids wins a text two messages share.
                if (!added && std::find(ids.begin(), ids.end(), at->second) > id) at->second = *id;
            });
        });
    } catch (const CEasyException& e) {
        throw dictionaryError(e.detail1());
    } catch (const DOMException& e) {
        throw dictionaryError(CString(e.getMessage()));
    }
    return found;
}

}  // namespace xml
