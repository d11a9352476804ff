#pragma once
// Translators that keep secret settings enciphered in the profile.
#include <string>

#include "Translator.h"
#include "platform/text/CString.h"

namespace settings {

// A CString stored as the enciphered bytes of its UTF-16LE text
// (std::string). Any other direction gives the empty CString.
class StringCodec : public ITranslator {
public:
    StringCodec(const CString& method, const CString& passphrase);
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;

private:
    CString method_;
    std::string password_;
};

// A byte string (std::string) stored enciphered under the profile's own
// "Password", so the text reads back only while that password stays.
class CompatibleStdStringCodec : public ITranslator {
public:
    explicit CompatibleStdStringCodec(const CString& method);
    std::any& translate(std::any& result, const std::any& value, int direction, UserProfile* profile) override;

private:
    CString method_;
};

}  // namespace settings
