#pragma once
// Sits between a caller's value and the stored value of one key: reads pass
// the stored value through it, stores the caller's value.
#include <any>

namespace settings {

class UserProfile;

class ITranslator {
public:
    static constexpr int kStoring = 0;
    static constexpr int kReading = 1;

    // Profiles own their translators through this interface.
    virtual ~ITranslator() = default;

    // Writes the translated value into `result` and returns it. `profile` is
    // the profile that owns the key (null when there is none).
    virtual std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) = 0;
};

}  // namespace settings
