/*
 * Maps each ArtworkKind to its resource registry folder name; a value outside the enum gives an
 * empty string.
 */
#include "prettyui/Artwork.h"

namespace PrettyUI {

const char16_t* artworkKindName(ArtworkKind kind) {
    switch (kind) {
        case ArtworkKind::Png:
            return u"PNG";
        case ArtworkKind::Bitmap:
            return u"BITMAP";
        case ArtworkKind::Icon:
            return u"ICON";
    }
    return u"";
}

}  // namespace PrettyUI
