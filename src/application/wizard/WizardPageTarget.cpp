/*
 * Shows and edits where backups go, working directly on the wizard's record. The constructor
 * registers the dialog template. OnInitDialog binds the controls, colours and lays them out, fills
 * the drive list and then loads the record, and UpdateControls enables only the part that belongs
 * to the chosen target. Radio clicks, drive picks and the auto-backup box write to the record at
 * once, and each edit writes its text when it loses the focus, so StoreData has nothing left to
 * do. Browse, proxy and test open their own dialogs, and the drive list is coloured just before it
 * drops down.
 */
#include "application/wizard/WizardPageTarget.h"

#include "application/dialogs/FtpTestDialog.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "application/settings/PageTemplate.h"
#include "application/wizard/TargetPageTools.h"
#include "application/wizard/WizardFTPProxySettingsDlg.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace Wizard {

namespace {

using Page = CWizardPageTarget;

// One entry per letter, A to Z.
constexpr int kDriveCount = 26;
// The height of each radio and of the gap it leaves in its frame's top edge.
constexpr int kRadioHeight = 16;
// Where a radio sits on its frame: past the frame caption's own offset.
constexpr int kCaptionLeft = 12;

// The layout for a page of 440 x 230: the three frames one below the other,
// each radio on its frame's top edge, the labels in one column at the left.
// The frames come first, so the controls lie above them.
void registerTemplate() {
    using namespace dialogs;
    using platform::gui::DialogItem;
    // A combo box rectangle in a dialog template includes its drop list, so the drive list's span
    // from 24 to 144 covers the field and its drop list together, 120 units in all.
    RegisterPageTemplate(Page::IDD, {440, 230},
                         {DialogItem{Page::IDC_DRIVE_FRAME, WC_STATIC, {4, 2, 436, 54}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_SHARE_FRAME, WC_STATIC, {4, 60, 436, 140}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_FTP_FRAME, WC_STATIC, {4, 146, 436, 228}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_TO_DRIVE, WC_BUTTON, {16, 2, 216, 18}, kPageOwnerDrawn, 0, u""},
                          DialogItem{Page::IDC_TO_SHARE, WC_BUTTON, {16, 60, 216, 76}, kPageOwnerDrawn, 0, u""},
                          DialogItem{Page::IDC_TO_FTP, WC_BUTTON, {16, 146, 216, 162}, kPageOwnerDrawn, 0, u""},
                          PageLabel(Page::IDC_DRIVE_LABEL, 16, 24, 96),
                          DialogItem{Page::IDC_DRIVE, WC_COMBOBOX, {100, 24, 180, 144}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_AUTO_BACKUP, WC_BUTTON, {196, 25, 430, 43}, kPageOwnerDrawn, 0, u""},
                          PageLabel(Page::IDC_SHARE_PATH_LABEL, 16, 82, 96),
                          DialogItem{Page::IDC_SHARE_PATH, AFX_WND_CLASS, {100, 82, 310, 102}, kPageEntry, 0, u""},
                          DialogItem{Page::IDC_BROWSE, WC_BUTTON, {316, 80, 428, 104}, kPageButton, 0, u""},
                          PageLabel(Page::IDC_SHARE_USER_LABEL, 16, 110, 106),
                          DialogItem{Page::IDC_SHARE_USER, AFX_WND_CLASS, {110, 110, 210, 130}, kPageEntry, 0, u""},
                          PageLabel(Page::IDC_SHARE_PASSWORD_LABEL, 216, 110, 326),
                          DialogItem{Page::IDC_SHARE_PASSWORD, AFX_WND_CLASS, {330, 110, 428, 130}, kPageEntry, 0, u""},
                          PageLabel(Page::IDC_FTP_URL_LABEL, 16, 168, 96),
                          DialogItem{Page::IDC_FTP_URL, AFX_WND_CLASS, {100, 168, 254, 188}, kPageEntry, 0, u""},
                          DialogItem{Page::IDC_PROXY, WC_BUTTON, {260, 166, 344, 190}, kPageButton, 0, u""},
                          DialogItem{Page::IDC_TEST, WC_BUTTON, {348, 166, 428, 190}, kPageButton, 0, u""},
                          PageLabel(Page::IDC_FTP_USER_LABEL, 16, 196, 106),
                          DialogItem{Page::IDC_FTP_USER, AFX_WND_CLASS, {110, 196, 210, 216}, kPageEntry, 0, u""},
                          PageLabel(Page::IDC_FTP_PASSWORD_LABEL, 216, 196, 326),
                          DialogItem{Page::IDC_FTP_PASSWORD, AFX_WND_CLASS, {330, 196, 428, 216}, kPageEntry, 0, u""}});
}

}  // namespace

