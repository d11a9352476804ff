#pragma once
// The base of the backup-job wizard's pages: a child dialog that shows the
// part of the wizard's background under it and edits the wizard's record.
#include <functional>
#include <memory>

#include "application/wizard/WizardData.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace Wizard {

class CWizardPageBase : public CDialog, public PrettyUI::Controls::CTransparentBackgroundImpl<CWizardPageBase> {
public:
    // The text colour of the target and options pages' controls.
    static constexpr COLORREF kTextColour = RGB(50, 61, 68);

    explicit CWizardPageBase(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

    // The big and the small title the wizard paints above the page; false
    // paints none.
    virtual bool GetTitles(CString& big, CString& small);
    // Copies the record into the page's controls.
    virtual void LoadData() {}
    // Copies the page's controls into the record; false when they are not
    // acceptable (the page has said why), which keeps the wizard open on it.
    virtual bool StoreData() = 0;
    // Whether the user may go on to a later step; false keeps the wizard on
    // this page (the page has said why).
    virtual bool AllowsNextStep() { return true; }
    // The wizard's record; given before the page's window is made.
    void SetData(WizardData* data) { m_Data = data; }
    UINT GetTemplateId() const { return m_nIDTemplate; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // WM_CTLCOLOR* of the pages whose controls' text is kTextColour: the
    // default brush with that text colour.
    LRESULT OnCtlColorText(HDC dc);

    WizardData* m_Data = nullptr;
};

// Makes the page of a step (0 source, 1 target, 2 options); null when it
// cannot.
using PageMaker = std::function<std::unique_ptr<CWizardPageBase>()>;
// The page of `step` from now on; an empty maker leaves the step without one.
void SetPageMaker(int step, PageMaker maker);
// The page of `step`; null without a maker or when the maker gave none.
std::unique_ptr<CWizardPageBase> MakePage(int step);

}  // namespace Wizard
