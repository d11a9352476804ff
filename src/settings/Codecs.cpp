/*
 * Holds two setting codecs built on CEncryptionTool: StringCodec with its own passphrase, and
 * CompatibleStdStringCodec keyed by the profile's Password setting. kStoring encrypts and kReading
 * decrypts.
 */
#include "Codecs.h"

#include "EncryptionTool.h"
#include "SettingsKeys.h"
#include "UserProfile.h"
#include "shared/TextEncodings.h"

namespace settings {

StringCodec::StringCodec(const CString& method, const CString& passphrase)
    : method_(method), password_(cstringToBytes(passphrase)) {}

// The value must hold a CString when storing and a std::string when reading, or std::any_cast
// throws. Any other direction yields an empty CString.
std::any& StringCodec::translate(std::any& result, const std::any& value, int direction, UserProfile*) {
    const CEncryptionTool tool(password_, method_);
    if (direction == kStoring) {
        result = tool.Encrypt(cstringToBytes(std::any_cast<CString>(value)));
    } else if (direction == kReading) {
        result = bytesToCString(tool.Decrypt(std::any_cast<std::string>(value)));
    } else {
        result = CString();
    }
    return result;
}

CompatibleStdStringCodec::CompatibleStdStringCodec(const CString& method) : method_(method) {}

// A null profile or any other direction leaves the result empty.
std::any& CompatibleStdStringCodec::translate(std::any& result, const std::any& value, int direction,
                                              UserProfile* profile) {
    result.reset();
    if (!profile) return result;
    // The key is the password with its terminating zero unit.
    const std::string key = utf16LeBytes(profile->get<CString>(keys::Password)) + std::string(2, '\0');
    const CEncryptionTool tool(key, method_);
    if (direction == kStoring) {
        result = tool.Encrypt(std::any_cast<std::string>(value));
    } else if (direction == kReading) {
        result = tool.Decrypt(std::any_cast<std::string>(value));
    }
    return result;
}

}  // namespace settings
