#pragma once
// Which mail programs the machine has, as the backup list asks it. Mail
// stores exist only where they are configured; until the mail layers answer
// from their configuration there is none. Tests install an environment of
// their own, which is asked first.
namespace platform {

class MailEnvironment {
public:
    virtual ~MailEnvironment() = default;
    // The installed Outlook's major version (8 is Outlook 97); 0 for none.
    // Throws when the installation cannot be read.
    virtual int outlookMajorVersion() = 0;
    // Whether the mail client's store namespace can be created.
    virtual bool storeNamespaceAvailable() = 0;
};

// Set before the windows ask; null removes it.
void setMailEnvironment(MailEnvironment* environment);
MailEnvironment* mailEnvironment();

}  // namespace platform