void RegisterTargetPage() {
    // Built without a parent and not embedded, as the wizard's own step.
    SetPageMaker(1, [] { return std::make_unique<CWizardPageTarget>(nullptr, false); });
}

// The three buttons live on the heap and are bound through get(); m_bEmbedded only records how the
// page is shown.
CWizardPageTarget::CWizardPageTarget(CWnd* parent, bool embedded)
    : CWizardFramedPage(IDD, parent),
      m_pBrowse(std::make_unique<PrettyUI::Controls::CSkinButton>()),
      m_pProxy(std::make_unique<PrettyUI::Controls::CSkinButton>()),
      m_pTest(std::make_unique<PrettyUI::Controls::CSkinButton>()),
      m_bEmbedded(embedded) {
    registerTemplate();
}

CWizardPageTarget::~CWizardPageTarget() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

bool CWizardPageTarget::GetTitles(CString& big, CString& small) {
    // Both titles come from the language dictionary by key, and the page always reports that it
    // has them.
    big = CLangDictionary::Translate(u"MsgWizardFirstPageTitleBig");
    small = CLangDictionary::Translate(u"MsgWizardFirstPageTitleSmall");
    return true;
}

BOOL CWizardPageTarget::OnInitDialog() {
    CWizardFramedPage::OnInitDialog();
    // The password flags are set before the edits are bound.
    m_SharePassword.m_bPassword = true;
    m_FtpPassword.m_bPassword = true;
    // If binding fails, Abandon gives up on the page and nothing else is set up.
    if (!BindControls()) {
        Abandon();
        return FALSE;
    }
    SetUpControls();
    // LoadData comes after SetUpControls, so the drive list already holds the letters when the
    // record's drive name is selected.
    LoadData();
    // The page is made hidden: the focus stays where its owner has it.
    return FALSE;
}

