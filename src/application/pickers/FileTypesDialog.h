#pragma once
// The file-type filter of a profile: eight category boxes and a free list of
// extensions. Hovering a box shows the extensions of its category beside
// the cursor.
#include <map>

#include "application/pickers/FileTypeDialogBase.h"
#include "prettyui/ToolTipWnd.h"

namespace dialogs {

class CFileTypesDialog : public CFileTypeDialogBase {
public:
    static constexpr UINT IDD = 4131;
    static constexpr UINT IDC_EXTENSIONS = 4139;

    // `filterMode` is the mode of the filter being edited (1 includes the
    // types, any other excludes them), which the prompt follows.
    explicit CFileTypesDialog(int filterMode, CWnd* parent = nullptr);

    // Set before the dialog runs; after OK, the checked categories' bits and
    // the free list normalised.
    DWORD m_Categories = 0;
    CString m_Types;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CString GetTitle() override;
    CString PromptKey() const override;

    CToolTipWnd m_Tip;

private:
    void OnTip(const NMHDR& header);

    int m_nFilterMode;
};

}  // namespace dialogs
