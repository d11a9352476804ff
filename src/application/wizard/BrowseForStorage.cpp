#include "application/wizard/BrowseForStorage.h"

#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "settings/SettingsKeys.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 450;
constexpr int kSkinHeight = 365;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonMargin = 20;
constexpr int kButtonSpacing = 10;
constexpr UINT kButtonAlignment = 0x602;
constexpr int kFramesIndent = 4;

// The layout places the buttons again in the bottom band; the template only
// has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CBrowseForStorage::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{IDOK, WC_BUTTON, {240, 330, 330, 354}, button | BS_DEFPUSHBUTTON, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {340, 330, 430, 354}, button, 0, u""}}});
        return true;
    }();
    (void)registered;
}

}  // namespace

CBrowseForStorage::CBrowseForStorage(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent), m_Page(this, true) {
    registerTemplate();
}

CBrowseForStorage::~CBrowseForStorage() = default;

CString CBrowseForStorage::GetTitle() {
    return CLangDictionary::Translate(u"BrowseForStorageBtn");
}

void CBrowseForStorage::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDOK, m_btnOk, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
}

BOOL CBrowseForStorage::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    m_Data.Load(settings::kCurrentUserProfile);
    m_Page.SetData(&m_Data);
    if (m_Page.Create(Wizard::CWizardPageTarget::IDD, this)) m_Page.ShowWindow(SW_SHOW);
    Layout();
    return TRUE;
}

// The page's frames inside the framed panel, whose edge would otherwise run
// through the first frame's caption (the page is transparent and its frames
// stand 4 pixels in from its left); the buttons in a row in the bottom band.
void CBrowseForStorage::Layout() {
    CRect panel = GetAreaRect(1);
    panel.DeflateRect(1, 1);
    panel.left -= kFramesIndent - 1;
    if (m_Page.GetSafeHwnd()) m_Page.MoveWindow(panel.left, panel.top, panel.Width(), panel.Height());
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    aligner.m_windows = {&m_btnCancel, &m_btnOk};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
}

void CBrowseForStorage::OnOK() {
    // Every change went into the record as it was made.
    m_Data.Save();
    PostToMainDialog(WM_REFRESH_STATE, 0, 0);
    EndDialog(IDOK);
}

}  // namespace dialogs