bool CWizardPageTarget::BindControls() {
    PrettyUI::Helpers::CDlgItemBinder binder;
    // Frames and edits get no caption key; every other control takes its caption from the
    // dictionary by the key given.
    binder.Add(IDC_DRIVE_FRAME, &m_DriveFrame, CString());
    binder.Add(IDC_SHARE_FRAME, &m_ShareFrame, CString());
    binder.Add(IDC_FTP_FRAME, &m_FtpFrame, CString());
    binder.Add(IDC_TO_DRIVE, &m_ToDrive, u"ToDrive");
    binder.Add(IDC_TO_SHARE, &m_ToShare, u"ToUnc");
    binder.Add(IDC_TO_FTP, &m_ToFtp, u"ToFtp");
    binder.Add(IDC_AUTO_BACKUP, &m_AutoBackup, u"CheckBoxAutoBackup");
    binder.Add(IDC_DRIVE_LABEL, &m_DriveLabel, u"DriveName");
    binder.Add(IDC_DRIVE, &m_DriveList, CString());
    binder.Add(IDC_SHARE_PATH_LABEL, &m_SharePathLabel, u"UncPath");
    binder.Add(IDC_SHARE_PATH, &m_SharePath, CString());
    binder.Add(IDC_BROWSE, m_pBrowse.get(), u"BrowseBtn");
    binder.Add(IDC_SHARE_USER_LABEL, &m_ShareUserLabel, u"UserName");
    binder.Add(IDC_SHARE_USER, &m_ShareUser, CString());
    binder.Add(IDC_SHARE_PASSWORD_LABEL, &m_SharePasswordLabel, u"Password");
    binder.Add(IDC_SHARE_PASSWORD, &m_SharePassword, CString());
    binder.Add(IDC_FTP_URL_LABEL, &m_FtpUrlLabel, u"FtpURL");
    binder.Add(IDC_FTP_URL, &m_FtpUrl, CString());
    binder.Add(IDC_PROXY, m_pProxy.get(), u"WizardFTPProxyButton");
    binder.Add(IDC_FTP_USER_LABEL, &m_FtpUserLabel, u"UserName");
    binder.Add(IDC_FTP_USER, &m_FtpUser, CString());
    binder.Add(IDC_FTP_PASSWORD_LABEL, &m_FtpPasswordLabel, u"Password");
    binder.Add(IDC_FTP_PASSWORD, &m_FtpPassword, CString());
    binder.Add(IDC_TEST, m_pTest.get(), u"WizardFTPTestButton");
    return binder.Bind(this);
}

void CWizardPageTarget::SetUpControls() {
    for (PrettyUI::CGroupBox* frame : {&m_DriveFrame, &m_ShareFrame, &m_FtpFrame}) frame->SetTextColor(kTextColour);
    for (PrettyUI::Controls::CTransparentStatic* label :
         {&m_DriveLabel, &m_SharePathLabel, &m_ShareUserLabel, &m_SharePasswordLabel, &m_FtpUrlLabel, &m_FtpUserLabel,
          &m_FtpPasswordLabel})
        label->SetTextColor(kTextColour);
    // Each radio is sized to its text and set into the top edge of its own frame.
    FitCaption(m_ToDrive, m_DriveFrame);
    FitCaption(m_ToShare, m_ShareFrame);
    FitCaption(m_ToFtp, m_FtpFrame);
    // Letter 0 becomes "A" and 25 becomes "Z"; the list is then sized to fit beside the
    // auto-backup box.
    for (int letter = 0; letter < kDriveCount; ++letter) m_DriveList.AddString(CString(char16_t(u'A' + letter)));
    m_DriveList.FitWidthBeside(m_AutoBackup);
}

void CWizardPageTarget::FitCaption(PrettyUI::CPrettyRadioButton& radio, PrettyUI::CGroupBox& frame) {
    const int width = dialogs::RadioWidthForText(radio);
    CRect box;
    frame.GetWindowRect(&box);
    // The frame's rectangle is moved into the page's client coordinates, the ones MoveWindow takes
    // for a child.
    ScreenToClient(&box);
    // The frame leaves an open stretch of width by kRadioHeight in its top edge for the radio. For
    // example, a frame with a client left of 6 gets its radio at x 18, on the frame's top line.
    frame.m_nEmptyCaptionWidth = width;
    frame.m_nEmptyCaptionHeight = kRadioHeight;
    radio.MoveWindow(box.left + kCaptionLeft, box.top, width, kRadioHeight);
}

void CWizardPageTarget::LoadData() {
    // Without a record, or before the window exists, nothing happens; OnInitDialog calls this
    // again once the controls are bound.
    if (!m_Data || !m_hWnd) return;
    ShowTargets();
    m_DriveList.SelectItemByText(m_Data->driveName);
    m_AutoBackup.checked = m_Data->autoBackup;
    // The owner-drawn box is repainted to show the loaded tick.
    m_AutoBackup.Invalidate(TRUE);
    m_SharePath.m_Edit.SetWindowText(m_Data->uncPath);
    m_ShareUser.m_Edit.SetWindowText(m_Data->uncUserName);
    m_SharePassword.m_Edit.SetWindowText(m_Data->uncPassword);
    m_FtpUrl.m_Edit.SetWindowText(m_Data->ftpPath);
    m_FtpUser.m_Edit.SetWindowText(m_Data->ftpUserName);
    m_FtpPassword.m_Edit.SetWindowText(m_Data->ftpPassword);
    // Enabling then follows the loaded target flags.
    UpdateControls();
}

