/*
 * serialize enciphers the proof text under a password and keeps the result as the record's block.
 * setMetaData takes a stored block, and IsValidPassword deciphers it under a candidate and
 * compares the result with the proof.
 */
#include "PasswordCheckItem.h"

#include "PasswordProof.h"
#include "settings/EncryptionTool.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/PasswordBytes.h"
#include "shared/Trace.h"

namespace {

CEncryptionTool toolFor(const CString& password) {
    // The password's key bytes are passed to the tool as a std::string.
    const CryptoPP::SecByteBlock key = passwordKeyBytes(password);
    return CEncryptionTool(std::string(reinterpret_cast<const char*>(key.data()), key.size()), u"DES");
}

}  // namespace

void PasswordCheckItem::serialize(std::string& data, CString& name) {
    name = u"///PSWD///";
    const CString password =
        password_ ? *password_ : settings::get<CString>(settings::keys::Password, settings::kCurrentUserProfile);
    data = toolFor(password).Encrypt(std::string(kPasswordProofText));
    block_ = data;
}

void PasswordCheckItem::setMetaData(const std::string& data, const CString&) { block_ = data; }

bool PasswordCheckItem::IsValidPassword(const CString& candidate) const {
    std::string plain;
    try {
        plain = toolFor(candidate).Decrypt(block_);
    } catch (const CEasyException& e) {
        trace(u"[ PasswordCheckItem::IsValidPassword ] <warning> catch CEasyException when try storageuser password, "
              u"error text: %s ",
              e.GetText(false));
        // Any failure leaves the text empty, which never equals the 38-character proof, so the
        // answer is false.
        plain.clear();
    } catch (...) {
        plain.clear();
    }
    return plain == kPasswordProofText;
}
