/*
 * Builds the gallery's combo box window set on a popup panel whose background image is painted
 * once with the skinned panel gradient. makeCombo creates a plain combo box child of the panel and
 * subclasses it with GalleryCombo. comboBoxes adds four closed combos forced into a look and one
 * with thirty coloured items, left dropped down. The returned vector owns every window, with the
 * panel first.
 */
#include "ComboBoxes.h"

#include "GalleryWindows.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/GradientBackground.h"

namespace {

using namespace PrettyUI;

const CRect kPopup(40, 40, 400, 320);
// Owner-drawn with kept strings, so the skinned control paints items while AddString text stays
// retrievable.
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

class PanelWnd : public BackgroundWnd {
public:
    PanelWnd() : BackgroundWnd(kPopup.Size()) {
        BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
        Helpers::IGradientBackground::DrawPanel(dc.GetDC(), 0, 0, kPopup.Width(), kPopup.Height());
    }
};

// A combo that can be shown hovered or pushed without a pointer.
class GalleryCombo : public CComboCtrl {
public:
    // Sets the flags the control paints from and forces a full repaint with erase, so the look
    // shows without any pointer.
    void ShowLook(bool hover, bool pressed) {
        m_bHover = hover;
        m_bPressed = pressed;
        Invalidate(TRUE);
    }
};

// Attached to a combo box item of `parent`, as owners do with dialog items.
std::unique_ptr<GalleryCombo> makeCombo(CWnd* parent, const CRect& rect) {
    auto combo = std::make_unique<GalleryCombo>();
    // For a drop-down list, the height given includes the list, so 120 leaves room for it.
    const HWND window = CreateWindowExW(0, WC_COMBOBOX, u"", kStyle, rect.left, rect.top, rect.Width(), rect.Height(),
                                        parent->m_hWnd, nullptr, nullptr, nullptr);
    combo->SubclassWindow(window);
    return combo;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> comboBoxes() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto panel = std::make_unique<PanelWnd>();
    panel->CreateEx(0, nullptr, u"Combo boxes", WS_POPUP, kPopup, nullptr, 0);
    struct Look {
        const char16_t* text;
        bool hover, pressed, enabled;
    };
    const Look looks[] = {{u"Normal", false, false, true},
                          {u"Hover", true, false, true},
                          {u"Pushed", false, true, true},
                          {u"Disabled", false, false, false}};
    // Closed combos sit 30 pixels apart: y is 16, 46, 76, 106.
    int y = 16;
    for (const Look& look : looks) {
        auto combo = makeCombo(panel.get(), CRect(16, y, 156, y + 120));
        combo->AddString(look.text);
        combo->SetCurSel(0);
        combo->EnableWindow(look.enabled);
        combo->ShowLook(look.hover, look.pressed);
        windows.push_back(std::move(combo));
        y += 30;
    }
    auto dropped = makeCombo(panel.get(), CRect(190, 16, 340, 236));
    for (int i = 0; i < 30; ++i) {
        CString text;
        text.Format(u"Backup set %d", i + 1);
        dropped->AddString(text);
        // Some items on a pale colour of their own, as owners mark items;
        // the rest stay white.
        const COLORREF colours[] = {0xAFAFAF, 0xFFFFFF, 0xFFFFFF, 0xD0F0D0, 0xFFFFFF, 0xFFFFFF, 0xD0D0F8};
        // One colour per added item, in the same order; i % 7 repeats the pattern, so items 1, 8,
        // 15 and so on get the first colour.
        dropped->m_ItemColors.push_back(colours[i % 7]);
    }
    dropped->SetCurSel(2);
    // Shown without taking activation, before its combo drops its list.
    panel->ShowWindow(SW_SHOWNA);
    dropped->ShowDropDown();
    windows.push_back(std::move(dropped));
    // The panel goes in front only after the combos were created as its children.
    windows.insert(windows.begin(), std::move(panel));
    return windows;
}
