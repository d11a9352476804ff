/*
 * Shows the history log as a sortable list. Each time the page is shown, Reload reads every run
 * into a LogRow that m_rows owns, and the list item's data points to it, so sorting and double
 * clicks can reach it; hiding or closing the page frees the rows. Logged words are mapped back to
 * their messages, so they appear in the language chosen now. The last sorted column is kept in the
 * list window's GWLP_USERDATA and its direction in m_sortAscending. Column widths are refitted on
 * reload, resize and language change, and a double click opens the run's report.
 */
#include "application/mainwindow/LogViewDialog.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "operations/HistoryLog.h"
#include "platform/com/ComError.h"
#include "platform/time/FileTime.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ListRowHelpers.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/dialogs/IEDialog.h"
#include "settings/Settings.h"
#include "shared/Assertion.h"
#include "xml/DictionaryLanguages.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using PrettyUI::Helpers::IGradientBackground;

// key is the title's dictionary message; width is the usual width and also the column's share of
// spare room in FitColumns.
struct Column {
    const char16_t* key;
    int width;
};
// The index in this table is also the index into LogRow::texts.
constexpr Column kColumns[CLogViewDialog::kColumnCount] = {
    {u"MsgLogHeaderDate", 105}, {u"MsgLogHeaderTarget", 60},          {u"MsgLogHeaderStatus", 110},
    {u"MsgLogHeaderType", 60},  {u"MsgLogHeaderBackupSetNumber", 80}, {u"MsgLogHeaderTimeSpent", 75},
};
constexpr int kBackupSetColumn = 4;
// The selection highlight colour set in OnInitDialog.
constexpr COLORREF kShading = 0xF0F0F0;
// The header draws the sort mark of a column with this format flag: image 0
// ascending, 1 descending.
constexpr int kSortMarkFormat = 0x20;
// Sits above the low byte that holds the column: column 2 sorted ascending gives the context
// 0x102.
constexpr LPARAM kAscendingFlag = 0x100;
// Room around a cell's text: the first column's text starts 5 pixels in,
// the others are centred.
constexpr int kCellRoom = 10;
// Room around a title: the header starts it 10 pixels in and draws the sort
// mark in the last 15.
constexpr int kTitleRoom = 27;

// The static initializer registers the template once; unlike the shared item pages, this list
// allows only one selected row.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CLogViewDialog::IDD,
            {503, 300},
            WS_CHILD,
            {DialogItem{CLogViewDialog::IDC_LOG_LIST,
                        WC_LISTVIEW,
                        {0, 0, 488, 300},
                        WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                        0,
                        u""}}});
        return true;
    }();
    (void)registered;
}

// Sorts by the column in the context's low byte, ascending with
// kAscendingFlag: the date column by start time, the others ordinally.
int compareRows(LPARAM first, LPARAM second, LPARAM context) {
    // The item data are the LogRow pointers that AddRow set.
    const auto* a = reinterpret_cast<const CLogViewDialog::LogRow*>(first);
    const auto* b = reinterpret_cast<const CLogViewDialog::LogRow*>(second);
    const int column = static_cast<int>(context & 0xFF);
    int order = 0;
    if (column == 0) {
        // Compares the numeric start times, so the order does not depend on how the date text is
        // formatted.
        order = a->startTime < b->startTime ? -1 : (a->startTime > b->startTime ? 1 : 0);
    } else {
        // An ordinal comparison of code units, so "10" sorts before "9".
        const int c = a->texts[column].view().compare(b->texts[column].view());
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return (context & kAscendingFlag) ? order : -order;
}

// Throws when "Failed" has no translation or an empty one, so Reload stops before it reads the
// log.
CString failedText() {
    CString text;
    if (!CLangDictionary::TryTranslate(u"Failed", text) || text.IsEmpty()) _com_issue_error(E_FAIL);
    return text;
}

// The log keeps the device kind, the result and the mode as the language of
// its run wrote them. Each such text of any language names its message, so
// that the page shows it in the language chosen now.
class LoggedWords {
public:
    LoggedWords()
        : keys_(xml::messagesByText({u"DeviceExternal", u"DeviceHDD", u"DeviceCDDVD", u"DeviceRAM", u"DeviceFTP",
                                     u"DeviceNetwork", u"Succeeded", u"SucceededWithErrors", u"Failed", u"LabelManual",
                                     u"LabelScheduled", u"LabelRealtime"})) {}
    // The message a logged text is of; empty for a text of no language.
    CString keyOf(const CString& logged) const {
        const auto found = keys_.find(logged);
        return found == keys_.end() ? CString() : found->second;
    }
    CString shown(const CString& logged) const {
        const CString key = keyOf(logged);
        // A text that belongs to no language is shown as it was logged.
        return key.IsEmpty() ? logged : CLangDictionary::Translate(key);
    }

private:
    std::map<CString, CString> keys_;
};

}  // namespace

