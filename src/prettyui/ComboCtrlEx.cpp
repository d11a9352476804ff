#include "prettyui/ComboCtrlEx.h"

#include <algorithm>
#include <vector>

#include "platform/devices/Drives.h"
#include "platform_gui/gdi/Icons.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/BorrowedDC.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ScrollBarParts.h"
#include "prettyui/TransparentBitmap.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

using ScrollBars::BitmapSize;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kDisabledField = 0xCFCFCF;
constexpr int kIconIndent = 25;
constexpr int kTextIndent = 15;
// How far right of the letter's rectangle its label's starts.
constexpr int kLabelOffset = 15;
// Where the face's text rectangle begins: right of the icon, which ends at 20.
constexpr int kFaceTextLeft = 21;
// Room kept between the face's text and its drop button.
constexpr int kFaceTextRight = 4;

// The root of an item's drive: its letter, ":\".
CString DriveRoot(const CString& item) {
    return item.Left(1) + u":\\";
}

// A letter's label as GetVolumeInformationW answers it: the drive's, none
// when the letter has no volume or the volume is not there.
CString LabelOf(const std::vector<platform::drives::Drive>& drives, char16_t letter) {
    for (const platform::drives::Drive& drive : drives)
        if (drive.letter == letter)
            return platform::drives::isPresent(drive) ? platform::drives::driveLabel(drive) : CString();
    return {};
}

void DrawSmallIcon(CDC& dc, int x, int y, HICON icon) {
    if (icon)
        DrawIconEx(dc, x, y, icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0, nullptr, DI_NORMAL);
}

}  // namespace

// ---------------------------------------------------------------- drop list

CComboDropListEx::CComboDropListEx() {
    m_DriveIcons.Init();
}

CComboDropListEx::~CComboDropListEx() {
    // Its items draw with the icons, which go with this object.
    DestroyWindow();
}

void CComboDropListEx::RefreshLabels() {
    m_Labels.clear();
    // One read of the table: each volume query would scan the mounts again.
    const auto drives = platform::drives::driveTable();
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) m_Labels[CString(letter)] = LabelOf(drives, letter);
}

CString CComboDropListEx::GetLabel(const CString& letter) const {
    const auto it = m_Labels.find(letter);
    return it == m_Labels.end() ? CString() : it->second;
}

void CComboDropListEx::DrawItem(LPDRAWITEMSTRUCT item) {
    SizeAtFirstItem();
    if (item->itemID == static_cast<UINT>(-1)) return;
    CString text;
    GetText(static_cast<int>(item->itemID), text);
    const ItemLook look = LookOf(item->itemState, static_cast<COLORREF>(item->itemData));
    Helpers::BorrowedDC target(item->hDC);
    const CRect rect(item->rcItem);
    const CRect area(0, 0, rect.Width(), rect.Height());
    CDC dc;
    CBitmap picture;
    if (!dc.CreateCompatibleDC(&target) || !picture.CreateCompatibleBitmap(&target, area.Width(), area.Height()))
        return;
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectBitmap(&picture);
    // The list does not erase its background, so every pixel is drawn here.
    dc.FillSolidRect(&area, look.fill != 0 ? look.fill : kWhite);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(look.text);
    CRect textRect(area);
    textRect.left += m_DriveIcons.IsReady() ? kIconIndent : kTextIndent;
    dc.DrawText(text, &textRect, DT_VCENTER | DT_SINGLELINE);
    const CString label = GetLabel(text);
    if (!label.IsEmpty()) {
        CRect labelRect(textRect);
        labelRect.OffsetRect(kLabelOffset, 0);
        dc.DrawText(u"[" + label + u"]", &labelRect, DT_VCENTER | DT_SINGLELINE);
    }
    if (m_DriveIcons.IsReady()) DrawSmallIcon(dc, 0, 0, m_DriveIcons.GetIcon(DriveRoot(text)));
    target.BitBlt(rect.left, rect.top, area.Width(), area.Height(), &dc, 0, 0, SRCCOPY);
}

int CComboDropListEx::WidestRow() {
    CClientDC dc(this);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    int widest = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CString letter;
        GetText(i, letter);
        int row = dc.GetTextExtent(letter).cx;
        const CString label = GetLabel(letter);
        if (!label.IsEmpty())
            row = std::max(row, kLabelOffset + static_cast<int>(dc.GetTextExtent(u"[" + label + u"]").cx));
        widest = std::max(widest, row);
    }
    return (m_DriveIcons.IsReady() ? kIconIndent : kTextIndent) + widest;
}

void CComboDropListEx::SizeToItems() {
    CRect client, window;
    GetClientRect(&client);
    GetWindowRect(&window);
    // The base narrows the list by the bar's width when it shows the bar.
    const int bar = GetScrollLimit(SB_VERT) != 0 ? m_Bar.GetWidth() : 0;
    const int wanted = WidestRow() + bar;
    if (client.Width() < wanted) {
        SetWindowPos(nullptr, 0, 0, window.Width() - client.Width() + wanted, window.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CComboDropList::SizeToItems();
}

BOOL CComboDropListEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_ERASEBKGND) {
        // Each item fills its whole rectangle.
        *result = 1;
        return TRUE;
    }
    return CComboDropList::OnWndMsg(message, wParam, lParam, result);
}

