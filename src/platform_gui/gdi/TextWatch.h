#pragma once
// A look at what DrawTextW and TextOutW draw, for checks that texts fit their places.
#include <cstdint>
#include <functional>
#include <string>

#include "GdiTypes.h"

namespace platform::gui {

// One text drawn (by DrawTextW, or by TextOutW when `fromPoint`): the text
// as given, its format, the rectangle's size and the room the text needed
// there (the widest line before any ellipsis, and the lines' height).
struct DrawnText {
    std::u16string text;
    UINT format = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t neededWidth = 0;
    int64_t neededHeight = 0;
    // Drawn from a point (TextOutW): the width and height are the room from
    // there to the right and bottom edges of the area that may be drawn on.
    bool fromPoint = false;
};

// Hears every DrawTextW and TextOutW that draws, on the drawing thread, while installed;
// an empty function uninstalls. Lets a check see whether texts fit the
// places they are drawn into.
void watchDrawnTexts(std::function<void(const DrawnText&)> watcher);

}  // namespace platform::gui
