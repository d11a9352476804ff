// Draws every picture of the toolkit's artwork table into a folder laid out
// as the resource registry wants it (PNG/, BITMAP/, ICON/). The pictures in
// resources/skin are its output, committed; a test runs it again and checks
// that it reproduces them. It draws on images only and needs no display.
// With a second folder it also draws the file manager's overlay images
// there (resources/shellext), and with a third the program's icon for the
// desktop (resources/desktop).
// Usage: artwork <output folder> [<overlay folder> [<desktop folder>]]
#include <QString>
#include <cstdio>
#include <map>
#include <utility>

#include "Art.h"
#include "Render.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: artwork <output folder> [<overlay folder> [<desktop folder>]]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::map<std::pair<PrettyUI::ArtworkKind, UINT>, artwork::DrawFunction> drawings;
    const std::pair<PrettyUI::ArtworkKind, std::vector<artwork::Drawing>> families[] = {
        {PrettyUI::ArtworkKind::Png, artwork::dialogArt()},
        {PrettyUI::ArtworkKind::Bitmap, artwork::controlArt()},
        {PrettyUI::ArtworkKind::Icon, artwork::iconArt()},
    };
    for (const auto& [kind, list] : families) {
        for (const artwork::Drawing& drawing : list) drawings[{kind, drawing.id}] = drawing.draw;
    }
    int failures = 0;
    for (const PrettyUI::ArtworkEntry& entry : PrettyUI::kArtwork) {
        const auto found = drawings.find({entry.kind, entry.id});
        if (found == drawings.end()) {
            std::fprintf(stderr, "artwork: nothing draws %d\n", entry.id);
            ++failures;
        } else if (!artwork::writeArtwork(folder, entry, found->second)) {
            ++failures;
        }
    }
    if (argc >= 3 && !artwork::writeOverlayArt(QString::fromLocal8Bit(argv[2]))) ++failures;
    if (argc == 4 && !artwork::writeDesktopArt(QString::fromLocal8Bit(argv[3]))) ++failures;
    return failures ? 1 : 0;
}
