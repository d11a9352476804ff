#pragma once
// What the two bitmap scroll bars share: their window beside the master, the
// channel picture they compose once per layout, and the thumb arithmetic.
#include "platform_gui/ui/CStatic.h"

namespace PrettyUI::ScrollBars {

// The size of a bitmap; 0 x 0 when it cannot be read, so that a layout goes
// on with empty rectangles.
CSize BitmapSize(const CBitmap& bitmap);

// Makes the bar's window: a child of the master's parent (of the master
// itself with `insideMaster`). A master without a parent (a drop list that
// stands on the desktop) gets a top-level window it owns, which takes no
// activation and whose GetParent answers null as well, so that the owner's
// placement works in screen coordinates just as the desktop's children do.
// False when there is no master window or the bar's cannot be made.
bool CreateBarWindow(CStatic& bar, CWnd* master, bool insideMaster);

// The resources of a channel: the cap at the track's start, the one-pixel
// middle and the cap at its end.
struct ChannelPieces {
    UINT start;
    UINT middle;
    UINT end;
};

// Replaces `background` by a screen-compatible picture of `size` holding the
// channel along y (`vertical`) or x: the start cap at 0, the end cap at the
// far end and the middle stretched between them. A missing piece, DC or
// bitmap ends the process.
void ComposeChannel(CBitmap& background, const ChannelPieces& pieces, CSize size, bool vertical);

// How far the thumb lies from the track's start for the master's position:
// the position scaled by range / limit, within 0 ... range. Without a limit
// or without room to move (range 0 or less) the thumb rests at the start.
int ThumbOffset(int position, int limit, int range);

// The master's position for a thumb `offset` (0 ... range, range above 0).
int DragPosition(int offset, int range, int limit);

}  // namespace PrettyUI::ScrollBars
