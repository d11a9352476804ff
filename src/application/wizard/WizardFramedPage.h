#pragma once
// The base of the wizard's target and options pages: their controls sit in
// frames that the page draws itself and write in kTextColour, Return and
// Escape belong to the wizard, and a page whose controls could not be bound
// goes at once.
#include <vector>

#include "application/wizard/WizardPageBase.h"
#include "prettyui/GroupBox.h"
#include "prettyui/PrettyEdit.h"

namespace Wizard {

class CWizardFramedPage : public CWizardPageBase {
public:
    using CWizardPageBase::CWizardPageBase;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Return and Escape belong to the wizard, not to the page.
    void OnOK() override {}
    void OnCancel() override {}
    // The frames the page draws, in order.
    virtual std::vector<PrettyUI::CGroupBox*> Frames() = 0;
    // Ends a page whose controls could not be bound. It cannot be shown: the
    // window goes, so whoever made it learns that it failed.
    void Abandon();
    // The text of a skinned entry.
    static CString EditText(const PrettyUI::CPrettyEdit& edit);

private:
    void PaintFrames();
};

}  // namespace Wizard
