/*
 * Shows the next-disc request of a multi-disc backup as an HTML page in a browser control inside a
 * skinned dialog. The constructor registers the dialog template; OnInitDialog lays out the buttons
 * and browser, builds the message with BuildBody, sets it beside the picture with BuildPage and
 * hands the page to the browser. When the browser reports its document complete, OnNotify grows
 * the dialog by any height the page lacks and lays it out again. MultidiskBackupPrompt installs
 * itself through setMultidiskBackupDialog for its lifetime and answers each Ask with a modal
 * dialog over the main window.
 */
#include "application/dialogs/MultidiskBackupDlg.h"

#include <QString>

#include "application/mainwindow/MainDialog.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace dialogs {
namespace {

constexpr int kSkinWidth = 460;
constexpr int kSkinHeight = 275;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonMargin = 15;
constexpr int kButtonSpacing = 5;
constexpr UINT kButtonAlignment = 0x602;

// The layout places the items again in the skin's areas; the template only
// has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static local runs the lambda only on the first call, so building many dialogs registers
    // the template once.
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CMultidiskBackupDlg::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CMultidiskBackupDlg::IDC_BROWSER, WC_HTMLVIEW, {19, 105, 446, 208}, WS_VISIBLE, 0, u""},
             DialogItem{IDOK, WC_BUTTON, {135, 240, 245, 264}, button | BS_DEFPUSHBUTTON, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {250, 240, 445, 264}, button, 0, u""}}});
        return true;
    }();
    (void)registered;
}

CString translate(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

// Upper case in every language, not only A-Z.
CString upper(const CString& text) {
    // QString's toUpper folds letters outside A-Z too, such as accented ones; both conversions
    // pass an explicit length, so neither string needs a terminator.
    const QString folded = QString::fromUtf16(text.GetString(), text.GetLength()).toUpper();
    return CString(reinterpret_cast<const char16_t*>(folded.utf16()), static_cast<int>(folded.size()));
}

}  // namespace

// m_Info is a member of value type, so the dialog keeps its own copy of the request, and the
// template is registered before DoModal can need it.
CMultidiskBackupDlg::CMultidiskBackupDlg(const MultidiskBackupInfo& info, CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent), m_Info(info) {
    registerTemplate();
}

CString CMultidiskBackupDlg::GetTitle() {
    return translate(u"MsgMultiDiskTitle");
}

void CMultidiskBackupDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDOK, m_btnContinue, u"ContinueBackupBtn");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelBackupBtn");
    DDX_TextControl(pDX, IDC_BROWSER, m_Browser, CString());
}

BOOL CMultidiskBackupDlg::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    // Layout runs before the page is set, so the browser already has its body-sized rectangle when
    // the page arrives; OnNotify may grow the dialog and call Layout again.
    Layout();
    m_strPage = BuildPage(BuildBody(m_Info));
    // Without the body's margin the page keeps room for the taller lines of
    // the CJK fonts.
    m_Browser.SetHTML(m_strPage, 1);
    return TRUE;
}

BOOL CMultidiskBackupDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Every notification but document-complete from this browser goes to the base class, as does a
    // null header.
    if (!header || header->code != HVN_DOCUMENTCOMPLETE || header->hwndFrom != m_Browser.m_hWnd)
        return CCustomSkinDialog::OnNotify(wParam, lParam, result);
    // Positive only when the content is taller than the client area: content 230 high in a client
    // 200 high gives 30. Layout runs again only when Grow reports success.
    const int lacking = m_Browser.GetContentSize().cy - m_Browser.GetClientSize().cy;
    if (lacking > 0 && Grow(0, lacking)) Layout();
    *result = 0;
    return TRUE;
}

// Cancel at the right of the bottom band, continue beside it; the message
// fills the inner body.
void CMultidiskBackupDlg::Layout() {
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    aligner.m_windows = {&m_btnCancel, &m_btnContinue};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    const CRect body = GetAreaRect(1);
    // The browser is inset in the body: 12 from the left and 10 from the top, leaving 1 at the
    // right and 7 at the bottom.
    m_Browser.MoveWindow(body.left + 12, body.top + 10, body.Width() - 13, body.Height() - 17);
}

CString CMultidiskBackupDlg::BuildBody(const MultidiskBackupInfo& info) {
    // A non-empty discsText means a disc count can be shown; a non-empty labelText means the
    // finished disc needs that label written on it.
    const bool estimated = !info.discsText.IsEmpty();
    const bool labelled = !info.labelText.IsEmpty();
    CString body = u"<b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Verdana; COLOR:#545454'>" +
                   upper(translate(u"MsgBackupSet")) + u" " + FormatString(u"%d", info.setNumber) + u"</font></b>";
    body += u"<br><br><b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Verdana;'>" + info.sizeText + u" " +
            translate(u"MsgDataIsSelected") + u"</font></b><br>";
    // Without a disc count, a blank line takes the place of the estimate line.
    if (estimated)
        body += u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Verdana;'>" + info.discsText + u" " +
                translate(u"MsgDisksEstimated") + u"</font><br>";
    else
        body += u"<br>";
    if (labelled) {
        body += u"<br><br><font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>" + translate(u"MsgAskWriteDiskLabel") +
                u"</font>&nbsp;&nbsp;" +
                u"<b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; BACKGROUND-COLOR:#F08000; COLOR:#F0F0F0'>" +
                u"&nbsp;" + info.labelText + u"&nbsp;" + u"</font></b>";
    } else {
        // Without a label, the estimation sentence: MsgEstimation formatted with the disc count
        // when there is one, the generic multi-disc text otherwise.
        body += u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>" +
                (estimated ? FormatString(translate(u"MsgEstimation"), info.discsText)
                           : translate(u"MsgEstimationMultiDisk")) +
                u"</font>";
    }
    const CString insertLine = u"<br><br><b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>";
    // Kind 1 asks for a blank disc, with the wording meant to follow a label when there is one;
    // any other kind asks for the last disc only when there is no label, so a labelled request of
    // another kind ends with the label.
    if (info.kind == 1)
        body += insertLine + translate(labelled ? u"MsgInsertBlankDiskThen" : u"MsgInsertBlankDisk") + u"</font><b>";
    else if (!labelled)
        body += insertLine + translate(u"MsgInsertLastDisk") + u"</font><b>";
    return body;
}

CString CMultidiskBackupDlg::BuildPage(const CString& body) {
    // The program's path may hold a quote.
    const CString picture = EscapeHtml(FormatString(u"res://%s/PNG/%d", getModulePath(), IDB_PICTURE));
    return FormatString(
        CString(u"<table style='WIDTH:100%%;HEIGHT:100%%;'><tr><td style='WIDTH: 56pt;' valign='top'>") +
            u"<img src='%s' valign='top'></td><td valign='top' style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; "
            u"COLOR:#5e5e5e'>%s</td></tr></table>",
        picture, body);
}

MultidiskBackupPrompt::MultidiskBackupPrompt() {
    // Installs this prompt as the dialog the operations ask; the destructor clears it, so nothing
    // may ask through it after destruction.
    setMultidiskBackupDialog(this);
}

MultidiskBackupPrompt::~MultidiskBackupPrompt() {
    setMultidiskBackupDialog(nullptr);
}

bool MultidiskBackupPrompt::Ask(const MultidiskBackupInfo& info) {
    // Each request builds a fresh dialog owned by the main dialog; any result other than IDOK,
    // such as the cancel button's IDCANCEL, returns false.
    CMultidiskBackupDlg dialog(info, GetMainDialog());
    return dialog.DoModal() == IDOK;
}

}  // namespace dialogs
