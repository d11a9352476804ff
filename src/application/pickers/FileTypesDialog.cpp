/*
 * Edits a profile's file-type filter, which is a bit mask of categories plus a free list of
 * extensions. The caller sets m_Categories and m_Types before DoModal, and OnInitDialog copies
 * them into the edit and the boxes. OnOK writes them back only on OK, so Cancel leaves them
 * unchanged. Box i stands for settings::kFileCategories[i] through its bit, its dictionary key and
 * the extensions its tooltip shows.
 */
#include "application/pickers/FileTypesDialog.h"

#include "platform_gui/ui/Cursors.h"
#include "settings/FileCategories.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

// The boxes of the categories in bit order, named as the categories' table
// names them.
std::array<CFileTypeDialogBase::Box, CFileTypeDialogBase::kBoxes> categoryBoxes() {
    // The ids are listed in category order: index i here, box i and kFileCategories[i] must all
    // agree.
    constexpr UINT ids[] = {4132, 4133, 4134, 4135, 4136, 4137, 4138, 4141};
    std::array<CFileTypeDialogBase::Box, CFileTypeDialogBase::kBoxes> boxes{};
    for (int i = 0; i < CFileTypeDialogBase::kBoxes; ++i) boxes[i] = {ids[i], settings::kFileCategories[i].checkBoxKey};
    return boxes;
}

}  // namespace

CFileTypesDialog::CFileTypesDialog(int filterMode, CWnd* parent)
    : CFileTypeDialogBase(IDD, categoryBoxes(), IDC_EXTENSIONS, parent), m_nFilterMode(filterMode) {}

CString CFileTypesDialog::GetTitle() {
    LangMessage info;
    CLangDictionary::Instance().FindControlInfo(u"FileTypesDialog", info);
    return info.text;
}

CString CFileTypesDialog::PromptKey() const {
    return m_nFilterMode == 1 ? u"PromptEnterExtensions" : u"PromptEnterExtensionsExclude";
}

BOOL CFileTypesDialog::OnInitDialog() {
    const BOOL result = CFileTypeDialogBase::OnInitDialog();
    m_Edit.m_Edit.SetWindowText(m_Types);
    for (int i = 0; i < kBoxes; ++i) {
        // A set bit that belongs to none of the eight categories is lost on OK, because OnOK
        // rebuilds the mask from the boxes alone.
        m_Boxes[i].checked = (m_Categories & settings::kFileCategories[i].bit) != 0;
        m_Boxes[i].Invalidate();
    }
    m_Tip.Create(this);
    return result;
}

void CFileTypesDialog::OnOK() {
    CString types = EditText();
    NormalizeExtensionList(types);
    DWORD categories = 0;
    for (int i = 0; i < kBoxes; ++i)
        if (m_Boxes[i].checked) categories |= settings::kFileCategories[i].bit;
    m_Types = types;
    m_Categories = categories;
    EndDialog(IDOK);
}

BOOL CFileTypesDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Only TTN_SHOW and TTN_POP notices from a box are handled here. Every other message,
    // including other notices, goes on to the base, whose OnNotify grows the prompt.
    if (message == WM_NOTIFY && lParam) {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if ((header.code == TTN_SHOW || header.code == TTN_POP) && BoxIndex(static_cast<UINT>(header.idFrom)) >= 0) {
            OnTip(header);
            *result = 0;
            return TRUE;
        }
    }
    return CFileTypeDialogBase::OnWndMsg(message, wParam, lParam, result);
}

void CFileTypesDialog::OnTip(const NMHDR& header) {
    // Nothing is shown while the tip window does not exist, for example before OnInitDialog
    // creates it.
    if (!::IsWindow(m_Tip)) return;
    if (header.code == TTN_POP) {
        m_Tip.Show(false);
        return;
    }
    // The index is never -1, because OnWndMsg forwards only notices whose id matched a box.
    const int index = BoxIndex(static_cast<UINT>(header.idFrom));
    CPoint cursor;
    ::GetCursorPos(&cursor);
    m_Tip.SetTipText(settings::kFileCategories[index].extensions);
    // The tip sits 20 pixels right of the cursor, on the cursor's row.
    m_Tip.MoveTo(cursor.x + 20, cursor.y);
    m_Tip.Show(true);
}

}  // namespace dialogs
