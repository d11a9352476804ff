#pragma once
// The "///PSWD///" record below the root of an index: the proof text
// enciphered (DES) under the current user's storage password, so that a
// typed password can be checked before anything is restored. The record
// never holds the password itself.
#include <optional>
#include <string>

#include "StorableItem.h"

class PasswordCheckItem : public StorableItem {
public:
    DWORD getType() const override { return PasswordCheckType; }
    // Enciphers under the current user's "Password" unless usePassword gave
    // another; settings and cipher failures propagate.
    void serialize(std::string& data, CString& name) override;
    void setMetaData(const std::string& data, const CString& name) override;

    // Never throws: a wrong password, a damaged or empty block all give false.
    bool IsValidPassword(const CString& candidate) const;
    // The record is written under this password from now on instead of the
    // current user's "Password": the one a backup enciphers its data with.
    void usePassword(const CString& password) { password_ = password; }

    const std::string& block() const { return block_; }

private:
    std::string block_;
    std::optional<CString> password_;
};
