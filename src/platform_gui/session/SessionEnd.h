#pragma once
// The end of the desktop session as the program's main window meets it: the
// two Windows messages, delivered on the UI thread, and the two ways the
// program ends a session itself.
//
// WM_QUERYENDSESSION asks whether the session may end (an answer of 0
// refuses, once); WM_ENDSESSION with wParam TRUE says it ends now. lParam
// carries ENDSESSION_LOGOFF when the user logs off rather than the machine
// powering off.
#include <memory>

#include "platform_gui/ui/Window.h"

namespace platform::gui {

class SessionEndSource {
public:
    virtual ~SessionEndSource() = default;
    // The window the messages go to; null: none.
    virtual void setReceiver(HWND window) = 0;
    // Whether WM_QUERYENDSESSION is delivered at all, so that the receiver
    // can hold the end back; false where only WM_ENDSESSION comes.
    virtual bool canRefuse() const = 0;
};

class SessionControl {
public:
    virtual ~SessionControl() = default;
    // Each false when the request was not accepted.
    virtual bool logOff() = 0;
    virtual bool powerOff() = 0;
};

// The program's; null while none is installed. Set and read on the UI thread.
void setSessionEndSource(SessionEndSource* source);
SessionEndSource* sessionEndSource();
void setSessionControl(SessionControl* control);
SessionControl* sessionControl();

// The desktop's own: Qt's session manager where the session has one (it can
// refuse), else logind's shutdown signal behind a delay inhibitor (it
// cannot); null where neither is there. Needs a QGuiApplication.
std::unique_ptr<SessionEndSource> makeDesktopSessionEndSource();
// Log-off and power-off through logind on the system bus.
std::unique_ptr<SessionControl> makeLogindSessionControl();

}  // namespace platform::gui
