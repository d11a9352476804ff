#pragma once
// What the button tests share: a skinned parent that records the clicks and
// notifications of its buttons, the dictionary whose medium font they draw
// with, and reading back what a window shows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "BackgroundWindows.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "support/TestEnvironment.h"
#include "xml/LangDictionary.h"

namespace prettytest {

// The placeColour picture, with the clicks (BN_CLICKED) and WM_NOTIFY codes
// its children send.
class ButtonParent : public BackgroundWindow {
public:
    explicit ButtonParent(const CRect& screen) : BackgroundWindow(screen) {}

    std::function<void()> onClicked = [] {};
    int clicks = 0;
    std::vector<UINT> notifications;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) != BN_CLICKED) return BackgroundWindow::OnCommand(wParam, lParam);
        ++clicks;
        onClicked();
        return TRUE;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        EXPECT_EQ(header->idFrom, wParam);
        notifications.push_back(header->code);
        *result = 0;
        return TRUE;
    }
};

// A dictionary of no texts: the controls only need its fonts.
class DictionaryFonts {
public:
    DictionaryFonts() {
        platform::gui::installDictionaryFonts();
        m_folder.write("brimvel.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0"/>
</Dictionary>
)");
        CLangDictionary::Create(m_folder.at("brimvel.xml"));
    }
    ~DictionaryFonts() { CLangDictionary::Destroy(); }
    DictionaryFonts(const DictionaryFonts&) = delete;
    DictionaryFonts& operator=(const DictionaryFonts&) = delete;

private:
    testsupport::TempTree m_folder;
};

inline COLORREF shownPixel(HWND window, int x, int y) {
    const HDC dc = GetWindowDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

inline int windowWidth(const CWnd& window) {
    CRect rect;
    window.GetWindowRect(&rect);
    return rect.Width();
}

// The first and last column of `area` in which some pixel passes `ink`;
// -1 and -1 for none.
inline std::pair<int, int> inkColumns(HWND window, const CRect& area, const std::function<bool(COLORREF)>& ink) {
    std::pair<int, int> found{-1, -1};
    for (int x = area.left; x < area.right; ++x) {
        for (int y = area.top; y < area.bottom; ++y) {
            if (!ink(shownPixel(window, x, y))) continue;
            if (found.first < 0) found.first = x;
            found.second = x;
            break;
        }
    }
    return found;
}

}  // namespace prettytest
