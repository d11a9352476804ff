#pragma once
// What the advanced backup page asks of the main window: the re-encryption
// request that the window's WM_REENCRYPT_STORAGE handler consumes, whether
// the window last found the target present, and where the events of an
// operation the page queues go.
#include "platform/text/CString.h"

class IBackupHandlerEvents;

namespace dialogs {

class IAdvancedPageMainWindow {
public:
    virtual ~IAdvancedPageMainWindow() = default;
    // `oldPassword`: the password the storage is enciphered with now (empty:
    // the stored one); `confirm`: the window asks before it re-encrypts.
    virtual void SetReencryptRequest(const CString& oldPassword, bool confirm) = 0;
    // Posts WM_REENCRYPT_STORAGE to the window.
    virtual void PostReencryptStorage() = 0;
    virtual bool IsTargetPresent() = 0;
    // Null while there is no window.
    virtual IBackupHandlerEvents* OperationEvents() = 0;
};

}  // namespace dialogs
