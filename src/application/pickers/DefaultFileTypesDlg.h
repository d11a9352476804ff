#pragma once
// The default file types row of the backup list ("///FTC/" and extension
// groups joined by "|"): eight boxes of common types and a free list.
#include <set>

#include "application/pickers/FileTypeDialogBase.h"

namespace dialogs {

class DefaultFileTypesDlg : public CFileTypeDialogBase {
public:
    static constexpr UINT IDD = 4294;
    static constexpr UINT IDC_EXTENSIONS = 4296;

    // Orders and unites texts without regard to A-Z case.
    struct FoldedLess {
        bool operator()(const CString& a, const CString& b) const;
    };

    // `extensions`: the groups joined by "|".
    explicit DefaultFileTypesDlg(const CString& extensions, CWnd* parent = nullptr);

    // Takes the boxes and the free list while the dialog is open; then the
    // groups in set order joined by "|".
    CString GetExtensions();

    // The first spelling of a text is the one kept.
    std::set<CString, FoldedLess> m_Extensions;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetTitle() override;
    CString PromptKey() const override;

private:
    void SetToControls();
    void TakeFromControls();
    // Every extension of the box's group is chosen (or the group itself).
    bool GroupChosen(int box) const;
};

}  // namespace dialogs
