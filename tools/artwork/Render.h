#pragma once
// Turns a drawing into the opaque pixels the registry keeps: keyed pictures
// get their key exactly where the drawing left the picture uncovered, icons
// a 1-bit mask there, and no pixel outside those places takes the key.
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

#include "prettyui/Artwork.h"

class QPainter;

namespace artwork {

// Draws one picture. Icons are drawn on their 32x32 design and scaled.
using DrawFunction = std::function<void(QPainter&)>;

struct Drawing {
    UINT id;
    DrawFunction draw;
};

// The picture of a PNG or BITMAP entry, opaque RGB.
QImage renderPicture(const PrettyUI::ArtworkEntry& entry, const DrawFunction& draw);
// An icon's image of `size` x `size`: alpha 255 where shown, 0 where masked.
QImage renderIconImage(const DrawFunction& draw, int size);

// An icon's image of `size` x `size` with smooth edges, for the desktop.
QImage renderSmoothIcon(const DrawFunction& draw, int size);

// Writes `folder`/<KIND>/<id>.<png|ico>; false with a message on stderr.
bool writeArtwork(const QString& folder, const PrettyUI::ArtworkEntry& entry, const DrawFunction& draw);

}  // namespace artwork
