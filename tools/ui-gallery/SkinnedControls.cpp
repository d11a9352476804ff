/*
 * Builds one popup whose background is the skin's panel, drawn once into the window's own picture.
 * It then places edits, progress bars, a group box with a label, a status line and a tooltip over
 * it. Every window enters the returned vector through keep, which hands back a raw pointer for
 * setup while the vector owns the object. The popup is kept and created first, so each child has a
 * live parent. The tooltip is created after the popup is shown.
 */
#include "SkinnedControls.h"

#include "GalleryWindows.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/StaticProgress.h"
#include "prettyui/ToolTipWnd.h"
#include "prettyui/TransparentStatic.h"

namespace {

using namespace PrettyUI;

const CRect kPopup(40, 40, 520, 300);

// A popup that owns a panel picture and gives it to its children.
class PanelWnd : public BackgroundWnd {
public:
    PanelWnd() : BackgroundWnd(kPopup.Size()) {
        // Paints the panel over the whole picture at the popup's size, before any window exists.
        BitmapDC dc(nullptr, m_spBackgroundImage->GetHandle());
        Helpers::IGradientBackground::DrawPanel(dc.GetDC(), 0, 0, kPopup.Width(), kPopup.Height());
    }
};

// The returned pointer stays valid after the move, because only ownership passes to the vector and
// the object itself does not move.
template <class T>
T* keep(std::vector<std::unique_ptr<CWnd>>& windows, std::unique_ptr<T> window) {
    T* kept = window.get();
    windows.push_back(std::move(window));
    return kept;
}

void addEdits(std::vector<std::unique_ptr<CWnd>>& windows, CWnd* popup) {
    struct Edit {
        bool compact, enabled, password;
        const char16_t* text;
    };
    const Edit edits[] = {{false, true, false, u"/home/user/Documents"},
                          {true, true, false, u"Compact edit"},
                          {false, false, false, u"Disabled edit"},
                          {false, true, true, u"secret"}};
    int y = 14;
    UINT id = 10;
    for (const Edit& e : edits) {
        // The conditional yields one pointer type, so the compact edit is set up through the same
        // members as the full one.
        auto edit = e.compact ? std::make_unique<CPrettySEdit>(5) : std::make_unique<CPrettyEdit>(5);
        edit->m_bPassword = e.password;
        // Compact edits are 20 pixels high and the others 24, with 8 pixels between them. That
        // puts the tops at 14, 46, 74 and 106, above the group box at 140.
        const int height = e.compact ? 20 : 24;
        edit->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(14, y, 214, y + height), popup, id++);
        // The text goes to the inner m_Edit control, not to the outer window.
        edit->m_Edit.SetWindowText(e.text);
        edit->EnableWindow(e.enabled);
        y += height + 8;
        keep(windows, std::move(edit));
    }
}

void addBars(std::vector<std::unique_ptr<CWnd>>& windows, CWnd* popup) {
    int y = 14;
    UINT id = 20;
    // Six bars, with the percentage shown on the first three. Positions run 0, 50, 100 twice, tops
    // go from 14 to 114 in steps of 20, and ids go from 20 to 25.
    for (const bool percent : {true, false}) {
        for (const int position : {0, 50, 100}) {
            auto* bar = keep(windows, std::make_unique<CPrettyProgressCtrl>());
            bar->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(240, y, 460, y + 16), popup, id++);
            bar->SetRange(0, 100);
            bar->ShowPercent(percent);
            bar->SetPos(position);
            y += 20;
        }
    }
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> skinnedControls() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto* popup = keep(windows, std::make_unique<PanelWnd>());
    popup->CreateEx(0, nullptr, u"Skinned controls", WS_POPUP, kPopup, nullptr, 0);
    addEdits(windows, popup);
    addBars(windows, popup);
    auto* group = keep(windows, std::make_unique<CGroupBox>());
    group->Create(u"Options", WS_CHILD | WS_VISIBLE, CRect(14, 140, 214, 240), popup, 30);
    auto* label = keep(windows, std::make_unique<Controls::CTransparentStatic>());
    label->Create(WC_STATIC, u"Last backup: today", WS_CHILD | WS_VISIBLE, CRect(24, 165, 204, 185), popup, 31);
    auto* status = keep(windows, std::make_unique<CStaticProgress>());
    status->Create(nullptr, u"ProgressEachItem", WS_CHILD, CRect(240, 150, 460, 180), popup, 32);
    status->SetText(u"Restoring: C:\\Documents and Settings\\user\\My Documents\\Projects\\2024\\report-final.docx");
    status->SetProgress(200, 120);
    popup->ShowWindow(SW_SHOWNA);
    auto* tip = keep(windows, std::make_unique<CToolTipWnd>());
    tip->Create(popup);
    tip->SetTipText(u"Backup of My Documents");
    // Offset from the popup's top-left corner (40, 40), which gives 290, 245.
    tip->MoveTo(kPopup.left + 250, kPopup.top + 205);
    tip->Show(true);
    return windows;
}
