/*
 * Shows a checkable list of Outlook folders (mode 0) or mail-store folders (mode 1) and returns
 * the ticked ones in m_strList. The caller sets m_nMode and m_strSelection, and optionally
 * m_bUseGivenList with m_strList, then calls InitFoldersData, and then DoModal. InitFoldersData
 * reads Outlook's folders in advance, but only in mode 0 without a given list. OnInitDialog fills
 * the rows, while m_values holds each row's stored value in row order. OnOK rebuilds m_strList as
 * "///O/" followed by "|"-prefixed names, or as "///E/" followed by the joined mail-store paths.
 */
#include "application/pickers/OutlookFoldersDlg.h"

#include <algorithm>
#include <exception>
#include <set>

#include "application/pickers/MailClientFolderSource.h"
#include "express/MailFolderList.h"
#include "platform/com/ComError.h"
#include "platform/errors/LastError.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/MailClientMessageId.h"
#include "shared/OEFolderPath.h"
#include "shared/SEException.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using PrettyUI::Helpers::IGradientBackground;

constexpr int kSkinWidth = 380;
constexpr int kSkinHeight = 315;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonSpacing = 20;
constexpr UINT kButtonAlignment = 0x605;
// Both prefixes are five characters long, so Mid(kPrefixLength) strips either one without checking
// which it is.
constexpr int kPrefixLength = 5;
constexpr char16_t kOutlookPrefix[] = u"///O/";
constexpr char16_t kMailStorePrefix[] = u"///E/";
// The state image of a row whose box is cleared.
constexpr UINT kUnticked = 1;
constexpr int kErrorBox = 0x101;

// The layout places the items again in the skin's areas; the template only
// has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static initialiser runs once per process, so only the first dialog registers the
    // template and later dialogs reuse it.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            COutlookFoldersDlg::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{COutlookFoldersDlg::IDC_FOLDERS,
                        WC_LISTVIEW,
                        {8, 70, 356, 250},
                        WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                        0,
                        u""},
             DialogItem{IDOK, WC_BUTTON, {100, 275, 180, 299}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {200, 275, 280, 299}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""}}});
        return true;
    }();
    (void)registered;
}

void showError(const CString& text, CWnd* parent) {
    ShowMessage(text, CString(), kErrorBox, false, parent);
}

std::vector<CString> outlookFolderNames(const CString& itemPath) {
    std::vector<CString> names;
    // Only the text after the five-character prefix is split on "|"; for example,
    // "///O/|Inbox|Sent" leaves "|Inbox|Sent".
    tokenize(itemPath.Mid(kPrefixLength), u'|', names);
    return names;
}

}  // namespace

void COutlookFoldersDlg::CFoldersList::DrawBackground(CDC* dc, const CRect& rect) {
    IGradientBackground::DrawPanel(dc, rect.left, rect.top, rect.right, rect.bottom);
}

COLORREF COutlookFoldersDlg::CFoldersList::GetRowColor(int row, int top) {
    CRect client;
    GetClientRect(&client);
    // The row's top is passed relative to the client area, so the gradient follows the list's own
    // height.
    return RowColor(row, top - client.top, client.Height());
}

COLORREF COutlookFoldersDlg::CFoldersList::RowColor(int row, int top, int height) {
    const int level = IGradientBackground::Interpolate(199, 255, height, top);
    // Even rows take the gradient level minus 5, clamped to 199-230, and odd rows take the level
    // plus 5, clamped to 237-255. The two ranges never overlap, so adjacent rows never share a
    // grey; at level 220, even rows are 215 and odd rows 237.
    const int grey = row % 2 == 0 ? std::clamp(level - 5, 199, 230) : std::clamp(level + 5, 237, 255);
    return RGB(grey, grey, grey);
}

void COutlookFoldersDlg::CFoldersList::DrawFrame(CWnd* parent, CDC* dc) {
    // Nothing is drawn unless the frame is visible, a parent is given and the scroll bar exists.
    if (!IsFrameVisible() || !parent || !::IsWindow(m_VScroll)) return;
    const CRect list = PrettyUI::Helpers::RectInParent(*this, *parent);
    const CRect bar = PrettyUI::Helpers::RectInParent(m_VScroll, *parent);
    // The strip runs from the list's right edge to the scroll bar's right edge, and from the
    // list's top to two pixels below the bar's top.
    IGradientBackground::DrawGreyRamp(dc, list.right, list.top, bar.right, bar.top + 2);
    IGradientBackground::DrawFrameLine(dc, list.right, list.top, bar.right, bar.top + 2);
}

COutlookFoldersDlg::COutlookFoldersDlg(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    registerTemplate();
}

bool COutlookFoldersDlg::InitFoldersData() {
    // Only mode 0 without a given list needs Outlook here; mail-store folders are read later by
    // FillList.
    if (m_nMode != 0 || m_bUseGivenList) return true;
    try {
        COutlookData outlook;
        outlook.GetFolders(m_outlookFolders, true);
        return true;
    } catch (const _com_error& e) {
        // Errors are shown with no parent because the dialog has no window yet. The false return
        // makes run report the row as unavailable.
        showError(comErrorText(e), nullptr);
    } catch (const std::exception& e) {
        showError(CString::fromUtf8(e.what()), nullptr);
    } catch (const CSE& e) {
        const CString report = e.GetReport();
        trace(u"[ COutlookFoldersDlg::InitFoldersData ] SEH is catched. GetLastError is: 0x%x\n,%s", GetLastError(),
              report);
        // A structured exception gets the system error box, with its report as the detail.
        ShowMessage(u"ErrSystem", report, kErrorBox, true, nullptr);
    }
    return false;
}

