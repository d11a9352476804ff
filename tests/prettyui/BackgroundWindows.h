#pragma once
// Windows for the background tests: a window that owns a picture and answers
// UWM_GET_BACKGROUND with it (until the skinned dialog exists), and hosts of
// the two background mixins.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform_gui/ui/CWnd.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/Background.h"
#include "prettyui/BackgroundTool.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace prettytest {

using PrettyUI::CDIB;
using PrettyUI::Controls::IBackground;

// The colour of the test picture at (x, y): every pixel names its place.
constexpr COLORREF placeColour(int x, int y) {
    return RGB(0x80, y, x);
}

// A top-level window at `screen` that owns a picture of its size whose
// pixels are placeColour.
class BackgroundWindow : public CWnd, public PrettyUI::Controls::CBackground {
public:
    explicit BackgroundWindow(const CRect& screen) : CBackground(screen.Size()) {
        for (int y = 0; y < screen.Height(); ++y) {
            for (int x = 0; x < screen.Width(); ++x) {
                const COLORREF c = placeColour(x, y);
                const uint32_t pixel = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
                std::memcpy(m_spBackgroundImage->GetBits() + ((screen.Height() - 1 - y) * screen.Width() + x) * 4,
                            &pixel, 4);
            }
        }
        EXPECT_TRUE(CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, screen, nullptr, 0));
    }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != PrettyUI::UWM_GET_BACKGROUND) return CWnd::OnWndMsg(message, wParam, lParam, result);
        *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
        return TRUE;
    }
};

// A transparent control: it erases in the chosen way, then paints its
// background copy unless the erase painted the face already, and as a
// container answers UWM_GET_BACKGROUND with itself.
class TransparentControl : public CWnd,
                           public PrettyUI::Controls::CTransparentBackgroundImpl<TransparentControl> {
public:
    enum class Erase { RefreshAndSwallow, RefreshOrDefault, PaintFace };

    // A child of `parent` at `rect`, or a top-level window at `rect` owned
    // by `parent` (null: none).
    TransparentControl(CWnd* parent, const CRect& rect, DWORD style = WS_CHILD | WS_VISIBLE) {
        EXPECT_TRUE(CreateEx(0, nullptr, u"", style, rect, parent, 0));
    }

    const CDIB& copy() const { return m_BackgroundCopy; }

    Erase erase = Erase::RefreshOrDefault;
    bool container = false;
    // Drawn over the background by the face-painting erase.
    std::function<void(CDC&, const CRect&)> face = [](CDC&, const CRect&) {};
    LRESULT eraseResult = -1;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        switch (message) {
            case WM_ERASEBKGND:
                *result = eraseResult = eraseAsChosen(reinterpret_cast<HDC>(wParam));
                return TRUE;
            case WM_PAINT: {
                CPaintDC dc(this);
                if (erase != Erase::PaintFace) m_BackgroundCopy.Draw(&dc, 0, 0);
                *result = 0;
                return TRUE;
            }
        }
        if (container && message == PrettyUI::UWM_GET_BACKGROUND) {
            *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }

private:
    LRESULT eraseAsChosen(HDC dc) {
        switch (erase) {
            case Erase::RefreshAndSwallow: return EraseRefreshAndSwallow();
            case Erase::RefreshOrDefault: return EraseRefreshOrDefault();
            case Erase::PaintFace: return ErasePaintFace(dc, face);
        }
        return 0;
    }
};

// A window without a picture that hands its parent's background on.
class ToolWindow : public CWnd, public PrettyUI::Controls::CBackgroundTool<ToolWindow> {
public:
    ToolWindow(CWnd* parent, const CRect& rect) {
        EXPECT_TRUE(CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, rect, parent, 0));
    }
};

}  // namespace prettytest
