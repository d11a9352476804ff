/*
 * Answers system colour, brush, metric and double-click queries from fixed tables, not from the
 * running desktop. Colours are read by COLOR_* position from a 31-entry array. Metrics are looked
 * up by SM_* value in a map. An unknown index gives 0, or null for a brush. Each brush is created
 * on first request, under a mutex, and marked stock. Only the screen size and the double-click
 * time come from Qt, with fixed values when no QGuiApplication exists.
 */
#include "SystemMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <array>
#include <map>
#include <mutex>

#include "platform_gui/gdi/GdiObjects.h"

namespace {

// An entry's position is its COLOR_* index, 0 to 30. Slot 25 has no name but keeps its place so
// later entries line up. The array's size sets the valid range for both GetSysColor and
// GetSysColorBrush.
constexpr std::array<COLORREF, 31> kColors = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(0, 78, 152),     // COLOR_BACKGROUND
    RGB(0, 84, 227),     // COLOR_ACTIVECAPTION
    RGB(122, 150, 223),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(49, 106, 197),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(236, 233, 216),  // COLOR_BTNFACE
    RGB(172, 168, 153),  // COLOR_BTNSHADOW
    RGB(172, 168, 153),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(216, 228, 248),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(113, 111, 100),  // COLOR_3DDKSHADOW
    RGB(241, 239, 226),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25, unnamed
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(61, 149, 255),   // COLOR_GRADIENTACTIVECAPTION
    RGB(157, 185, 235),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(49, 106, 197),   // COLOR_MENUHILIGHT
    RGB(236, 233, 216),  // COLOR_MENUBAR
};

// Any metric missing from this map, other than the two screen sizes, reads as 0.
const std::map<int, int> kMetrics = {
    {SM_CXVSCROLL, 17},   {SM_CYHSCROLL, 17},    {SM_CYCAPTION, 26}, {SM_CXBORDER, 1},     {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3},   {SM_CYDLGFRAME, 3},    {SM_CYVTHUMB, 17},  {SM_CXHTHUMB, 17},    {SM_CXICON, 32},
    {SM_CYICON, 32},      {SM_CXCURSOR, 32},     {SM_CYCURSOR, 32},  {SM_CYMENU, 20},      {SM_MOUSEPRESENT, 1},
    {SM_CYVSCROLL, 17},   {SM_CXHSCROLL, 17},    {SM_SWAPBUTTON, 0}, {SM_CXMIN, 112},      {SM_CYMIN, 27},
    {SM_CXSIZE, 25},      {SM_CYSIZE, 25},       {SM_CXFRAME, 4},    {SM_CYFRAME, 4},      {SM_CXDOUBLECLK, 4},
    {SM_CYDOUBLECLK, 4},  {SM_CXEDGE, 2},        {SM_CYEDGE, 2},     {SM_CXSMICON, 16},    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 18}, {SM_CXDRAG, 4},        {SM_CYDRAG, 4},     {SM_CXMENUCHECK, 13}, {SM_CYMENUCHECK, 13},
    {SM_CMONITORS, 1},    {SM_REMOTESESSION, 0},
};

}  // namespace

COLORREF GetSysColor(int index) {
    // Out-of-range indices, such as -1 or 31, return 0 (black) instead of reading past the array.
    return index >= 0 && index < static_cast<int>(kColors.size()) ? kColors[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= static_cast<int>(kColors.size())) return nullptr;
    // Function-local statics, shared by every thread; the lock makes the check-and-create of a
    // slot happen once.
    static std::mutex mutex;
    static std::array<HBRUSH, kColors.size()> brushes{};
    std::lock_guard lock(mutex);
    // A slot is filled at most once, so every later call for that index returns the same handle.
    if (!brushes[index]) {
        brushes[index] = CreateSolidBrush(kColors[index]);
        // Like the stock objects, these brushes survive DeleteObject.
        if (auto brush = platform::gui::gdiObject<platform::gui::GdiObject>(brushes[index])) brush->stock = true;
    }
    return brushes[index];
}

int GetSystemMetrics(int index) {
    if (index == SM_CXSCREEN || index == SM_CYSCREEN) {
        const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        // With no application or no primary screen, a 1024x768 screen is reported.
        const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
        return index == SM_CXSCREEN ? size.width() : size.height();
    }
    const auto it = kMetrics.find(index);
    // For example, SM_CXICON finds 32, while an index absent from the map gives 0.
    return it == kMetrics.end() ? 0 : it->second;
}

// The desktop's, as Qt tells double clicks by it too: the layer and Qt never
// disagree about which press was a second one.
UINT GetDoubleClickTime() {
    // 500 ms before a QGuiApplication exists.
    if (!qGuiApp) return 500;
    return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}
