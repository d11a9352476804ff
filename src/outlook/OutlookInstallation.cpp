#include "OutlookInstallation.h"

#include "platform/MailEnvironment.h"

namespace {

int outlookMajorVersion() {
    platform::MailEnvironment* environment = platform::mailEnvironment();
    return environment ? environment->outlookMajorVersion() : 0;
}

}  // namespace

bool IsOutlookInstalled() {
    return outlookMajorVersion() > 7;
}

bool IsOutlook97Installed() {
    return outlookMajorVersion() == 8;
}