void CWizardPageTarget::ShowTargets() {
    // Each radio mirrors its own flag in the record.
    m_ToDrive.SetCheck(m_Data->toDrive ? 1 : 0);
    m_ToShare.SetCheck(m_Data->toShare ? 1 : 0);
    m_ToFtp.SetCheck(m_Data->toFtp ? 1 : 0);
}

void CWizardPageTarget::UpdateControls() {
    const bool drive = m_Data->toDrive;
    const bool share = m_Data->toShare;
    const bool ftp = m_Data->toFtp;
    m_DriveList.EnableWindow(drive);
    // Realtime backups run whenever something changes, so a drive's own
    // trigger means nothing then.
    m_AutoBackup.EnableWindow(drive && m_Data->backupMode != settings::BACKUP_REALTIME);
    m_SharePath.EnableWindow(share);
    m_ShareUser.EnableWindow(share);
    m_SharePassword.EnableWindow(share);
    // Browse belongs to the share, while proxy and test belong to FTP.
    m_pBrowse->EnableWindow(share);
    m_FtpUrl.EnableWindow(ftp);
    m_FtpUser.EnableWindow(ftp);
    m_FtpPassword.EnableWindow(ftp);
    m_pProxy->EnableWindow(ftp);
    m_pTest->EnableWindow(ftp);
    // The skin buttons are redrawn right away so their new enabled state is painted.
    m_pProxy->RedrawWindow();
    m_pTest->RedrawWindow();
    // Each label is matched to its own control, one pair per field.
    PrettyUI::MatchLabel(m_DriveLabel, m_DriveList);
    PrettyUI::MatchLabel(m_SharePathLabel, m_SharePath);
    PrettyUI::MatchLabel(m_ShareUserLabel, m_ShareUser);
    PrettyUI::MatchLabel(m_SharePasswordLabel, m_SharePassword);
    PrettyUI::MatchLabel(m_FtpUrlLabel, m_FtpUrl);
    PrettyUI::MatchLabel(m_FtpUserLabel, m_FtpUser);
    PrettyUI::MatchLabel(m_FtpPasswordLabel, m_FtpPassword);
}

void CWizardPageTarget::ChooseTarget(UINT radio) {
    const PrettyUI::CPrettyRadioButton& clicked =
        radio == IDC_TO_DRIVE ? m_ToDrive : (radio == IDC_TO_SHARE ? m_ToShare : m_ToFtp);
    // A click on a radio whose GetCheck is already nonzero changes nothing.
    if (clicked.GetCheck()) return;
    // Exactly one flag ends up true: clicking the share radio gives toDrive false, toShare true
    // and toFtp false. The radios and the enabled parts are then brought into line.
    m_Data->toDrive = radio == IDC_TO_DRIVE;
    m_Data->toShare = radio == IDC_TO_SHARE;
    m_Data->toFtp = radio == IDC_TO_FTP;
    ShowTargets();
    UpdateControls();
}