// ---------------------------------------------------------------- combo

CComboCtrlEx::CComboCtrlEx() {
    m_DriveIcons.Init();
}

CComboCtrlEx::~CComboCtrlEx() {
    // The window goes while its drop list and icons are still there.
    DestroyWindow();
}

void CComboCtrlEx::PreSubclassWindow() {
    CComboCtrl::PreSubclassWindow();
    // Each row shows a small icon from its top: a row lower than the icon
    // would draw the icon's last rows over the next row.
    SendMessage(CB_SETITEMHEIGHT, 0, GetSystemMetrics(SM_CYSMICON));
}

void CComboCtrlEx::SetItemColor(int index, COLORREF colour) {
    if (index < 0) return;
    const auto place = static_cast<size_t>(index);
    if (m_ItemColors.size() <= place) m_ItemColors.resize(place + 1, kWhite);
    m_ItemColors[place] = colour;
}

void CComboCtrlEx::OnDropDown() {
    if (!m_DropListEx.IsSubclassed()) return;
    m_DropListEx.RefreshLabels();
    for (int i = 0; i < m_DropListEx.GetCount(); ++i) {
        const COLORREF colour = static_cast<size_t>(i) < m_ItemColors.size() ? m_ItemColors[i] : kWhite;
        m_DropListEx.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(colour));
    }
    m_DropListEx.SetSized(false);
}

CString CComboCtrlEx::FaceText(const CString& letter) const {
    CString label = m_DropListEx.GetLabel(letter);
    if (label.IsEmpty()) label = LabelOf(platform::drives::driveTable(), letter[0]);
    return label.IsEmpty() ? letter : letter + u" [" + label + u"]";
}

int CComboCtrlEx::FaceWidth() {
    int widest = 0;
    {
        CClientDC dc(this);
        Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        const auto drives = platform::drives::driveTable();
        for (int i = 0; i < GetCount(); ++i) {
            CString letter;
            GetLBText(i, letter);
            if (letter.IsEmpty()) continue;
            const CString label = LabelOf(drives, letter[0]);
            const CString text = label.IsEmpty() ? letter : letter + u" [" + label + u"]";
            widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
        }
    }
    return kFaceTextLeft + widest + kFaceTextRight + BitmapSize(m_BmpNormal).cx;
}

void CComboCtrlEx::DrawFace(CDC& dc, const CRect& client) {
    m_BackgroundCopy.Draw(&dc, 0, 0);
    const int buttonWidth = BitmapSize(m_BmpNormal).cx;
    DrawTransparentBitmap(dc, CurrentButtonImage(), client.Width() - buttonWidth, 0, kWhite);
    dc.FillSolidRect(CRect(client.left + 3, client.top + 2, client.right - buttonWidth, client.bottom - 3),
                     IsWindowEnabled() ? kWhite : kDisabledField);
    DrawFrame(dc, client, buttonWidth);
    Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    CString text;
    GetWindowText(text);
    // Nothing chosen has no drive to show.
    if (text.IsEmpty()) return;
    const bool enabled = IsWindowEnabled();
    if (m_DriveIcons.IsReady()) {
        DrawSmallIcon(dc, client.left + 4, client.top + 1, m_DriveIcons.GetIcon(DriveRoot(text)));
        // A coloured icon would make a list that cannot be used look live.
        if (!enabled)
            GreyOut(dc, CRect(CPoint(client.left + 4, client.top + 1),
                              CSize(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON))));
    }
    text = FaceText(text);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TextColourFor(enabled, m_crText));
    CRect textRect(client.left + kFaceTextLeft, client.top - 2, client.right - buttonWidth, client.bottom);
    // Too long for the face, the text keeps its start, the letter, and ends
    // in an ellipsis; centring alone would cut the letter off.
    dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

LRESULT CComboCtrlEx::OnListColour(HWND list) {
    if (!m_DropListEx.IsSubclassed()) {
        BRIMVEL_ASSERT(list != nullptr);
        BRIMVEL_ASSERT(m_DropListEx.SubclassWindow(list));
        m_DropListEx.PostMessage(WM_SHOWWINDOW, TRUE);
        OnDropDown();
    }
    return Default();
}

BOOL CComboCtrlEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_CTLCOLORLISTBOX:
            *result = OnListColour(reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_REFLECT_BASE + WM_COMMAND:
            // The bar to follow is this list's; the base's list is never used.
            if (HIWORD(wParam) == CBN_SELCHANGE && m_DropListEx.IsBarShown()) m_DropListEx.UpdateBar();
            break;
        default:
            break;
    }
    // WM_ERASEBKGND, WM_PAINT (through DrawFace) and the reflected
    // notifications, CBN_DROPDOWN running OnDropDown, are the base's.
    return CComboCtrl::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace PrettyUI
