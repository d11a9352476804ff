#include "StoreNamespace.h"

#include "platform/MailEnvironment.h"

bool IsStoreNamespaceAvailable() {
    platform::MailEnvironment* environment = platform::mailEnvironment();
    return environment && environment->storeNamespaceAvailable();
}
