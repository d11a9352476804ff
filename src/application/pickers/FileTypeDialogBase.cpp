#include "application/pickers/FileTypeDialogBase.h"

#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 375;
constexpr int kSkinHeight = 295;
constexpr int kSkinStyle = 63;
constexpr int kButtonSpacing = 10;
// Cancel keeps clear of the dialog's rounded right edge.
constexpr int kButtonMargin = 15;
constexpr UINT kButtonAlignment = 0x602;
constexpr int kBoxHeight = 18;
// The prompt, four rows of boxes and the free list with the gaps between
// them fit the inner body, the free list clear of its bottom frame.
constexpr int kRowHeight = 20;
constexpr int kEditHeight = 22;
constexpr int kPromptHeight = 44;
constexpr int kGap = 4;

// The items as the layout places them again in the skin's areas; the
// template only has to make them.
void registerTemplate(UINT id, const std::array<CFileTypeDialogBase::Box, CFileTypeDialogBase::kBoxes>& boxes,
                      UINT editId) {
    using platform::gui::DialogItem;
    std::vector<DialogItem> items;
    items.push_back(DialogItem{CFileTypeDialogBase::IDC_PROMPT, WC_HTMLVIEW, {20, 40, 355, 84}, WS_VISIBLE, 0, u""});
    for (int i = 0; i < CFileTypeDialogBase::kBoxes; ++i) {
        const int left = i < 4 ? 24 : 190;
        const int top = 90 + (i % 4) * kRowHeight;
        items.push_back(DialogItem{boxes[i].id,
                                   WC_BUTTON,
                                   {left, top, left + 160, top + kBoxHeight},
                                   WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                   0,
                                   u""});
    }
    items.push_back(
        DialogItem{editId, AFX_WND_CLASS, {24, 184, 351, 184 + kEditHeight}, WS_VISIBLE | WS_TABSTOP, 0, u""});
    items.push_back(DialogItem{IDOK, WC_BUTTON, {100, 250, 180, 274}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""});
    items.push_back(
        DialogItem{IDCANCEL, WC_BUTTON, {190, 250, 270, 274}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""});
    platform::gui::registerDialogTemplate(
        platform::gui::DialogTemplate{id, {kSkinWidth, kSkinHeight}, WS_POPUP, std::move(items)});
}

}  // namespace

CString CFileTypeDialogBase::PromptHtml(const CString& key) {
    return u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; COLOR:#696969;'>" +
           CLangDictionary::Instance().GetText(key) + u"</font>";
}

CFileTypeDialogBase::CFileTypeDialogBase(UINT templateId, const std::array<Box, kBoxes>& boxes, UINT editId,
                                         CWnd* parent)
    : CCustomSkinDialog(templateId, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent),
      m_BoxIds(boxes),
      m_nEditId(editId),
      m_nPromptHeight(kPromptHeight) {
    registerTemplate(templateId, boxes, editId);
}

void CFileTypeDialogBase::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    for (int i = 0; i < kBoxes; ++i) DDX_TextControl(pDX, m_BoxIds[i].id, m_Boxes[i], m_BoxIds[i].key);
    DDX_Control(pDX, m_nEditId, m_Edit);
    DDX_Control(pDX, IDC_PROMPT, m_Prompt);
    DDX_TextControl(pDX, IDOK, m_Ok, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_Cancel, u"CancelButton");
}

BOOL CFileTypeDialogBase::OnInitDialog() {
    const BOOL result = CCustomSkinDialog::OnInitDialog();
    m_Edit.m_Edit.m_bFileNameFilter = true;
    Layout();
    m_strPrompt = PromptHtml(PromptKey());
    m_Prompt.SetHTML(m_strPrompt, 0);
    return result;
}

BOOL CFileTypeDialogBase::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->code != HVN_DOCUMENTCOMPLETE || header->hwndFrom != m_Prompt.m_hWnd)
        return CCustomSkinDialog::OnNotify(wParam, lParam, result);
    const int lacking = m_Prompt.GetContentSize().cy - m_Prompt.GetClientSize().cy;
    if (lacking > 0 && Grow(0, lacking)) {
        m_nPromptHeight += lacking;
        Layout();
    }
    *result = 0;
    return TRUE;
}

// The prompt across the top of the inner body, the boxes in two columns of
// four below it, the free list under them; the buttons centred in the bottom
// band.
void CFileTypeDialogBase::Layout() {
    const CRect body = GetAreaRect(1);
    const int width = body.Width() - 24;
    int top = body.top + kGap;
    m_Prompt.MoveWindow(body.left + 12, top, width, m_nPromptHeight);
    top += m_nPromptHeight + kGap;
    for (int i = 0; i < kBoxes; ++i) {
        const int left = body.left + 12 + (i < 4 ? 0 : width / 2);
        m_Boxes[i].MoveWindow(left, top + (i % 4) * kRowHeight, width / 2 - 4, kBoxHeight);
    }
    top += 4 * kRowHeight + kGap;
    m_Edit.MoveWindow(body.left + 12, top, width, kEditHeight);
    // Placed from the right: OK before Cancel, as in the other dialogs.
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    aligner.m_windows = {&m_Cancel, &m_Ok};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
}

CString CFileTypeDialogBase::EditText() const {
    CString text;
    m_Edit.m_Edit.GetWindowText(text);
    return text;
}

int CFileTypeDialogBase::BoxIndex(UINT id) const {
    for (int i = 0; i < kBoxes; ++i)
        if (m_BoxIds[i].id == id) return i;
    return -1;
}

}  // namespace dialogs
