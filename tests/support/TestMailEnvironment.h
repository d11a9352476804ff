#pragma once
// The mail programs a test's machine has: fields the test sets, installed
// for the double's lifetime.
#include <stdexcept>

#include "platform/mail/MailEnvironment.h"

namespace testsupport {

class TestMailEnvironment final : public platform::MailEnvironment {
public:
    TestMailEnvironment() { platform::setMailEnvironment(this); }
    ~TestMailEnvironment() override { platform::setMailEnvironment(nullptr); }
    TestMailEnvironment(const TestMailEnvironment&) = delete;
    TestMailEnvironment& operator=(const TestMailEnvironment&) = delete;

    int outlookMajorVersion() override {
        if (outlookUnreadable) throw std::runtime_error("the Outlook installation cannot be read");
        return outlookVersion;
    }
    bool storeNamespaceAvailable() override { return storeNamespace; }

    int outlookVersion = 0;
    bool outlookUnreadable = false;
    bool storeNamespace = false;
};

}  // namespace testsupport
