#pragma once
// Message boxes from code that has no window of its own. The UI installs the
// service that shows them; until then, and whenever the run is
// non-interactive, every box gets the answer a careful user would give
// without reading it, and is printed to stderr so that no run can hang on one.
#include <vector>

#include "CString.h"
#include "WinTypes.h"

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

namespace platform {

struct MessageBoxRequest {
    CString key;      // dictionary key of the text, when it came from one
    CString text;     // the text as shown
    CString caption;
    UINT type = MB_OK;
    // Results of a custom button set, in display order; empty for the
    // standard sets named by `type`.
    std::vector<int> customButtons;
    // The answer for a run without a user, when it differs from the standard
    // one (the overwrite question's "skip all", for example).
    int nonInteractiveAnswer = 0;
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
// expected box, taken in order when the box matches the next line).
int showMessageBox(const MessageBoxRequest& request);

// The answer a box gets when nobody is there to read it.
int nonInteractiveAnswer(const MessageBoxRequest& request);

}  // namespace platform