CString COutlookFoldersDlg::GetTitle() {
    switch (m_nMode) {
        case 0:
            return CLangDictionary::Translate(u"MsgOutlookFolders");
        case 1:
            // The key is mapped for the configured mail client before it is translated.
            return CLangDictionary::Translate(MapMessageIdForMailClient(u"MsgOutlookExpressFolders"));
        default:
            return u"WRONG MODE";
    }
}

void COutlookFoldersDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDOK, m_btnOk, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
    DDX_TextControl(pDX, IDC_FOLDERS, m_list, CString());
}

BOOL COutlookFoldersDlg::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    Layout();
    CRect client;
    m_list.GetClientRect(&client);
    // A single column as wide as the client area, with its header text taken from the dictionary.
    m_list.InsertColumn(0, u"", LVCFMT_LEFT, client.Width());
    m_list.SetColumnText(0, CLangDictionary::Translate(u"MsgFolders"));
    m_list.ModifyStyle(0, LVS_SINGLESEL);
    m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    BRIMVEL_ASSERT(m_nMode == 0 || m_nMode == 1);
    // If reading fails, the dialog stays open with any rows added before the failure, and OK then
    // returns only those rows.
    try {
        FillList();
    } catch (const CEasyException& e) {
        showError(e.GetText(true), this);
    } catch (const std::exception& e) {
        showError(CString::fromUtf8(e.what()), this);
    } catch (const CSE& e) {
        const CString report = e.GetReport();
        trace(u"[ COutlookFoldersDlg::OnInitDialog ] SEH is catched. GetLastError is: 0x%x,%s", GetLastError(), report);
        ShowMessage(u"ErrSystem", report, kErrorBox, true, this);
    }
    return TRUE;
}

// The buttons centred in the bottom band; the list in the inner body, its
// scroll bar beside it inside the body too.
void COutlookFoldersDlg::Layout() {
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_btnOk, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    const CRect body = GetAreaRect(1);
    // The list is inset one pixel on each side, and its width leaves room for the scroll bar
    // beside it.
    m_list.MoveWindow(body.left + 1, body.top + 1, body.Width() - 2 - m_list.ScrollBarWidth(), body.Height() - 2);
}

void COutlookFoldersDlg::FillList() {
    if (m_nMode == 0)
        FillOutlookFolders();
    else
        FillMailStoreFolders();
}

void COutlookFoldersDlg::FillOutlookFolders() {
    if (m_bUseGivenList) {
        // Each row's text and stored value are the same name.
        for (const CString& name : outlookFolderNames(m_strList)) AddRow(name, name);
    } else {
        for (const OutlookFolderRef& folder : m_outlookFolders) AddRow(folder.Name, folder.Name);
    }
    const std::vector<CString> ticked = outlookFolderNames(m_strSelection);
    // A selected name that matches no row is ignored.
    for (int row = 0; row < static_cast<int>(m_values.size()); ++row)
        if (std::find(ticked.begin(), ticked.end(), m_values[row]) != ticked.end()) TickRow(row);
}

void COutlookFoldersDlg::FillMailStoreFolders() {
    std::vector<OutlookX::OEFolderPath> folders;
    if (m_bUseGivenList)
        folders = OutlookX::SplitOEFolderPaths(m_strList.Mid(kPrefixLength));
    else
        GetOutlookExpressFolders(folders);
    // The row shows the display path but stores the path's string form, which OnOK and the tick
    // check parse back.
    for (const OutlookX::OEFolderPath& folder : folders) AddRow(folder.GetDisplayPath(), folder.ToString());
    const std::vector<OutlookX::OEFolderPath> selected =
        OutlookX::SplitOEFolderPaths(m_strSelection.Mid(kPrefixLength));
    const std::set<OutlookX::OEFolderPath> ticked(selected.begin(), selected.end());
    for (int row = 0; row < static_cast<int>(m_values.size()); ++row)
        if (ticked.count(OutlookX::OEFolderPath(m_values[row]))) TickRow(row);
}

void COutlookFoldersDlg::AddRow(const CString& text, const CString& value) {
    // Rows and m_values grow together, so row i's value is m_values[i].
    m_list.InsertItem(m_list.GetItemCount(), text);
    m_values.push_back(value);
}

void COutlookFoldersDlg::TickRow(int row) {
    // State image 2 draws a ticked box, and 1 (kUnticked) draws a clear one.
    m_list.SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
}

bool COutlookFoldersDlg::IsTicked(int row) const {
    // Any state image other than 1 counts as ticked, including 0.
    return PrettyUI::Helpers::CheckStateImage(m_list, row) != kUnticked;
}

void COutlookFoldersDlg::OnOK() {
    // Using the smaller of the two counts keeps the loop from reading past m_values if the list
    // holds more rows.
    const int rows = std::min(m_list.GetItemCount(), static_cast<int>(m_values.size()));
    if (m_nMode == 1) {
        std::vector<OutlookX::OEFolderPath> chosen;
        for (int row = 0; row < rows; ++row)
            if (IsTicked(row)) chosen.emplace_back(m_values[row]);
        m_strList = kMailStorePrefix + OutlookX::JoinOEFolderPaths(chosen);
    } else {
        CString result = kOutlookPrefix;
        // Each ticked name is prefixed with "|", so ticking Inbox and Sent gives
        // "///O/|Inbox|Sent".
        for (int row = 0; row < rows; ++row)
            if (IsTicked(row)) result += u"|" + m_values[row];
        m_strList = result;
    }
    EndDialog(IDOK);
}

BOOL COutlookFoldersDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The base never receives WM_PAINT; only the list's frame beside the scroll bar is painted
    // here.
    if (message != WM_PAINT) return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
    CPaintDC dc(this);
    if (::IsWindow(m_list)) m_list.DrawFrame(this, &dc);
    *result = 0;
    return TRUE;
}

}  // namespace dialogs