// ---- the list ----

COLORREF CLogViewDialog::CLogList::RowColor(int row, int y, int height) {
    // A vertical gradient from 199 to 255 over the list's height. At level 220 an even row gets
    // 215 and an odd row gets 237, because 225 is clamped up.
    const int level = IGradientBackground::Interpolate(199, 255, height, y);
    const int grey = row % 2 == 0 ? std::clamp(level - 5, 199, 230) : std::clamp(level + 5, 237, 255);
    return RGB(grey, grey, grey);
}

COLORREF CLogViewDialog::CLogList::GetRowColor(int row, int y) {
    CRect client;
    GetClientRect(&client);
    return RowColor(row, y - client.top, client.Height());
}

void CLogViewDialog::CLogList::DrawBackground(CDC* dc, const CRect& rect) {
    CRect client;
    GetClientRect(&client);
    for (int y = rect.top; y < rect.bottom; ++y) {
        // Drawn one pixel line at a time with the same gradient that RowColor uses.
        const int level = IGradientBackground::Interpolate(199, 255, client.Height(), y - client.top);
        dc->FillSolidRect(rect.left, y, rect.Width(), 1, RGB(level, level, level));
    }
}

// The row's inset fill, then its texts, then the silver line below it and
// the column separators from the second column on.
void CLogViewDialog::CLogList::DrawRow(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    CRect bounds;
    // A row whose rectangle cannot be read is not drawn.
    if (!GetItemRect(row, &bounds, LVIR_BOUNDS)) return;
    CDC dc;
    dc.Attach(draw->nmcd.hdc);
    // Inset 3 pixels on each side and 1 from the top, which leaves room for the line below.
    const CRect fill(bounds.left + 3, bounds.top + 1, bounds.right - 3, bounds.bottom);
    dc.FillSolidRect(&fill, GetRowColor(row, fill.top));
    // The wrapper lets go of the control's DC before the base class draws on it and again at the
    // end, so it never releases that DC.
    dc.Detach();
    CSkinListCtrlEx::DrawRow(draw);
    dc.Attach(draw->nmcd.hdc);
    {
        CPen pen(PS_SOLID, 1, PrettyUI::Helpers::kGrid);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectPen(&pen);
        dc.MoveTo(fill.left, bounds.bottom);
        // The end point is moved one pixel on, because LineTo stops short of it.
        dc.LineTo(fill.right + 1, bounds.bottom);
        // With no header window there is only one column, so no separators are drawn.
        const int columns = m_Header.m_hWnd ? m_Header.GetItemCount() : 1;
        for (int column = 1; column < columns; ++column) {
            CRect cell;
            if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) continue;
            dc.MoveTo(cell.left - 1, cell.top - 1);
            dc.LineTo(cell.left - 1, cell.bottom);
        }
    }
    dc.Detach();
}

// ---- the page ----

CLogViewDialog::CLogViewDialog() : CDialog(IDD) {
    // Registers the template before the dialog is created from it.
    registerTemplate();
}

