#pragma once
// A wizard step with nothing to show that accepts every record: what stands
// on the steps around the page a test looks at.
#include "application/wizard/WizardPageBase.h"
#include "platform_gui/ui/DialogTemplate.h"

namespace apptest {

class BlankWizardPage : public Wizard::CWizardPageBase {
public:
    static constexpr UINT IDD = 9311;

    BlankWizardPage() : CWizardPageBase(templateId()) {}
    bool StoreData() override { return true; }

private:
    static UINT templateId() {
        static const bool registered = [] {
            platform::gui::registerDialogTemplate(
                platform::gui::DialogTemplate{IDD, {440, 230}, WS_CHILD | WS_VISIBLE, {}});
            return true;
        }();
        (void)registered;
        return IDD;
    }
};

}  // namespace apptest
