#pragma once
// The MAPI mail profiles in the registry, in MAPI's own layout: below the
// profiles key (HKCU), the value "DefaultProfile", one key per profile and
// in it one key per message service, named by the service's 16-byte UID as 32
// lower-case hex digits. A service's properties are values named by their tag
// type-first in lower-case hex ("001e6700" is PR_PST_PATH_A): texts REG_SZ,
// binaries REG_BINARY, longs and booleans REG_DWORD.
//
// Registry keys list their subkeys sorted by name, so a new service's UID
// begins with a big-endian sequence number one above the profile's highest:
// enumeration order is creation order, which is the order MAPI lists them.
//
// Reading never creates a key.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/pst/PropValue.h"
#include "platform/registry/Registry.h"

namespace platform::pst {

using ServiceUid = std::array<uint8_t, 16>;

struct MailService {
    ServiceUid uid{};
    PropertyBag properties;
};

class MailProfile {
public:
    // Windows NT's profiles key, and the one of Windows 9x that Outlook 97
    // may have used.
    static constexpr const char16_t* kProfilesKey =
        u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
    static constexpr const char16_t* kProfilesKey9x = u"Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";

    explicit MailProfile(std::u16string name, std::u16string profilesKey = kProfilesKey);

    // The profile named by "DefaultProfile"; nothing when there is none.
    static std::optional<MailProfile> defaultProfile(const std::u16string& profilesKey = kProfilesKey);
    static LONG setDefaultProfile(const std::u16string& name, const std::u16string& profilesKey = kProfilesKey);
    static std::vector<std::u16string> profiles(const std::u16string& profilesKey = kProfilesKey);

    const std::u16string& name() const { return name_; }
    bool exists() const;
    LONG create();
    // Deletes the profile with its services.
    LONG remove();

    // In creation order; properties as their tags give them (PT_STRING8 as
    // UTF-8). Values whose names are no tags are left out.
    std::vector<MailService> services() const;
    // Adds a service with a new UID (also stored as PR_SERVICE_UID).
    LONG addService(const PropertyBag& properties, ServiceUid& uid);
    LONG setServiceProperties(const ServiceUid& uid, const PropertyBag& properties);
    LONG removeService(const ServiceUid& uid);

    // Run after every change to a profile's services made in this process,
    // on the thread that made it, so that the facades' advised tables follow.
    using Observer = std::function<void()>;
    static uint64_t addObserver(Observer observer);
    static void removeObserver(uint64_t id);

    // "001e6700" for PR_PST_PATH_A.
    static std::u16string valueName(ULONG tag);
    // 32 lower-case hex digits.
    static std::u16string uidText(const ServiceUid& uid);

private:
    std::u16string keyPath() const;

    std::u16string name_;
    std::u16string profilesKey_;
};

}  // namespace platform::pst
