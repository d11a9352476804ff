/*
 * Moves the four password settings between profile files and the Secret Service. adopt runs after
 * a profile is read and withhold before it is written. Both go through store, which records a
 * value in held_ only once the service has taken it. withhold uses held_ to tell an unchanged
 * password from a changed one. forget drops both the record and the service entries when the files
 * go away.
 */
#include "ProfileSecrets.h"

#include <string>

#include "SettingsKeys.h"
#include "platform/shell/SecretServiceClient.h"
#include "shared/Trace.h"

namespace settings::details {

namespace {

using platform::SecretServiceClient;

// The keys every operation walks; a key the profile does not have is skipped.
constexpr const char16_t* kSecretKeys[] = {keys::Password, keys::FtpPassword, keys::UncPassword,
                                           keys::FirewallPassword};

// The lookup attributes are the file path and the key, matching the two attribute names the client
// is built with in the constructor.
SecretServiceClient::Attributes attributesOf(const CString& file, const CString& key) {
    return {{"profile", file.toUtf8()}, {"field", key.toUtf8()}};
}

// The service keeps UTF-8 text: a password that would not come back the same
// stays in the profile.
bool storable(const CString& value) {
    // A text that changes on its way through UTF-8 could not come back from the service as the
    // same password.
    return CString::fromUtf8(value.toUtf8()) == value;
}

}  // namespace

ProfileSecrets::ProfileSecrets()
    : service_(std::make_unique<SecretServiceClient>("org.brimvel.Profile",
                                                     std::initializer_list<const char*>{"profile", "field"})) {}

ProfileSecrets::~ProfileSecrets() = default;

bool ProfileSecrets::store(const CString& file, const CString& profileName, const CString& key, const CString& value) {
    if (!storable(value)) return false;
    const std::string label = "Brimvel: " + key.toUtf8() + " of " + profileName.toUtf8();
    if (!service_->store(attributesOf(file, key), label, value.toUtf8())) {
        trace(u"[ ProfileSecrets ] <warning> the Secret Service did not take %s of %s; it stays in the profile", key,
              file);
        return false;
    }
    // This is recorded only after the service accepted the value, so held_ never claims a password
    // the service lacks.
    held_[{file, key}] = value;
    return true;
}

bool ProfileSecrets::adopt(UserProfile& profile, const CString& file) {
    bool moved = false;
    for (const char16_t* key : kSecretKeys) {
        // Availability is checked again for each key, since a failure on an earlier key can leave
        // the service unavailable.
        if (!profile.hasProperty(key) || !service_->available()) continue;
        const CString value = profile.get<CString>(key);
        // A password still in the file is moved into the service; `moved` records whether any one
        // was.
        if (!value.IsEmpty()) {
            moved = store(file, profile.name(), key, value) || moved;
            continue;
        }
        std::string secret;
        // An empty field is filled from the service. Missing is recorded as an empty value, so a
        // later withhold of the still-empty password writes it blank without clearing anything.
        switch (service_->lookup(attributesOf(file, key), secret)) {
            case SecretServiceClient::Lookup::Found: {
                const CString found = CString::fromUtf8(secret);
                profile.set<CString>(key, found);
                held_[{file, key}] = found;
                break;
            }
            case SecretServiceClient::Lookup::Missing:
                held_[{file, key}] = CString();
                break;
            // On Failed nothing is recorded, so the next withhold treats this key as not held.
            case SecretServiceClient::Lookup::Failed:
                trace(u"[ ProfileSecrets ] <warning> can't read %s of %s from the Secret Service", key, file);
                break;
        }
    }
    // Rewriting only pays while the service is still up; otherwise withhold keeps every password
    // in the file anyway.
    return moved && service_->available();
}

std::set<CString> ProfileSecrets::withhold(UserProfile& profile, const CString& file) {
    std::set<CString> blank;
    for (const char16_t* key : kSecretKeys) {
        if (!profile.hasProperty(key) || !service_->available()) continue;
        const CString value = profile.get<CString>(key);
        const auto held = held_.find({file, key});
        // The password is unchanged since the service last held it, so it is written empty without
        // being stored again.
        if (held != held_.end() && held->second == value) {
            blank.insert(key);
        } else if (!value.IsEmpty()) {
            // A new or changed password is written empty only if the service took it; otherwise it
            // stays in the file.
            if (store(file, profile.name(), key, value)) blank.insert(key);
        } else if (service_->clear(attributesOf(file, key))) {
            // Else the old password would come back with the next read.
            held_[{file, key}] = CString();
            blank.insert(key);
        }
    }
    // A service that failed half-way holds only some: the file keeps them all.
    if (!service_->available()) blank.clear();
    return blank;
}

// held_ is cleared even when the service is gone, so a profile later made under the same file
// starts with nothing recorded.
void ProfileSecrets::forget(const CString& file) {
    for (const char16_t* key : kSecretKeys) {
        held_.erase({file, key});
        if (service_->available()) service_->clear(attributesOf(file, key));
    }
}

}  // namespace settings::details
