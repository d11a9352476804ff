#pragma once
// Files dropped onto a window: a window that accepts files gets WM_DROPFILES
// (wParam the drop handle) when the desktop drops a "text/uri-list" on it;
// the window reads the names through the handle while it handles the
// message. The layer releases the handle once the message has been handled,
// so a handle is never left behind, also when the window is gone by then.
#include <QList>
#include <QUrl>
#include <vector>

#include "Window.h"
#include "platform/text/CString.h"

struct HDROP__;
using HDROP = HDROP__*;

// Sets or clears WS_EX_ACCEPTFILES; a window without it ignores drops.
void DragAcceptFiles(HWND window, BOOL accept);
// With index 0xFFFFFFFF the number of names; with a null buffer the length
// of name `index` in code units (no terminator); otherwise copies at most
// size - 1 code units and a terminator and returns the number copied. 0 for
// an unknown handle or index.
UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size);
// Releases the handle; an unknown or released handle is ignored.
void DragFinish(HDROP drop);

namespace platform::gui {

// A drop handle holding the names (the layer's own use and tests).
HDROP makeDrop(std::vector<CString> names);
// The names of a drop's URLs: a local file's path with its bytes as the OS
// gives them (bytes that are not UTF-8 kept as escapes), anything else as
// its URL text, which is not an absolute path.
std::vector<CString> dropNames(const QList<QUrl>& urls);
// Sends WM_DROPFILES with a handle of the names, then releases the handle.
void deliverDrop(HWND window, std::vector<CString> names);

}  // namespace platform::gui