BOOL CLogViewDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    BRIMVEL_REQUIRE(m_LogList.SubclassDlgItem(IDC_LOG_LIST, this), "m_LogList.SubclassDlgItem");
    for (int column = 0; column < kColumnCount; ++column) {
        m_LogList.InsertColumn(column, CLangDictionary::Translate(kColumns[column].key), LVCFMT_LEFT,
                               kColumns[column].width);
    }
    // A double click on any column of a row opens its report, not only one on
    // the first column's text.
    m_LogList.SetExtendedStyle(m_LogList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_LogList.SetListCursor(PrettyUI::applicationHandCursor());
    m_LogList.SetSelectionHighlight(true, kShading);
    m_LogList.SetScrollBarMode(false);
    return TRUE;
}

// After a language change the titles are rewritten and the columns refitted; this does nothing
// before the list window exists.
void CLogViewDialog::UpdateColumnTexts() {
    if (!m_LogList.GetSafeHwnd()) return;
    for (int column = 0; column < kColumnCount; ++column) {
        const CString text = CLangDictionary::Translate(kColumns[column].key);
        LVCOLUMNW description;
        description.mask = LVCF_TEXT;
        // The cast only meets the API's type; SetColumn reads the text while it is still alive.
        description.pszText = const_cast<LPWSTR>(text.GetString());
        m_LogList.SetColumn(column, &description);
    }
    FitColumns();
}

// The items go first because they hold pointers into m_rows.
void CLogViewDialog::FreeRows() {
    if (m_LogList.GetSafeHwnd()) m_LogList.DeleteAllItems();
    m_rows.clear();
}

void CLogViewDialog::Reload() {
    FreeRows();
    const CString failed = failedText();
    const LoggedWords words;
    HistoryLog log;
    if (log.open(getHistoryLogPath())) {
        // The row is allocated before each read. The one left after the last read is never used
        // and is freed at the end of scope.
        auto row = std::make_unique<LogRow>();
        CString target, status, type, other, timeUsed;
        while (log.readNext(row->id, row->startTime, target, status, type, other, timeUsed)) {
            row->texts[0] = formatFileTime(platform::fileTimeFromTimeT(static_cast<time_t>(row->startTime)));
            row->texts[1] = words.shown(target);
            row->texts[2] = words.shown(status);
            row->texts[3] = words.shown(type);
            // The set number is shown only for CD/DVD targets, recognised by message key so a run
            // logged in any language matches.
            row->texts[4] = words.keyOf(target) == u"DeviceCDDVD" ? other : CString(u"n/a");
            row->texts[5] = timeUsed;
            // Compared after translation, so a failure logged in any language matches the current
            // "Failed" text.
            const bool red = row->texts[2] == failed;
            AddRow(std::move(row), red);
            row = std::make_unique<LogRow>();
        }
    }
    log.release();
    // Newest first: the date column's click turns ascending into descending.
    m_sortAscending = true;
    ::SetWindowLongPtrW(m_LogList, GWLP_USERDATA, 0);
    SortByColumn(0);
    FitColumns();
}

void CLogViewDialog::AddRow(std::unique_ptr<LogRow> row, bool failed) {
    const int index = m_LogList.InsertItem(m_LogList.GetItemCount(), row->texts[0]);
    // When the insert fails, the row is dropped and freed with its unique_ptr.
    if (index < 0) return;
    if (failed) m_LogList.SetItemState(index, LVIS_GLOW, LVIS_GLOW);
    // The pointer stays valid once the row moves into m_rows, because only the owner changes and
    // not the object.
    m_LogList.SetItemData(index, reinterpret_cast<uintptr_t>(row.get()));
    for (int column = 1; column < kColumnCount; ++column) m_LogList.SetItemText(index, column, row->texts[column]);
    m_rows.push_back(std::move(row));
}

void CLogViewDialog::SortByColumn(int column) {
    const int last = static_cast<int>(::GetWindowLongPtrW(m_LogList, GWLP_USERDATA));
    // The same column toggles direction, and a new column starts ascending: clicking column 3
    // twice gives ascending, then descending.
    m_sortAscending = column == last ? !m_sortAscending : true;
    m_LogList.SortItems(&compareRows, static_cast<uintptr_t>(column | (m_sortAscending ? kAscendingFlag : 0)));
    MarkColumn(column);
    ::SetWindowLongPtrW(m_LogList, GWLP_USERDATA, column);
}

