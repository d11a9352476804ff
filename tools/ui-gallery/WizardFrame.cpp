#include "WizardFrame.h"

#include "application/WizardBase.h"
#include "platform_gui/ui/DialogTemplate.h"

namespace {

constexpr UINT kFixturePage = 9601;

// A page with one line of text and fixture titles, as the wizard shows the
// titles of the real pages.
class FixturePage : public Wizard::CWizardPageBase {
public:
    FixturePage() : CWizardPageBase(kFixturePage) {}
    bool GetTitles(CString& big, CString& small) override {
        big = u"What to back up";
        small = u"Choose the files, folders and mail of this backup job";
        return true;
    }
    bool StoreData() override { return true; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_CTLCOLORSTATIC) {
            *result = OnCtlColorText(reinterpret_cast<HDC>(wParam));
            return TRUE;
        }
        return CWizardPageBase::OnWndMsg(message, wParam, lParam, result);
    }
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> wizardFrame() {
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kFixturePage,
        {440, 230},
        WS_CHILD | WS_VISIBLE,
        {platform::gui::DialogItem{100, WC_STATIC, {10, 10, 430, 30}, WS_VISIBLE, 0, u"A page of the wizard"}}});
    for (int step = 0; step < Wizard::CWizardBase::kStepCount; ++step)
        Wizard::SetPageMaker(step, [] { return std::make_unique<FixturePage>(); });
    std::vector<std::unique_ptr<CWnd>> windows;
    auto wizard = std::make_unique<Wizard::CWizardBase>();
    const bool made = wizard->Create(Wizard::CWizardBase::IDD);
    for (int step = 0; step < Wizard::CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
    if (!made) return windows;
    wizard->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(wizard));
    return windows;
}
