#pragma once
// Test doubles of the session end: a source the test drives, delivering the
// two messages as the desktop's would, and a control that notes requests.
#include <vector>

#include "platform_gui/session/SessionEnd.h"

namespace testsupport {

class TestSessionEndSource final : public platform::gui::SessionEndSource {
public:
    // Installs itself; the destructor uninstalls it.
    explicit TestSessionEndSource(bool canRefuse = true);
    ~TestSessionEndSource() override;
    TestSessionEndSource(const TestSessionEndSource&) = delete;
    TestSessionEndSource& operator=(const TestSessionEndSource&) = delete;

    void setReceiver(HWND window) override { receiver_ = window; }
    bool canRefuse() const override { return canRefuse_; }
    HWND receiver() const { return receiver_; }

    // Asks the receiver (WM_QUERYENDSESSION); true when it lets the session
    // end (also when there is no receiver).
    bool queryEnd(bool logoff);
    // WM_ENDSESSION with the end happening.
    void end(bool logoff);

private:
    bool canRefuse_;
    HWND receiver_ = nullptr;
};

class TestSessionControl final : public platform::gui::SessionControl {
public:
    enum class Request { LogOff, PowerOff };

    TestSessionControl();
    ~TestSessionControl() override;
    TestSessionControl(const TestSessionControl&) = delete;
    TestSessionControl& operator=(const TestSessionControl&) = delete;

    bool logOff() override;
    bool powerOff() override;
    const std::vector<Request>& requests() const { return requests_; }

private:
    std::vector<Request> requests_;
};

}  // namespace testsupport
