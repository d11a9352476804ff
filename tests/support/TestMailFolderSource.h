#pragma once
// The mail folders the check tree's mail roots list, or the failure every
// reading throws; counts the readings.
#include <stdexcept>
#include <string>
#include <vector>

#include "prettyui/CheckTransparentTreeCtrl.h"
#include "shared/OEFolderPath.h"

namespace testsupport {

class TestMailFolderSource : public PrettyUI::Controls::MailFolderSource {
public:
    std::vector<CString> outlookFolders() override {
        ++outlookCalls;
        if (!failure.empty()) throw std::runtime_error(failure);
        return outlook;
    }
    std::vector<OutlookX::OEFolderPath> mailStoreFolders() override {
        ++mailStoreCalls;
        if (!failure.empty()) throw std::runtime_error(failure);
        return mailStore;
    }

    std::vector<CString> outlook;
    std::vector<OutlookX::OEFolderPath> mailStore;
    std::string failure;
    int outlookCalls = 0;
    int mailStoreCalls = 0;
};

}  // namespace testsupport
