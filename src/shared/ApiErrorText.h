#pragma once
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

// The system's text for a Win32 error code, line break included; codes
// without one give "Unknown API error. Error code is: " and the code as a
// signed number.
CString getApiErrorText(DWORD code);
