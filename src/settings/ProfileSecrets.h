#pragma once
// The profile's passwords ("Password", "FTP Password", "Unc Password",
// "Firewall password") kept in the desktop's Secret Service where there is
// one, under the schema "org.brimvel.Profile" with the attributes "profile"
// (the profile file's path) and "field" (the key). The profile file then
// holds them empty. Without a service, or once it fails, they stay in the
// file as they always were: a password is never dropped from the file before
// the service holds it.
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "UserProfile.h"
#include "platform/text/CString.h"

namespace platform {
class SecretServiceClient;
}

namespace settings::details {

class ProfileSecrets {
public:
    ProfileSecrets();
    ~ProfileSecrets();
    ProfileSecrets(const ProfileSecrets&) = delete;
    ProfileSecrets& operator=(const ProfileSecrets&) = delete;

    // After `profile` was read from `file`: a password the file still holds
    // moves into the service, an empty one is taken from it. True when the
    // file holds a password the service has now taken, so that the file is
    // to be written again without it.
    bool adopt(UserProfile& profile, const CString& file);
    // Before `profile` is written to `file`: stores what changed and names
    // the keys the service holds, to be written empty.
    std::set<CString> withhold(UserProfile& profile, const CString& file);
    // The profile's files are gone: so are its passwords.
    void forget(const CString& file);

private:
    using Slot = std::pair<CString, CString>;  // file, key

    bool store(const CString& file, const CString& profileName, const CString& key, const CString& value);

    std::unique_ptr<platform::SecretServiceClient> service_;
    // What the service holds, as far as this process has seen.
    std::map<Slot, CString> held_;
};

}  // namespace settings::details
