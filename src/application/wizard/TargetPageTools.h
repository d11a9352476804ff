#pragma once
// What the two pages that choose the backup target (the wizard's and the
// settings dialog's) do alike: colour the drive letters by the drives there
// now, give an FTP address its scheme, and fit a radio that captions a frame
// to its text.
#include "platform/text/CString.h"
#include "prettyui/ComboCtrlEx.h"
#include "prettyui/PrettyRadioButton.h"

namespace dialogs {

// The drop list's colours of a drive that is there and of one that is not.
inline constexpr COLORREF kPresentDrive = 0xFFFFFF;
inline constexpr COLORREF kAbsentDrive = 0xAFAFAF;

// Colours the list's one-letter items: white when the drive is there now,
// grey when not (every item grey when no drive could be read).
void ColourDriveList(PrettyUI::CComboCtrlEx& list);

// The "ftp://" address an edit's text stands for: the text itself when it
// starts with that scheme in any letter case (the scheme then in small
// letters, as a scheme in capitals would otherwise get a second one in
// front), else the text after "ftp://".
CString FtpAddressOf(const CString& text);

// The width a radio needs for its bitmap and its text in the dictionary's
// medium font.
int RadioWidthForText(PrettyUI::CPrettyRadioButton& radio);

}  // namespace dialogs
