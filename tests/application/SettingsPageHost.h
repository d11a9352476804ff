#pragma once
// A stand-in for the settings dialog around one of its pages, so that the
// page's tests see which part of the background it copies: a top-level
// window that owns a background picture whose every pixel names its place,
// answers UWM_GET_BACKGROUND with it, copies from it in the page's client
// coordinates as the settings dialog does, and notes what the destination
// page asks of its owner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "application/settings/PathSettingsOwner.h"
#include "platform_gui/ui/CWnd.h"
#include "prettyui/Background.h"
#include "prettyui/ToolkitMessages.h"

namespace apptest {

class TestSettingsParent : public CWnd,
                           public PrettyUI::Controls::CBackground,
                           public dialogs::IPathSettingsOwner {
public:
    // Where the page's top-left corner goes in the parent's client area.
    static constexpr int kPageLeft = 14;
    static constexpr int kPageTop = 40;

    // The colour of the picture at (x, y) of the parent's client area.
    static constexpr COLORREF placeColour(int x, int y) { return RGB(0x80, y & 0xFF, x & 0xFF); }

    explicit TestSettingsParent(CSize size) : CBackground(size) {
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                const COLORREF c = placeColour(x, y);
                const uint32_t pixel = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
                std::memcpy(m_spBackgroundImage->GetBits() + ((size.cy - 1 - y) * size.cx + x) * 4, &pixel, 4);
            }
        }
        EXPECT_TRUE(CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(CPoint(20, 20), size), nullptr, 0));
    }

    // The page whose client coordinates the background copies come in.
    void Hold(CWnd& page) {
        m_pPage = &page;
        CRect client;
        GetClientRect(&client);
        page.MoveWindow(kPageLeft, kPageTop, client.Width() - 2 * kPageLeft, client.Height() - kPageTop - 7);
    }

    bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect) override {
        if (!m_pPage) return false;
        CRect own = rect;
        ::MapWindowPoints(m_pPage->m_hWnd, m_hWnd, reinterpret_cast<LPPOINT>(&own), 2);
        return CBackground::CopyBackground(target, own);
    }

    void ReloadGeneralPage() override { calls.push_back("reload general page"); }
    void MarkUserListOutdated() override { calls.push_back("mark user list"); }

    std::vector<std::string> calls;
    int backgroundRequests = 0;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != PrettyUI::UWM_GET_BACKGROUND) return CWnd::OnWndMsg(message, wParam, lParam, result);
        ++backgroundRequests;
        *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
        return TRUE;
    }

private:
    CWnd* m_pPage = nullptr;
};

}  // namespace apptest
