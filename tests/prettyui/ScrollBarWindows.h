#pragma once
// For the scroll bar tests: a master window whose scroll information is set
// through the layer and that records every request it gets, and the bars'
// pictures as they show on screen.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform_gui/ui/CWnd.h"
#include "platform_gui/ui/PaintDC.h"

namespace prettytest {

struct Request {
    UINT message;
    WORD code;
    WORD position;
    LPARAM lParam;
    bool operator==(const Request&) const = default;
};

inline void PrintTo(const Request& r, std::ostream* os) {
    *os << (r.message == WM_VSCROLL ? "WM_VSCROLL" : r.message == WM_HSCROLL ? "WM_HSCROLL" : "?") << " code "
        << r.code << " position " << r.position << " lParam " << r.lParam;
}

inline Request vertical(WORD code, WORD position = 0) {
    return {WM_VSCROLL, code, position, 0};
}
inline Request horizontal(WORD code, WORD position = 0) {
    return {WM_HSCROLL, code, position, 0};
}

class ScrollMaster : public CWnd {
public:
    std::vector<Request> requests;
    // The whole track position each SB_THUMBTRACK found in the scroll
    // information.
    std::vector<int> trackPositions;

    // Position and range 0 ... limit (a page of 0), or min ... max with a page.
    void setScroll(int bar, int position, int limit, int page = 0, int minimum = 0) {
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        info.nMin = minimum;
        info.nMax = limit;
        info.nPage = static_cast<UINT>(page);
        info.nPos = position;
        SetScrollInfo(bar, &info, FALSE);
    }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_VSCROLL && message != WM_HSCROLL) return CWnd::OnWndMsg(message, wParam, lParam, result);
        requests.push_back({message, LOWORD(wParam), HIWORD(wParam), lParam});
        if (LOWORD(wParam) == SB_THUMBTRACK) {
            SCROLLINFO info;
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(message == WM_VSCROLL ? SB_VERT : SB_HORZ, &info, SIF_TRACKPOS);
            trackPositions.push_back(info.nTrackPos);
        }
        *result = 0;
        return TRUE;
    }
};

// A picture of the program, pixel by pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row by row
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Image artworkImage(UINT id) {
    Image image;
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.LoadBitmap(id)) << id;
    BITMAP size;
    if (bitmap.GetBitmap(&size) != int(sizeof size)) return image;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    image.width = size.bmWidth;
    image.height = size.bmHeight;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) image.pixels.push_back(dc.GetPixel(x, y));
    }
    SelectObject(dc, previous);
    return image;
}

// What a window shows now.
inline Image windowImage(HWND window) {
    Image image;
    RECT rect;
    GetWindowRect(window, &rect);
    image.width = rect.right - rect.left;
    image.height = rect.bottom - rect.top;
    const HDC dc = GetWindowDC(window);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) image.pixels.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(window, dc);
    return image;
}

// Whether the first `rows` rows of `picture` show at (x, y) of `shown`,
// leaving out its pixels of colour `key`; all of them must lie in `shown`.
inline bool shows(const Image& shown, const Image& picture, int x, int y, COLORREF key, int rows = -1) {
    if (rows < 0) rows = picture.height;
    if (x < 0 || y < 0 || x + picture.width > shown.width || y + rows > shown.height) return false;
    for (int py = 0; py < rows; ++py) {
        for (int px = 0; px < picture.width; ++px) {
            const COLORREF c = picture.at(px, py);
            if (c != key && shown.at(x + px, y + py) != c) return false;
        }
    }
    return true;
}

// Where `picture` first shows along the window's column 0 (`vertical`) or
// row 0; -1 when nowhere.
inline int placeOf(HWND window, const Image& picture, COLORREF key, bool vertical) {
    const Image shown = windowImage(window);
    const int length = vertical ? shown.height : shown.width;
    for (int at = 0; at < length; ++at) {
        if (shows(shown, picture, vertical ? 0 : at, vertical ? at : 0, key)) return at;
    }
    return -1;
}

}  // namespace prettytest
