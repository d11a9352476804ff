#pragma once
// What the two file-type dialogs share: a skinned dialog of 375 x 295 with
// every skin part, a prompt in an HTML view, eight category boxes in two
// columns, a free list of extensions that takes no character a file name
// cannot hold, and OK and Cancel in the bottom band.
#include <array>

#include "prettyui/IECtrl.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyEdit.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CFileTypeDialogBase : public CCustomSkinDialog {
public:
    static constexpr UINT IDC_PROMPT = 4190;
    static constexpr int kBoxes = 8;

    // One category box: its control id and the dictionary key of its text.
    struct Box {
        UINT id;
        const char16_t* key;
    };

    // The prompt's page: the dictionary text of `key` in the dialogs' grey.
    static CString PromptHtml(const CString& key);

protected:
    CFileTypeDialogBase(UINT templateId, const std::array<Box, kBoxes>& boxes, UINT editId, CWnd* parent);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Once the prompt's page is written: the prompt, and the dialog with it,
    // grow by the height the page lacks (a language with a longer prompt or
    // taller lines).
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The dictionary key of the prompt's text.
    virtual CString PromptKey() const = 0;

    CString EditText() const;
    int BoxIndex(UINT id) const;

    std::array<Box, kBoxes> m_BoxIds;
    UINT m_nEditId;
    std::array<PrettyUI::CPrettyCheckBox, kBoxes> m_Boxes;
    PrettyUI::CPrettySEdit m_Edit{4};
    PrettyUI::Controls::CIECtrl m_Prompt;
    PrettyUI::Controls::CSkinButton m_Ok;
    PrettyUI::Controls::CSkinButton m_Cancel;
    // The page the prompt shows.
    CString m_strPrompt;

private:
    void Layout();

    int m_nPromptHeight;
};

}  // namespace dialogs
