#include "prettyui/SkinButton.h"

#include <algorithm>
#include <cmath>

#include "prettyui/BorrowedDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/MemDC.h"
#include "xml/LangDictionary.h"

namespace PrettyUI::Controls {

namespace {

struct FaceColours {
    COLORREF halo[3];
    COLORREF bands[4][2];  // each from its first row's colour towards the second
    COLORREF outline;
    COLORREF text;
    COLORREF key;
};

// One row per state, 0x00BBGGRR.
constexpr FaceColours kFaceColours[4] = {
    {{0xB4B4B4, 0x787878, 0xC8C8C8},
     {{0x727272, 0x252525}, {0x535353, 0x343434}, {0x010101, 0x272727}, {0x242424, 0x414141}},
     0x000000, 0xBE9271, 0xFF00FF},
    {{0xB4B4B4, 0x787878, 0xC8C8C8},
     {{0x737373, 0x262626}, {0x5D5D5D, 0x3E3E3E}, {0x010101, 0x272727}, {0x242424, 0xA88468}},
     0x000000, 0xDEC2AC, 0xFF00FF},
    {{0xB4B4B4, 0x787878, 0xC8C8C8},
     {{0x7D7D7D, 0x262626}, {0x5D5D5D, 0x3E3E3E}, {0x010101, 0x272727}, {0x242424, 0xBC987C}},
     0x000000, 0xDEC2AC, 0xFF00FF},
    {{0xB4B4B4, 0x787878, 0xC8C8C8},
     {{0x9B9B9B, 0x676767}, {0x808080, 0x696969}, {0x444444, 0x5A5A5A}, {0x5D5D5D, 0x646464}},
     0x4A4A4A, 0xA5A5A5, 0xFF00FF},
};

// Pixels of the section in picture coordinates, clipped to it.
void fillRow(CDIB& dib, int y, int x1, int x2, double red, double green, double blue) {
    if (y < 0 || y >= dib.GetHeight()) return;
    BYTE* row = dib.GetBits() + static_cast<size_t>(dib.GetHeight() - 1 - y) * dib.GetWidth() * 4;
    const BYTE pixel[4] = {BYTE(std::floor(blue)), BYTE(std::floor(green)), BYTE(std::floor(red)), 0};
    for (int x = std::max(x1, 0); x < std::min(x2, dib.GetWidth()); ++x) std::copy(pixel, pixel + 4, row + x * 4);
}

// Rows y1 to y2 - 1, each from x1 to x2 - 1, moving each channel on by an
// n-th of the way per row.
void drawBand(CDIB& dib, int x1, int x2, int y1, int y2, const COLORREF (&colours)[2]) {
    const int rows = y2 - y1;
    if (rows < 1) return;
    double red = GetRValue(colours[0]), green = GetGValue(colours[0]), blue = GetBValue(colours[0]);
    const double redStep = (GetRValue(colours[1]) - red) / rows;
    const double greenStep = (GetGValue(colours[1]) - green) / rows;
    const double blueStep = (GetBValue(colours[1]) - blue) / rows;
    for (int y = y1; y < y2; ++y, red += redStep, green += greenStep, blue += blueStep)
        fillRow(dib, y, x1, x2, red, green, blue);
}

// The octagon inside `f`, cut two pixels deep at the corners.
void drawOutline(CDIB& dib, const CRect& f, COLORREF colour) {
    const CPoint points[] = {{f.left + 2, f.top},     {f.right - 3, f.top},        {f.right - 1, f.top + 2},
                             {f.right - 1, f.bottom - 3}, {f.right - 3, f.bottom - 1}, {f.left + 2, f.bottom - 1},
                             {f.left, f.bottom - 3},  {f.left, f.top + 2},         {f.left + 2, f.top}};
    // The section's own byte order: 0x00RRGGBB.
    const DWORD pixel = DWORD(GetRValue(colour)) << 16 | DWORD(GetGValue(colour)) << 8 | GetBValue(colour);
    for (size_t i = 1; i < std::size(points); ++i)
        dib.DrawAntialiasedLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, pixel);
}

}  // namespace

void CSkinButton::PreSubclassWindow() {
    m_nState = IsWindowEnabled() ? Normal : Disabled;
    m_dwInitialStyle = GetStyle();
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
}

