#pragma once
// Every picture the toolkit loads by id, with the size its drawing code
// counts on. tools/artwork draws exactly these into resources/skin, the
// tests check the embedded files against them and the UI gallery shows them.
// A picture the toolkit needs and cannot load ends the program, so a
// control's pictures join this table together with the control.
#include <array>
#include <optional>

#include "platform_gui/gdi/GdiTypes.h"

namespace PrettyUI {

// Where a picture lives in the resource registry: PNG/<id>.png,
// BITMAP/<id>.png (lossless), ICON/<id>.ico with a 16x16 and a 32x32 image.
enum class ArtworkKind { Png, Bitmap, Icon };

struct ArtworkEntry {
    ArtworkKind kind;
    UINT id;
    int width;  // icons: the larger of their two images
    int height;
    // The colour blits leave out, for pictures drawn with a key; icons carry
    // a mask instead.
    std::optional<COLORREF> key;
    // Whether some pixels are meant to let the background through (key
    // colour, or a masked icon pixel); a keyed picture without them is
    // opaque and holds no key-coloured pixel at all.
    bool transparent;
};

inline constexpr COLORREF kKeyMagenta = 0xFF00FF;
inline constexpr COLORREF kKeyWhite = 0xFFFFFF;
inline constexpr COLORREF kKeyBlack = 0x000000;
inline constexpr int kIconSmall = 16;
inline constexpr int kIconLarge = 32;

namespace artwork_detail {

constexpr ArtworkEntry png(UINT id, int width, int height, std::optional<COLORREF> key = std::nullopt) {
    return {ArtworkKind::Png, id, width, height, key, key.has_value()};
}
constexpr ArtworkEntry bitmap(UINT id, int width, int height, std::optional<COLORREF> key = std::nullopt,
                              bool transparent = true) {
    return {ArtworkKind::Bitmap, id, width, height, key, key.has_value() && transparent};
}
constexpr ArtworkEntry icon(UINT id) {
    return {ArtworkKind::Icon, id, kIconLarge, kIconLarge, std::nullopt, true};
}
// Pieces of a scroll bar's channel: keyed on black for the blit, yet solid.
constexpr ArtworkEntry channel(UINT id, int width, int height) {
    return bitmap(id, width, height, kKeyBlack, false);
}

}  // namespace artwork_detail

inline constexpr auto kArtwork = [] {
    using namespace artwork_detail;
    return std::array{
        // Skinned dialogs: bands, body strip, close box, title tab strip, logo.
        png(4496, 517, 69), png(4497, 465, 41), png(4498, 1, 28), png(4499, 13, 13), png(4500, 1, 18),
        png(4501, 116, 38, kKeyWhite),
        // Message box pictures: error, warning, question, success.
        png(4479, 56, 56), png(4480, 56, 56), png(4484, 56, 56), png(4483, 56, 56),
        // The popup progress window's picture.
        png(4510, 56, 56),
        // The next-disc prompt's picture.
        png(4509, 56, 56),
        // Tab strip foundation with the main window's minimize and close boxes.
        png(4486, 503, 25, kKeyMagenta),
        // The main window's header, whose width is the window's, and its
        // bottom band.
        png(4314, 517, 70), png(4081, 517, 42),
        // The main window's wizard button picture, beside its text.
        png(4475, 18, 18, kKeyMagenta),
        // The splash window's picture, its size the window's.
        png(4085, 400, 250),
        // User list marks: login off and on, delete on and off.
        png(4298, 14, 11, kKeyWhite), png(4301, 14, 11, kKeyWhite), png(4299, 14, 11, kKeyWhite),
        png(4300, 14, 11, kKeyWhite),
        // The wizard's background, its size the window's.
        png(4317, 600, 400),
        // Wizard: pager steps (normal, selected), next and previous arrows,
        // help and close round buttons (normal, hover, pushed, disabled).
        png(4386, 130, 81), png(4387, 130, 81), png(4388, 130, 82), png(4391, 130, 82), png(4389, 130, 82),
        png(4390, 130, 82), png(4392, 35, 29), png(4393, 35, 29), png(4394, 35, 29), png(4395, 35, 29),
        png(5000, 44, 44), png(5001, 44, 44), png(5002, 44, 44), png(5003, 44, 44), png(5004, 44, 44),
        png(5005, 44, 44), png(5006, 44, 44), png(5007, 44, 44),
        // Check boxes: unchecked, hover, mark, disabled; radio: mark, hover, back.
        bitmap(4022, 13, 13, kKeyMagenta), bitmap(4023, 13, 13, kKeyMagenta), bitmap(4024, 13, 13, kKeyMagenta),
        bitmap(4041, 13, 13, kKeyMagenta), bitmap(4031, 12, 12, kKeyMagenta), bitmap(4033, 12, 12, kKeyMagenta),
        bitmap(4034, 12, 12, kKeyMagenta),
        // Header pieces (body, separator, right end), and the user list's.
        bitmap(4035, 1, 22), bitmap(4036, 1, 22), bitmap(4037, 2, 22), bitmap(4302, 1, 22), bitmap(4303, 1, 22),
        bitmap(4304, 2, 22),
        // Vertical scroll bar: thumb, bottom and top buttons, channel top,
        // middle and bottom, corner cross.
        bitmap(4045, 15, 15, kKeyWhite), bitmap(4046, 15, 15, kKeyMagenta), bitmap(4048, 15, 15, kKeyMagenta),
        channel(4050, 15, 6), channel(4047, 15, 1), channel(4051, 15, 5), channel(4049, 14, 14),
        // Horizontal scroll bar: thumb, left and right buttons, channel left,
        // middle and right.
        bitmap(4052, 15, 15, kKeyMagenta), bitmap(4055, 15, 15, kKeyMagenta), bitmap(4056, 15, 15, kKeyMagenta),
        channel(4053, 6, 15), channel(4057, 1, 15), channel(4054, 5, 15),
        // Check tree state cells: none, unchecked, checked, partial.
        bitmap(4058, 65, 16, kKeyWhite),
        // Combo box button: normal, pushed, hover, disabled.
        bitmap(4061, 20, 17, kKeyWhite), bitmap(4064, 20, 17, kKeyWhite), bitmap(4065, 20, 17, kKeyWhite),
        bitmap(4063, 20, 17, kKeyWhite),
        // Progress bar sources: full and empty.
        bitmap(4039, 135, 10, kKeyWhite), bitmap(4040, 135, 10, kKeyWhite),
        // Check tree nodes: My Computer, Desktop.
        bitmap(4079, 16, 16, kKeyWhite), bitmap(4080, 16, 16, kKeyWhite),
        // Tab backgrounds: unselected, selected.
        bitmap(4491, 1, 14), bitmap(4492, 1, 17),
        // Program icon and its second tray frame; item kinds; drive kinds
        // (6000 + the shell's icon number: unknown, removable, fixed,
        // optical, RAM disk, network).
        icon(230), icon(4103), icon(4105), icon(4106), icon(4473), icon(4107), icon(4108), icon(4109), icon(4110),
        icon(4111), icon(4310), icon(6054), icon(6007), icon(6009), icon(6012), icon(6013), icon(6010),
    };
}();

// The registry's name of the kind: "PNG", "BITMAP" or "ICON".
const char16_t* artworkKindName(ArtworkKind kind);

}  // namespace PrettyUI
