#pragma once
// One profile: typed properties by key, each optionally behind a translator.
// A profile has no lock of its own; it is reached only through the profile
// manager, under the manager's lock.
#include <any>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "Translator.h"
#include "platform/text/CString.h"

namespace settings {

class UserProfile {
public:
    // Ordered by UTF-16 code units: the order of the profile text.
    using PropertyMap = std::map<CString, std::any>;
    using TranslatorMap = std::map<CString, std::unique_ptr<ITranslator>>;

    // The profile is modified and empty until the schema is registered.
    explicit UserProfile(const CString& name) : name_(name) {}
    UserProfile(const UserProfile&) = delete;
    UserProfile& operator=(const UserProfile&) = delete;

    const CString& name() const { return name_; }
    bool isModified() const { return modified_; }
    // For a save that failed after the text was made: it is written again.
    void markModified() { modified_ = true; }

    // The value through the key's translator; a value of another type throws
    // std::bad_any_cast, a missing key std::runtime_error.
    template <class T>
    T get(const CString& key) {
        std::any value = find_property(key)->second;
        const auto translator = find_translator(key);
        if (translator != translators_.end()) {
            std::any result;
            value = std::move(translator->second->translate(result, value, ITranslator::kReading, this));
        }
        return std::any_cast<T>(std::move(value));
    }

    // Stores the value through the key's translator and marks the profile
    // modified, also when the value does not change. Never creates a key; a
    // key without translator refuses a value of another type than its own
    // (std::bad_any_cast).
    template <class T>
    void set(const CString& key, const std::type_identity_t<T>& value) {
        setValue(key, std::any(value));
    }

    PropertyMap::iterator find_property(const CString& key);
    TranslatorMap::iterator find_translator(const CString& key);

    // Registers one key with its default stored through the translator. S is
    // the stored type when the translator stores another type than T.
    // Throws std::runtime_error when the key exists.
    template <class T, class S = T>
    void addProperty(const CString& key, const std::type_identity_t<T>& defaultValue,
                     std::unique_ptr<ITranslator> translator, bool persistent) {
        beginProperty(key, std::move(translator), std::any(S{}));
        set<T>(key, defaultValue);
        endProperty(key, persistent);
    }

    // The schema that the profile's name selects.
    void registerProperties();

    // The profile text of the persistent properties; clears the modified flag.
    // The text keys in `blank` are written as an empty text is, their values
    // staying in memory.
    CString serialize(const std::set<CString>& blank = {});
    bool hasProperty(const CString& key) const { return properties_.count(key) != 0; }
    // Drops every property, registers the schema again and reads the text
    // over the defaults. False when a parameter could not be read; what was
    // read stays.
    bool deserialize(const CString& text);

private:
    void setValue(const CString& key, std::any value);
    void beginProperty(const CString& key, std::unique_ptr<ITranslator> translator, std::any empty);
    void endProperty(const CString& key, bool persistent);

    PropertyMap properties_;
    CString name_;
    TranslatorMap translators_;
    std::set<CString> transient_;
    bool modified_ = true;
};

}  // namespace settings
