#pragma once
// Translators that compute a setting from other settings or from the machine.
#include "Translator.h"
#include "platform/text/CString.h"

namespace settings {

// "Date Time Format ( string )": the CTime::Format pattern that the int
// "Date Time Format" chooses; stores nothing (the empty CString).
class DateTimeTranslator : public ITranslator {
public:
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;
};

// "ReminderToDays": the days (float) that the int "Reminder Type" chooses;
// stores 0.0.
class ReminderDaysTranslator : public ITranslator {
public:
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;
};

// "Default Encryption Type": reads as the empty text while "Use Encryption"
// is off, and as "AES" while it is on with a name no cipher method has.
class EncryptionTypeTranslator : public ITranslator {
public:
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;
};

// "Drive Name": the empty name (and, on reading, "%") stands for the
// detected drive.
class DriveNameTranslator : public ITranslator {
public:
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;

    // The first letter from C to Z that is not a present drive or is a
    // removable one; "Z" when there is none.
    static CString detectedLetter();
};

// "Max Stored Versions": the version count of the current versioning mode,
// or 1 when the configuration allows no more in that mode. Storing a count
// other than 0 sets that mode's count; nothing is stored under the key.
class MaxStoredVersionsTranslator : public ITranslator {
public:
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;
};

}  // namespace settings
