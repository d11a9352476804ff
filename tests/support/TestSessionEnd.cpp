/*
 * Test doubles that install themselves globally for their lifetime. The source sends the query and
 * end messages synchronously to the receiver window, setting ENDSESSION_LOGOFF for a logoff. The
 * control records each log-off or power-off request and answers success.
 */
#include "TestSessionEnd.h"

namespace testsupport {

namespace {
LPARAM endParameter(bool logoff) {
    return logoff ? ENDSESSION_LOGOFF : 0;
}
}  // namespace

TestSessionEndSource::TestSessionEndSource(bool canRefuse) : canRefuse_(canRefuse) {
    platform::gui::setSessionEndSource(this);
}

TestSessionEndSource::~TestSessionEndSource() {
    // Uninstalls only while still installed, so a double installed later stays in place.
    if (platform::gui::sessionEndSource() == this) platform::gui::setSessionEndSource(nullptr);
}

bool TestSessionEndSource::queryEnd(bool logoff) {
    if (!IsWindow(receiver_)) return true;
    // A nonzero reply lets the session end.
    return SendMessageW(receiver_, WM_QUERYENDSESSION, 0, endParameter(logoff)) != 0;
}

void TestSessionEndSource::end(bool logoff) {
    if (IsWindow(receiver_)) SendMessageW(receiver_, WM_ENDSESSION, TRUE, endParameter(logoff));
}

TestSessionControl::TestSessionControl() {
    platform::gui::setSessionControl(this);
}

TestSessionControl::~TestSessionControl() {
    if (platform::gui::sessionControl() == this) platform::gui::setSessionControl(nullptr);
}

bool TestSessionControl::logOff() {
    requests_.push_back(Request::LogOff);
    return true;
}

bool TestSessionControl::powerOff() {
    requests_.push_back(Request::PowerOff);
    return true;
}

}  // namespace testsupport
