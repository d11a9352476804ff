#pragma once
// Dragging files out of the program. The drag offers "text/uri-list" only,
// and the files are made when the drop target first asks for the data, so
// nothing is made for a drag that is dropped nowhere. Our own windows never
// take such a drag back.
#include <functional>
#include <memory>
#include <vector>

#include "Window.h"
#include "platform/text/CString.h"

class QMimeData;

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;

namespace platform::gui {

// What a drag offers. The data of a drop may be asked for after the drag
// loop has returned (X11 serves it until the target is done), so the drag
// holds its source by shared ownership.
class DragFiles {
public:
    virtual ~DragFiles() = default;
    // The paths to offer; empty refuses the drop. Asked once, on the UI
    // thread, when the drop target first wants the data.
    virtual std::vector<CString> produce() = 0;
};

// Runs a drag of `files` from `source`'s widget: move preferred, copy
// allowed. The effect the drop target chose; DROPEFFECT_NONE when it was
// cancelled or refused.
DWORD DoDragDrop(HWND source, std::shared_ptr<DragFiles> files);

// True for the data of a drag this process runs.
bool isOwnDrag(const QMimeData* data);

// The drag loop: Qt's QDrag unless a test stands in for the drop target,
// getting the offered data (which it may keep to ask for later, as X11 lets
// a target do) and answering the effect. Empty restores Qt's.
using DragLoop = std::function<DWORD(std::shared_ptr<QMimeData> data)>;
void setDragLoop(DragLoop loop);

}  // namespace platform::gui
