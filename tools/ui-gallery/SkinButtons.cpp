#include "SkinButtons.h"

#include "GalleryWindows.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyRadioButton.h"
#include "prettyui/SkinButton.h"

namespace {

using PrettyUI::CDIB;
using PrettyUI::CPrettyCheckBox;
using PrettyUI::CPrettyRadioButton;
using PrettyUI::Controls::CSkinButton;

// A window that owns a picture: the skin's dialog band stretched over it.
class SkinnedWnd : public BackgroundWnd {
public:
    explicit SkinnedWnd(CSize size) : BackgroundWnd(size) {
        CDIB band;
        if (band.LoadFromResource(4496, CDIB::SIT_PNG)) m_spBackgroundImage->ScaleDIB(&band);
    }
};

// The look of a state no mouse can put it in here.
class ShownCheckBox : public CPrettyCheckBox {
public:
    void hover() { m_bHover = true; }
};
class ShownRadioButton : public CPrettyRadioButton {
public:
    void hover() { m_bHover = true; }
};
class ShownSkinButton : public CSkinButton {
public:
    void show(int state) { m_nState = state; }
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> skinButtons() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<SkinnedWnd>(CSize(520, 230));
    popup->CreateEx(0, nullptr, u"Skin buttons", WS_POPUP, CRect(40, 40, 560, 270), nullptr, 0);
    UINT id = 1;

    // Check boxes down the left: plain, hover, checked, disabled, with icons.
    const auto checkBox = [&](const char16_t* text, int y, auto setUp) {
        auto box = std::make_unique<ShownCheckBox>();
        box->Create(text, WS_CHILD | WS_VISIBLE, CRect(12, y, 200, y + 18), popup.get(), id++);
        setUp(*box);
        windows.push_back(std::move(box));
    };
    checkBox(u"Unchecked", 10, [](ShownCheckBox&) {});
    checkBox(u"Hover", 32, [](ShownCheckBox& box) { box.hover(); });
    checkBox(u"Checked", 54, [](ShownCheckBox& box) { box.checked = true; });
    checkBox(u"Disabled", 76, [](ShownCheckBox& box) { box.EnableWindow(FALSE); });
    checkBox(u"Checked, disabled", 98, [](ShownCheckBox& box) {
        box.checked = true;
        box.EnableWindow(FALSE);
    });
    checkBox(u"With an icon", 120, [](ShownCheckBox& box) { box.SetIcon(4105); });
    checkBox(u"Checked with an icon", 142, [](ShownCheckBox& box) {
        box.SetIcon(4111);
        box.checked = true;
    });

    // Radio buttons in the middle: unchecked, hover, checked.
    const auto radio = [&](const char16_t* text, int y, auto setUp) {
        auto button = std::make_unique<ShownRadioButton>();
        button->Create(text, WS_CHILD | WS_VISIBLE, CRect(190, y, 320, y + 18), popup.get(), id++);
        setUp(*button);
        windows.push_back(std::move(button));
    };
    radio(u"Unchecked", 10, [](ShownRadioButton&) {});
    radio(u"Hover", 32, [](ShownRadioButton& button) { button.hover(); });
    radio(u"Checked", 54, [](ShownRadioButton& button) { button.SetCheck(1); });

    // Drawn push buttons on the right, one per state, then aligned texts and
    // a side image.
    const auto push = [&](const char16_t* text, const CRect& rect, DWORD style, auto setUp) {
        auto button = std::make_unique<ShownSkinButton>();
        button->Create(text, WS_CHILD | WS_VISIBLE | style, rect, popup.get(), id++);
        setUp(*button);
        windows.push_back(std::move(button));
    };
    push(u"Normal", CRect(340, 10, 430, 34), 0, [](ShownSkinButton&) {});
    push(u"Pressed", CRect(340, 40, 430, 64), 0, [](ShownSkinButton& b) { b.show(CSkinButton::Pressed); });
    push(u"Hover", CRect(340, 70, 430, 94), 0, [](ShownSkinButton& b) { b.show(CSkinButton::Hover); });
    push(u"Disabled", CRect(340, 100, 430, 124), WS_DISABLED, [](ShownSkinButton&) {});
    push(u"Left", CRect(436, 10, 510, 34), BS_LEFT, [](ShownSkinButton&) {});
    push(u"Right", CRect(436, 40, 510, 64), BS_RIGHT, [](ShownSkinButton&) {});
    // The main window's wizard picture: the button leaves out magenta, the
    // key that picture is drawn on.
    push(u"Backup", CRect(436, 70, 510, 94), BS_ICON, [](ShownSkinButton& b) { b.SetImage(4475, CDIB::SIT_PNG); });

    // A drawn button beside an image-mode one (the wizard's arrows), and the
    // image-mode one hovered.
    push(u"Next", CRect(340, 180, 430, 209), 0, [](ShownSkinButton&) {});
    push(u"", CRect(440, 180, 480, 210), BS_BITMAP,
         [](ShownSkinButton& b) { b.SetImages(4392, 4393, 4393, CDIB::SIT_PNG); });
    push(u"", CRect(480, 180, 520, 210), BS_BITMAP, [](ShownSkinButton& b) {
        b.SetImages(4392, 4393, 4393, CDIB::SIT_PNG);
        b.show(CSkinButton::Hover);
    });

    popup->ShowWindow(SW_SHOWNA);
    windows.insert(windows.begin(), std::move(popup));
    return windows;
}
