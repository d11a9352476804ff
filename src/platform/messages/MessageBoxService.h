#pragma once
// Message boxes from code that has no window of its own. The UI installs the
// service that shows them; until then, and whenever the run is
// non-interactive, every box gets the answer a careful user would give
// without reading it, and is printed to stderr so that no run can hang on one.
#include <array>
#include <vector>

#include "platform/messages/WindowHook.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// The program's own (skinned) box: its style word holds the button set in the
// low byte and the icon in the high byte.
inline constexpr UINT MSG_BUTTONS_OK = 1;
inline constexpr UINT MSG_BUTTONS_OKCANCEL = 2;
inline constexpr UINT MSG_BUTTONS_YESNO = 3;
inline constexpr UINT MSG_BUTTONS_RETRYCANCEL = 4;
inline constexpr UINT MSG_BUTTONS_RETRYSKIPABORT = 5;
// Overwrite, Skip, Overwrite all, Skip all.
inline constexpr UINT MSG_BUTTONS_OVERWRITE = 6;
inline constexpr UINT MSG_BUTTONS_CUSTOM2 = 7;
inline constexpr UINT MSG_BUTTONS_CUSTOM3 = 8;
inline constexpr UINT MSG_BUTTONS_MASK = 0xFF;
inline constexpr UINT MSG_ICON_ERROR = 0x100;
inline constexpr UINT MSG_ICON_WARNING = 0x200;
inline constexpr UINT MSG_ICON_QUESTION = 0x300;
inline constexpr UINT MSG_ICON_SUCCESS = 0x400;
inline constexpr UINT MSG_ICON_MASK = 0xFF00;

// Results of the program's box: the first button of every set is 1 and the
// second 2; Abort and the third custom button are 3; in the overwrite set
// "Skip all" is 3 and "Overwrite all" 4.
inline constexpr int MSG_RESULT_FIRST = 1;
inline constexpr int MSG_RESULT_SECOND = 2;
inline constexpr int MSG_RESULT_THIRD = 3;
inline constexpr int MSG_RESULT_SKIPALL = 3;
inline constexpr int MSG_RESULT_OVERWRITEALL = 4;

namespace platform {

struct MessageBoxRequest {
    CString key;   // dictionary key of the text, when it came from one
    CString text;  // the text as shown
    // The one argument the key's text was formatted with; empty when it was
    // not formatted. A box that builds markup from the key escapes it.
    CString argument;
    CString caption;
    // A system box: MB_* buttons and icon, ID* results.
    UINT type = MB_OK;
    // The program's own box when not zero (MSG_BUTTONS_* | MSG_ICON_*, results
    // MSG_RESULT_*); `type` is then unused.
    UINT style = 0;
    // Button captions of the custom sets 7 and 8, in display order, each a
    // dictionary key when its flag says so, else shown literally.
    std::array<CString, 3> customCaptions;
    std::array<bool, 3> customCaptionIsKey{};
    // A device arriving while the box is shown presses its first button. The
    // caller decides per box (the operations read their process-wide flag).
    bool closeOnDeviceArrival = false;
    // Results of a custom button set of a system box, in display order;
    // empty for the standard sets named by `type`.
    std::vector<int> customButtons;
    // The answer for a run without a user, when it differs from the standard
    // one (the overwrite question's "skip all", for example).
    int nonInteractiveAnswer = 0;
    // The window the box belongs to; null: the active top-level window.
    HWND owner = nullptr;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(const MessageBoxRequest& request) = 0;
};

// The service must outlive its installation; null removes it.
void setMessageBoxService(MessageBoxService* service);

// Shows the box through the installed service, or answers it
// non-interactively: with no service, with BRIMVEL_NONINTERACTIVE=1, or with a
// script in BRIMVEL_MSGBOX_SCRIPT (one "<key or text>=<result>" line per
// expected box, taken in order when the box matches the next line). A result
// is a number or a button name: OK, Cancel, Yes, No, Retry, Abort, Ignore,
// TryAgain, Continue for system boxes; OK, Cancel, Yes, No, Retry, Skip,
// Abort, Overwrite, OverwriteAll, SkipAll for the program's own boxes.
int showMessageBox(const MessageBoxRequest& request);

// Whether boxes are answered without a user: BRIMVEL_NONINTERACTIVE=1 or a
// script. A page that waits for the user to close it is then not shown.
bool nonInteractiveRun();

// The answer a box gets when nobody is there to read it: OK for OK; Cancel
// for OK/Cancel and Retry/Cancel; No for Yes/No; Skip for Retry/Skip/Abort;
// Skip all for the overwrite set; the last button of a custom set.
int nonInteractiveAnswer(const MessageBoxRequest& request);

// Answers the box without a user: the next line of BRIMVEL_MSGBOX_SCRIPT
// when it matches, else the non-interactive answer; printed to stderr. Also
// what a box gets that is asked where no window can show it.
int answerWithoutUser(const MessageBoxRequest& request);

}  // namespace platform