void CSkinButton::SetImages(UINT normal, UINT pressed, UINT hover, UINT disabled, CDIB::ImageSourceType type) {
    m_StateImages = {{Normal, normal}, {Pressed, pressed}, {Hover, hover}, {Disabled, disabled}};
    m_pImages = std::make_unique<CDIBSet>();
    for (const auto& [state, id] : m_StateImages) m_pImages->LoadDIB(static_cast<int>(id), type);
    if (const CDIB* image = m_pImages->Get(static_cast<int>(normal)))
        SetWindowPos(nullptr, 0, 0, image->GetWidth(), image->GetHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CSkinButton::SetImages(UINT normal, UINT pressed, UINT hover, CDIB::ImageSourceType type) {
    SetImages(normal, pressed, hover, normal, type);
}

bool CSkinButton::SetImage(UINT id, CDIB::ImageSourceType type) {
    return m_SideImage.LoadFromResource(id, type);
}

CDIB* CSkinButton::stateImage() const {
    if (!m_pImages) return nullptr;
    for (const int state : {m_nState, int(Normal)}) {
        const auto found = m_StateImages.find(state);
        if (found == m_StateImages.end()) continue;
        if (CDIB* image = m_pImages->Get(static_cast<int>(found->second))) return image;
    }
    return nullptr;
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT item) {
    // The window layer pushes the button while a press holds it with the
    // pointer on it, and lets it go when the pointer leaves or the press ends.
    const bool pushed = (item->itemState & ODS_SELECTED) != 0;
    if (pushed != m_bPushed) {
        m_bPushed = pushed;
        if (pushed && (m_nState == Normal || m_nState == Hover)) {
            m_nUnpushedState = m_nState;
            m_nState = Pressed;
        } else if (!pushed && m_nState == Pressed) {
            m_nState = m_nUnpushedState;
        }
    }
    Helpers::BorrowedDC dc(item->hDC);
    Paint(&dc);
}

void CSkinButton::Paint(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    Helpers::CMemDC memory(dc, client, true);
    // The face is composed on a copy, so that the background copy stays the
    // parent's picture for a repaint that comes without an erase.
    CDIB face;
    // A button sized since its last erase (a longer text in another
    // language) takes a fresh copy: the old one is short of its corners.
    if (m_BackgroundCopy.GetWidth() != client.Width() || m_BackgroundCopy.GetHeight() != client.Height())
        UpdateBackground();
    if (!m_BackgroundCopy.Copy(&face, client) || face.GetWidth() != client.Width() ||
        face.GetHeight() != client.Height()) {
        face.Create(client.Width(), client.Height());
        face.Fill(0);
    }
    if (m_dwInitialStyle & BS_BITMAP) {
        face.Draw(&memory, 0, 0);
        if (CDIB* image = stateImage()) image->Draw(&memory, 0, 0);
        return;
    }
    drawFace(face, client);
    face.Draw(&memory, 0, 0);
    drawText(memory, client);
}

void CSkinButton::drawFace(CDIB& face, const CRect& client) const {
    const FaceColours& colours = kFaceColours[m_nState];
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    const CRect f(L + 1, T, R - 1, B - 2);
    const int m = (B - 2 - T) / 2;
    const int q = m / 2;
    if (m_nState != Pressed) {
        const struct {
            int dx, dy, halo;
        } halos[] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 2}};
        for (const auto& halo : halos) {
            CRect shifted(f);
            shifted.OffsetRect(halo.dx, halo.dy);
            drawOutline(face, shifted, colours.halo[halo.halo]);
        }
    }
    // The upper bands reach down to the lower ones: at face heights that are
    // a multiple of four the formula alone leaves one row of the background
    // between them, a light line through the text.
    const int upperEnd = std::max((B - 2) - m - (m % 2 == 0 ? 1 : 0), T + m);
    drawBand(face, L + 2, R - 2, T + 1, upperEnd, colours.bands[0]);
    drawBand(face, L + 3, R - 3, T + 2, upperEnd, colours.bands[1]);
    drawBand(face, L + 2, R - 2, T + m, B - 2 - q, colours.bands[2]);
    drawBand(face, L + 2, R - 2, T + m + q, B - 3, colours.bands[3]);
    drawOutline(face, f, colours.outline);
}

void CSkinButton::drawText(CDC& dc, const CRect& client) {
    const FaceColours& colours = kFaceColours[m_nState];
    CRect textRect(client.left + 1, client.top, client.right - 1, client.bottom - 2);
    const bool withIcon = (m_dwInitialStyle & BS_ICON) != 0;
    if (withIcon && m_SideImage.GetWidth()) {
        const int width = m_SideImage.GetWidth();
        const CRect place(client.left + 1, client.top, client.left + width + 9, client.bottom - 2);
        m_SideImage.DrawTransparent(&dc, colours.key, place.left + (place.Width() - width) / 2,
                                    place.top + (place.Height() - m_SideImage.GetHeight()) / 2);
        textRect.left = place.right;
    }
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (!withIcon && (m_dwInitialStyle & (BS_LEFT | BS_RIGHT))) {
        textRect.DeflateRect(1, 0);
        format = DT_SINGLELINE | DT_VCENTER | ((m_dwInitialStyle & BS_LEFT) ? DT_LEFT : DT_RIGHT);
    }
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colours.text);
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &textRect, format);
}

void CSkinButton::setState(int state) {
    m_nState = state;
    RedrawWindow();
}

BOOL CSkinButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_ERASEBKGND:
            *result = EraseRefreshOrDefault();
            return TRUE;
        case WM_MOUSEMOVE:
            if (m_nState == Normal && !(wParam & MK_LBUTTON)) {
                setState(Hover);
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = m_hWnd;
                ::_TrackMouseEvent(&track);
            }
            break;
        case WM_MOUSELEAVE:
            if (m_nState == Hover) {
                setState(Normal);
                TRACKMOUSEEVENT track;
                track.dwFlags = TME_LEAVE | TME_CANCEL;
                track.hwndTrack = m_hWnd;
                ::_TrackMouseEvent(&track);
            }
            break;
        case WM_ENABLE:
            m_nState = wParam ? Normal : Disabled;
            break;
        case WM_WINDOWPOSCHANGED: {
            // Moved or sized, the face stands over another part of the
            // parent's picture: it is erased and drawn again from a fresh
            // copy of that part.
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            constexpr UINT kUnchanged = SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE;
            if (pos && (pos->flags & kUnchanged) != kUnchanged && !(pos->flags & SWP_NOREDRAW)) Invalidate(TRUE);
            break;
        }
        default: break;
    }
    return CButton::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI::Controls
