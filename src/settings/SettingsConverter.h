#pragma once
// Turns the settings of version 1.9 (registry "Software\Brimvel\1.9" of the
// current user) into profile files, for the "ConvertSettings" command. Works
// without the running settings: it writes its own profiles into the profiles
// folder that the next start reads.
#include "platform/text/CString.h"

namespace settings {
class UserProfile;
}

namespace compatibility {

class IRegAccessor;

class SettingsConverter {
public:
    struct Parameters {
        CString folder;    // the installation folder; nothing happens without one
        CString language;  // the language name to set; may be empty
    };

    explicit SettingsConverter(const Parameters& parameters);

    // Never throws.
    void Convert();

private:
    enum class UserResult { Converted, NothingToConvert, Failed };

    void prepareProfilesFolder();
    void convertCurrentUser();
    UserResult convertValues(const CString& userName, IRegAccessor& key);
    UserResult updateExistingProfile(const CString& userName);
    void convertCommonProfile();
    CString profileFile(const CString& name) const;
    bool saveProfile(settings::UserProfile& profile);

    CString folder_;
    CString language_;
    CString profilesFolder_;
    bool userConverted_ = false;
    // Neither old settings nor a profile: the user starts afresh.
    bool newUser_ = false;
};

}  // namespace compatibility
