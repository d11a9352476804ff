/*
 * Keeps one installed session-end source and one session control as bare pointers; setting only
 * stores them, nothing here deletes them, and reading answers null until set.
 */
#include "SessionEnd.h"

namespace platform::gui {

namespace {
SessionEndSource* installedSource = nullptr;
SessionControl* installedControl = nullptr;
}  // namespace

void setSessionEndSource(SessionEndSource* source) {
    installedSource = source;
}

SessionEndSource* sessionEndSource() {
    return installedSource;
}

void setSessionControl(SessionControl* control) {
    installedControl = control;
}

SessionControl* sessionControl() {
    return installedControl;
}

}  // namespace platform::gui