void CLogViewDialog::MarkColumn(int column) {
    LVCOLUMNW description;
    description.mask = LVCF_FMT;
    // The current format is read first, so the column keeps its alignment when the mark flag is
    // added.
    if (!m_LogList.GetColumn(column, &description)) return;
    description.mask = LVCF_FMT | LVCF_IMAGE;
    description.fmt |= kSortMarkFormat;
    description.iImage = m_sortAscending ? 0 : 1;
    m_LogList.SetColumn(column, &description);
    if (CHeaderCtrl* header = m_LogList.GetHeaderCtrl()) header->Invalidate();
}

void CLogViewDialog::FitColumns() {
    if (!m_LogList.GetSafeHwnd()) return;
    // Each column needs the widest of its title plus kTitleRoom and its cells plus kCellRoom,
    // measured in the medium font.
    int needed[kColumnCount];
    {
        CClientDC dc(&m_LogList);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        for (int column = 0; column < kColumnCount; ++column) {
            needed[column] = dc.GetTextExtent(CLangDictionary::Translate(kColumns[column].key)).cx + kTitleRoom;
            for (const auto& row : m_rows)
                needed[column] = std::max(needed[column], dc.GetTextExtent(row->texts[column]).cx + kCellRoom);
        }
    }
    // The room beyond the texts goes to the columns as their usual widths
    // share it; without room they keep their texts' widths.
    CRect client;
    m_LogList.GetClientRect(&client);
    // Example: the usual widths add up to 490. With a 590-pixel client and texts needing 490,
    // spare is 100, and the date column gets 100*105/490 = 21 extra. The rounding down can leave a
    // few pixels unused.
    const int spare = std::max(0, client.Width() - std::accumulate(std::begin(needed), std::end(needed), 0));
    const int usual = std::accumulate(std::begin(kColumns), std::end(kColumns), 0,
                                      [](int sum, const Column& column) { return sum + column.width; });
    for (int column = 0; column < kColumnCount; ++column)
        m_LogList.SetColumnWidth(column, needed[column] + spare * kColumns[column].width / usual);
}

void CLogViewDialog::OnDoubleClick(int row) {
    // A double click on empty space reports -1, which is rejected here.
    if (row < 0 || row >= m_LogList.GetItemCount()) return;
    const auto* run = reinterpret_cast<const LogRow*>(m_LogList.GetItemData(row));
    if (run) OpenReport(getReportFileName(run->id));
}

void CLogViewDialog::OpenReport(const CString& path) {
    // A modal dialog opens the run's report file under the MsgBackupLog title.
    IEDialog report(this);
    report.m_strURL = path;
    report.m_strTitle = CLangDictionary::Translate(u"MsgBackupLog");
    report.DoModal();
}

void CLogViewDialog::OnSize(int width, int height) {
    if (!m_LogList.GetSafeHwnd()) return;
    // Leaves the list's own scroll bar width free on the right, then refits the columns to the new
    // width.
    m_LogList.MoveWindow(0, 0, std::max(0, width - m_LogList.ScrollBarWidth()), height, TRUE);
    FitColumns();
}

BOOL CLogViewDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only notifications from the log list are handled here; the rest go to the base class.
    if (!header || header->idFrom != IDC_LOG_LIST) return CDialog::OnNotify(wParam, lParam, result);
    if (header->code == LVN_COLUMNCLICK) {
        SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        *result = 0;
        return TRUE;
    }
    if (header->code == NM_DBLCLK) {
        OnDoubleClick(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CLogViewDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SHOWWINDOW:
            // Each showing rereads the log so new runs appear; hiding frees the rows. The message
            // then goes on to default handling.
            if (wParam) {
                Reload();
            } else {
                FreeRows();
            }
            break;
        case WM_CLOSE:
            FreeRows();
            break;
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            *result = 0;
            return TRUE;
        case WM_PAINT: {
            CPaintDC dc(this);
            m_LogList.DrawFrame(this, &dc);
            *result = 0;
            return TRUE;
        }
        default:
            break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace dialogs
