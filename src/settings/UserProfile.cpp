/*
 * Holds a profile's properties: values live in a map by key, an optional translator per key
 * converts them on store and read, and a set marks the keys left out of the text. Registration
 * runs beginProperty, then the setValue of the default, then endProperty. deserialize clears the
 * values, registers again and lays the read parameters over the defaults. serialize writes the
 * persistent values and clears the modified flag.
 */
#include "UserProfile.h"

#include <string>

#include "ProfileText.h"
#include "shared/TextEncodings.h"
#include "shared/Trace.h"

namespace settings {

namespace {

// Converts the key with toAnsiString and joins prefix, key and suffix into the message.
std::runtime_error propertyError(const char* prefix, const CString& key, const char* suffix) {
    return std::runtime_error(std::string(prefix) + toAnsiString(key) + suffix);
}

}  // namespace

UserProfile::PropertyMap::iterator UserProfile::find_property(const CString& key) {
    const auto found = properties_.find(key);
    if (found == properties_.end())
        throw propertyError("[ UserProfile::find_property ] property: '", key, "' not found");
    return found;
}

// Returns end() for a key without a translator; unlike find_property, it never throws.
UserProfile::TranslatorMap::iterator UserProfile::find_translator(const CString& key) {
    return translators_.find(key);
}

// A translated key takes whatever type its translator returns, with no type check. A secret key,
// for example, receives a CString and holds the codec's std::string. Every call marks the profile
// modified.
void UserProfile::setValue(const CString& key, std::any value) {
    const auto property = find_property(key);
    const auto translator = find_translator(key);
    if (translator != translators_.end()) {
        std::any result;
        value = std::move(translator->second->translate(result, value, ITranslator::kStoring, this));
    } else if (property->second.type() != value.type()) {
        // Stored, it would make every read of the key with its own type fail.
        throw std::bad_any_cast();
    }
    property->second = std::move(value);
    modified_ = true;
}

// The empty value fixes the key's stored type S, which the type check in setValue compares against
// for keys without a translator.
void UserProfile::beginProperty(const CString& key, std::unique_ptr<ITranslator> translator, std::any empty) {
    if (properties_.count(key)) throw propertyError("[ addProperty ] property: '", key, "' already exists");
    // A translator already in place (kept when the text is read again) stays.
    if (translator) translators_.emplace(key, std::move(translator));
    properties_.emplace(key, std::move(empty));
}

// The flag stays set, so a freshly registered profile counts as changed until it is serialized.
void UserProfile::endProperty(const CString& key, bool persistent) {
    if (!persistent) transient_.insert(key);
    modified_ = true;
}

// Blank keys keep their value in memory but are written as the empty CString after the storing
// translation. So a secret written blank becomes the codec's form of an empty text. If
// serializeParams throws, the modified flag stays set.
CString UserProfile::serialize(const std::set<CString>& blank) {
    PropertyMap persistent;
    for (const auto& [key, value] : properties_) {
        if (transient_.count(key)) continue;
        if (!blank.count(key)) {
            persistent.emplace(key, value);
            continue;
        }
        std::any empty = CString();
        const auto translator = find_translator(key);
        if (translator != translators_.end()) {
            std::any stored;
            empty = std::move(translator->second->translate(stored, empty, ITranslator::kStoring, this));
        }
        persistent.emplace(key, std::move(empty));
    }
    const CString text = details::serializeParams(persistent);
    modified_ = false;
    return text;
}

// translators_ and transient_ are not cleared here, so the translators of the first registration
// remain in place. A read value whose type differs from the default's is only traced.
bool UserProfile::deserialize(const CString& text) {
    properties_.clear();
    registerProperties();
    modified_ = true;
    PropertyMap read;
    const bool complete = details::readParams(text, read, true);
    for (auto& [key, value] : read) {
        const auto property = properties_.find(key);
        if (property == properties_.end()) {
            // Kept and written again, so a newer program's settings survive.
            properties_.emplace(key, std::move(value));
        } else if (property->second.type() == value.type()) {
            property->second = std::move(value);
        } else {
            // Taking it would make every later read of the key fail.
            trace(u"[ UserProfile::deserialize ] <warning> %s has another type than its default, kept the default",
                  key);
        }
    }
    return complete;
}

}  // namespace settings