void CWizardPageTarget::StoreEdit(UINT id) {
    // Any other id, such as the drive list's, stores nothing.
    switch (id) {
        case IDC_SHARE_PATH:
            m_Data->uncPath = EditText(m_SharePath);
            break;
        case IDC_SHARE_USER:
            m_Data->uncUserName = EditText(m_ShareUser);
            break;
        case IDC_SHARE_PASSWORD:
            m_Data->uncPassword = EditText(m_SharePassword);
            break;
        case IDC_FTP_USER:
            m_Data->ftpUserName = EditText(m_FtpUser);
            break;
        case IDC_FTP_PASSWORD:
            m_Data->ftpPassword = EditText(m_FtpPassword);
            break;
        case IDC_FTP_URL: {
            const CString typed = EditText(m_FtpUrl);
            // FtpAddressOf turns the typed address into its stored form, and the edit is rewritten
            // only when that form differs, so the user sees the address that will be used.
            m_Data->ftpPath = dialogs::FtpAddressOf(typed);
            if (m_Data->ftpPath != typed) m_FtpUrl.m_Edit.SetWindowText(m_Data->ftpPath);
            break;
        }
        default:
            break;
    }
}

void CWizardPageTarget::ColourDrives() {
    dialogs::ColourDriveList(m_DriveList);
}

void CWizardPageTarget::OnBrowse() {
    const CString chosen =
        dialogs::BrowseForFolder(this, CLangDictionary::Translate(u"MsgBrowseForOutput"), m_Data->uncPath);
    if (chosen.IsEmpty()) return;
    m_Data->uncPath = chosen;
    m_SharePath.m_Edit.SetWindowText(chosen);
}

void CWizardPageTarget::OnProxy() {
    // The proxy dialog gets the record itself, and its DoModal result is not used.
    CWizardFTPProxySettingsDlg dialog(m_Data, this);
    dialog.DoModal();
}

void CWizardPageTarget::OnTest() {
    // A CEasyException from building or running the test is shown as an error box with no owner
    // window; any other exception passes on.
    try {
        dialogs::CFtpTestDialog dialog(this);
        // The test uses the FTP settings as the record holds them at the moment of the click.
        dialog.RunTest(m_Data->GetFTPSettings());
    } catch (const CEasyException& e) {
        dialogs::ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
    }
}

std::vector<PrettyUI::CGroupBox*> CWizardPageTarget::Frames() {
    // The three frames are handed to the framed base page.
    return {&m_DriveFrame, &m_ShareFrame, &m_FtpFrame};
}

LRESULT CWizardPageTarget::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The drop-down notification is caught before the base dispatch so the letters are coloured
    // first; the message still goes on to the base.
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_DRIVE && HIWORD(wParam) == CBN_DROPDOWN) ColourDrives();
    return CWizardFramedPage::WindowProc(message, wParam, lParam);
}

BOOL CWizardPageTarget::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Without a record, every command goes to the base page.
    if (!m_Data) return CWizardFramedPage::OnCommand(wParam, lParam);
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Focus loss from any control is handled and reported done here; StoreEdit ignores ids it does
    // not know.
    if (code == EN_KILLFOCUS) {
        StoreEdit(id);
        return TRUE;
    }
    // Every drive list notification is swallowed, and only CBN_SELENDOK changes the record.
    if (id == IDC_DRIVE) {
        if (code == CBN_SELENDOK) {
            const int index = m_DriveList.GetCurSel();
            // An index of -1 means nothing is selected, and driveName is left as it was.
            if (index >= 0) m_DriveList.GetLBText(index, m_Data->driveName);
        }
        return TRUE;
    }
    if (code != BN_CLICKED) return CWizardFramedPage::OnCommand(wParam, lParam);
    switch (id) {
        case IDC_TO_DRIVE:
        case IDC_TO_SHARE:
        case IDC_TO_FTP:
            ChooseTarget(id);
            return TRUE;
        case IDC_AUTO_BACKUP:
            // The record takes the box's state as the click has left it.
            m_Data->autoBackup = m_AutoBackup.checked;
            return TRUE;
        case IDC_BROWSE:
            OnBrowse();
            return TRUE;
        case IDC_PROXY:
            OnProxy();
            return TRUE;
        case IDC_TEST:
            OnTest();
            return TRUE;
        default:
            // Clicks from any other control go to the base page.
            return CWizardFramedPage::OnCommand(wParam, lParam);
    }
}

}  // namespace Wizard
