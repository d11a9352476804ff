/*
 * Computes the values of settings that derive from other keys or from the machine; UserProfile
 * calls each class with a direction and the owning profile. Reading mostly ignores the stored
 * value and looks up another key, so that key must already exist when the translator runs. Storing
 * mostly returns a fixed value or passes the given value through. MaxStoredVersionsTranslator also
 * writes another key while storing, and it reads the common profile through settings::get.
 */
#include "Translators.h"

#include <algorithm>
#include <iterator>

#include "Settings.h"
#include "SettingsEnums.h"
#include "SettingsKeys.h"
#include "UserProfile.h"
#include "platform/devices/Drives.h"
#include "shared/CipherMethods.h"
#include "shared/DeviceType.h"

namespace settings {

// Storing, and any read without a profile, give the empty CString; a format outside 0 to 3 also
// reads as empty. Example: format 2 gives "%y/%m/%d %H:%M:%S".
std::any& DateTimeTranslator::translate(std::any& result, const std::any&, int direction, UserProfile* profile) {
    static const char16_t* const patterns[] = {u"%x %X", u"%d/%m/%y %H:%M:%S", u"%y/%m/%d %H:%M:%S",
                                               u"%m/%d/%y %H:%M:%S"};
    result = CString();
    if (direction == kReading && profile) {
        const int format = profile->get<int>(keys::DateTimeFormat);
        if (format >= 0 && format <= 3) result = CString(patterns[format]);
    }
    return result;
}

// Without a profile the result is an empty std::any, which a get<float> cannot cast. Example: type
// 1 reads as 3.5 days, and type 7 reads as 0.0.
std::any& ReminderDaysTranslator::translate(std::any& result, const std::any&, int direction, UserProfile* profile) {
    static const float days[] = {1.0f, 3.5f, 7.0f, 15.0f, 30.0f};
    result.reset();
    if (!profile) return result;
    if (direction == kReading) {
        const int type = profile->get<int>(keys::ReminderType);
        result = (type >= 0 && type <= 4) ? days[type] : 0.0f;
    } else if (direction == kStoring) {
        result = 0.0f;
    }
    return result;
}

// Storing passes the value through unchanged; the checks below apply only to reads. With
// encryption off, any stored name reads as empty.
std::any& EncryptionTypeTranslator::translate(std::any& result, const std::any& value, int direction,
                                              UserProfile* profile) {
    result = value;
    if (direction != kReading || !profile) return result;
    if (!profile->get<bool>(keys::UseEncryption)) {
        result = CString();
        return result;
    }
    // No stage enciphers with an empty or unknown name: such a profile (the
    // box ticked while no type was stored, or a hand-edited name) would back
    // up in plaintext, so it reads as the default method.
    const CString name = std::any_cast<CString>(value);
    if (std::find(std::begin(cipher::kMethodNames), std::end(cipher::kMethodNames), name) ==
        std::end(cipher::kMethodNames))
        result = CString(u"AES");
    return result;
}

// Bit n of the GetLogicalDrives mask is set when the letter 'A' plus n exists, so C tests bit 2.
// Example: with C and D fixed and F removable, the result is "F". With C and D fixed and no
// removable drive, it is "E".
CString DriveNameTranslator::detectedLetter() {
    const DWORD drives = GetLogicalDrives();
    const auto present = [drives](char16_t letter) { return (drives & (1u << (letter - u'A'))) != 0; };
    // The first removable drive that is there; only without one, the first
    // letter no drive has now, where a drive may come.
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter) {
        const char16_t root[] = {letter, u':', u'\\', 0};
        if (present(letter) && Util::GetDeviceType(root) == DEVICE_EXTERNAL) return CString(letter);
    }
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter)
        if (!present(letter)) return CString(letter);
    return u"Z";
}

// Storing an empty name stores the letter detected at that moment. A "%" is stored as it is and
// detected anew at each read, and any other name passes both ways. The value must hold a CString,
// or any_cast throws.
std::any& DriveNameTranslator::translate(std::any& result, const std::any& value, int direction, UserProfile*) {
    const CString name = std::any_cast<CString>(value);
    const bool detect = name.IsEmpty() || (direction == kReading && name == u"%");
    result = detect ? detectedLetter() : name;
    return result;
}

// Storing a count other than 0 writes it to the current mode's own count key, and the stored
// result is an empty std::any. Reading takes the mode from the common profile and returns 1 while
// the mode is below the limit. Example: incremental with mode 1 reads 1, and with mode 2 it reads
// IncrementalMaxVersions. Other version types give an empty std::any both ways.
std::any& MaxStoredVersionsTranslator::translate(std::any& result, const std::any& value, int direction,
                                                 UserProfile* profile) {
    result.reset();
    if (!profile) return result;
    const e_version_control_type type = profile->get<e_version_control_type>(keys::VersionControlType);
    CString countKey;
    const char16_t* modeKey = nullptr;
    int limit = 0;
    if (type == VERSION_CONTROL_INCREMENTAL) {
        countKey = keys::IncrementalMaxVersions;
        modeKey = keys::ConfigIncrementalMode;
        limit = 2;
    } else if (type == VERSION_CONTROL_DIFFERENTIAL) {
        countKey = keys::DifferentialMaxVersions;
        modeKey = keys::ConfigDiffMode;
        limit = 1;
    } else {
        return result;
    }
    if (direction == kStoring) {
        const int count = std::any_cast<int>(value);
        if (count != 0) profile->set<int>(countKey, count);
    } else if (direction == kReading) {
        const int count = profile->get<int>(countKey);
        const int mode = settings::get<int>(modeKey, kCommonProfile);
        result = mode < limit ? 1 : count;
    }
    return result;
}

}  // namespace settings
