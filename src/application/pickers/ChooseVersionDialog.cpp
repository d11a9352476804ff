/*
 * Runs a skinned modal dialog that lets the user pick one time from a set of stored version times.
 * RunModal copies the set, refuses an empty one and shows the dialog; OnInitDialog sets the
 * calendar's language, lays the controls out, limits the calendar to the days of the first and
 * last versions and fills the list with one row per version, keeping each row's ticks in
 * m_rowTimes in the same order. Notifications are ignored until m_initialised is set; afterwards a
 * day change selects a row, a day-state request marks version days bold and a selected row stores
 * its ticks in m_chosenTime.
 */
#include "application/pickers/ChooseVersionDialog.h"

#include <algorithm>

#include "application/settings/LanguageLocale.h"
#include "platform/com/ComError.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/WindowAligner.h"
#include "settings/Settings.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 375;
constexpr int kSkinHeight = 295;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonSpacing = 30;
constexpr UINT kButtonAlignment = 0x605;
constexpr int kRegionCorner = 22;
// The list's selection highlight colour.
constexpr COLORREF kShading = 0xDCDCDC;
// The room the list's header keeps around its title (10 pixels before it, 2
// after) and its rows around a time (5 pixels before it, as much after).
constexpr int kTitleRoom = 12;
constexpr int kTimeRoom = 10;

// The layout sizes the calendar to its content and the list beside it.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static local runs the lambda once per process, so the template is registered a single
    // time however many dialogs are built.
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            ChooseVersionDialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{ChooseVersionDialog::IDC_CALENDAR,
                        WC_MONTHCAL,
                        {12, 78, 182, 228},
                        WS_VISIBLE | WS_TABSTOP | MCS_DAYSTATE,
                        0,
                        u""},
             DialogItem{ChooseVersionDialog::IDC_VERSIONS,
                        WC_LISTVIEW,
                        {190, 78, 346, 228},
                        WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                        0,
                        u""},
             DialogItem{IDOK, WC_BUTTON, {90, 255, 170, 279}, button, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {200, 255, 280, 279}, button, 0, u""}}});
        return true;
    }();
    (void)registered;
}

ULONGLONG ticksOf(const FILETIME& time) {
    return backup::FileTimeLess::toTicks(time);
}

FILETIME fileTimeOf(ULONGLONG ticks) {
    // Splits the 64-bit count into its low and high halves; ticks 0x100000002 give low 2 and high
    // 1.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The local calendar date of a UTC file time.
SYSTEMTIME localDate(const FILETIME& time) {
    FILETIME local;
    SYSTEMTIME date;
    // Both conversions must succeed; a failure throws a _com_error with E_INVALIDARG. With a local
    // zone two hours ahead of UTC, 23:30 UTC on 1 March gives the date 2 March.
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &date)) _com_issue_error(E_INVALIDARG);
    date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
    return date;
}

bool sameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// The UTC instant at which the local day begins.
ULONGLONG localMidnight(SYSTEMTIME day) {
    // The inverse of localDate: with a zone two hours ahead of UTC, local midnight of 2 March
    // gives the ticks of 22:00 UTC on 1 March.
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    FILETIME local;
    FILETIME utc;
    if (!SystemTimeToFileTime(&day, &local) || !LocalFileTimeToFileTime(&local, &utc)) _com_issue_error(E_INVALIDARG);
    return ticksOf(utc);
}

}  // namespace

ChooseVersionDialog::ChooseVersionDialog(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    registerTemplate();
}

INT_PTR ChooseVersionDialog::RunModal(const backup::VersionTimes& versions) {
    // A calendar needs a range: without a version there is nothing to choose.
    if (versions.empty()) return IDCANCEL;
    // Skips the copy when the caller passes this dialog's own set.
    if (&versions != &m_versions) m_versions = versions;
    return DoModal();
}

CString ChooseVersionDialog::GetTitle() {
    return CLangDictionary::Translate(u"ChooseVersionToRestore");
}

bool ChooseVersionDialog::CreateWindowRegion(CRgn& region) {
    CRect window;
    GetWindowRect(&window);
    // Rounds the window's corners, the region spanning the whole window.
    return region.CreateRoundRectRgn(0, 0, window.Width(), window.Height(), kRegionCorner, kRegionCorner);
}

void ChooseVersionDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
    DDX_TextControl(pDX, IDOK, m_btnOk, u"OkButton");
    DDX_TextControl(pDX, IDC_VERSIONS, m_versionList, CString());
    DDX_TextControl(pDX, IDC_CALENDAR, m_calendar, CString());
}

BOOL ChooseVersionDialog::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    // The month and weekday names in the program's language, not the system's.
    const CString locale = localeNameOf(CLangDictionary::Instance().GetLanguage());
    // An empty locale name leaves the calendar in the system's language.
    if (!locale.IsEmpty()) m_calendar.SetLocaleName(locale);
    Layout();
    SetCalendarRange();
    // Set before FillList so the LVN_ITEMCHANGED raised when SelectCalendarDay selects a row is
    // handled and the preselected version is already in m_chosenTime.
    m_initialised = true;
    FillList();
    return TRUE;
}

// The client width the list needs for its title and its times whole, in the
// font both are drawn in.
int ChooseVersionDialog::ListWidthNeeded() {
    CClientDC dc(&m_versionList);
    // Measured in the font the list draws with, then the previous font restored; a title 150
    // pixels wide needs 162, and a time 140 pixels wide needs only 150.
    CFont* previous = dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
    int needed = static_cast<int>(dc.GetTextExtent(CLangDictionary::Translate(u"MsgAvailableVersions")).cx) + kTitleRoom;
    for (const FILETIME& version : m_versions)
        needed = std::max(needed, static_cast<int>(dc.GetTextExtent(formatFileTime(version)).cx) + kTimeRoom);
    dc.SelectObject(previous);
    return needed;
}

// The calendar as small as its month allows, the list taking what it gives
// up, both as high; where that leaves the list too narrow for its title or
// its times (a language's longer weekday names and title), the dialog grows
// wider by what the list lacks. The buttons centred in the bottom band.
void ChooseVersionDialog::Layout() {
    CRect minimum;
    m_calendar.GetMinReqRect(&minimum);
    CRect calendar;
    m_calendar.GetWindowRect(&calendar);
    ScreenToClient(&calendar);
    const int width = minimum.Width() + 2;
    // The calendar gets its minimum width plus 2; its height grows to the minimum plus 2 only when
    // the template height is smaller, else the template height stays.
    const int height = minimum.Height() >= calendar.Height() ? minimum.Height() + 2 : calendar.Height();
    // How far the calendar grew (negative when it shrank); the list moves right by it and gives up
    // as much width.
    const int widening = width - calendar.Width();
    m_calendar.MoveWindow(calendar.left, calendar.top, width, height);
    CRect list;
    m_versionList.GetWindowRect(&list);
    ScreenToClient(&list);
    CRect listClient;
    m_versionList.GetClientRect(&listClient);
    const int frame = list.Width() - listClient.Width();
    const int left = std::max(0, list.Width() - widening);
    // A list 156 pixels wide beside a calendar grown by 20 keeps 136; if it needs 150 plus a
    // 4-pixel frame the dialog grows by 18. When Grow fails the list keeps 136.
    int growth = std::max(0, ListWidthNeeded() + frame - left);
    if (growth > 0 && !Grow(growth, 0)) growth = 0;
    m_versionList.MoveWindow(list.left + widening, calendar.top, left + growth, height);

    m_versionList.SetScrollBarMode(false);
    CRect client;
    m_versionList.GetClientRect(&client);
    // One centred column as wide as the list's client area once the list has its final size.
    m_versionList.InsertColumn(0, CLangDictionary::Translate(u"MsgAvailableVersions"), LVCFMT_CENTER, client.Width());
    m_versionList.SetSelectionHighlight(true, kShading);

    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_btnOk, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
}

void ChooseVersionDialog::SetCalendarRange() {
    // The calendar's range runs from the local day of the set's first version to that of its last,
    // and the last day is selected.
    const SYSTEMTIME oldest = localDate(*m_versions.begin());
    const SYSTEMTIME newest = localDate(*m_versions.rbegin());
    m_calendar.SetRange(&oldest, &newest);
    m_calendar.SetCurSel(&newest);
}

void ChooseVersionDialog::FillList() {
    m_versionList.DeleteAllItems();
    // Rows follow the set's order, so row i always stands for m_rowTimes[i].
    m_rowTimes.clear();
    for (const FILETIME& version : m_versions) {
        m_rowTimes.push_back(ticksOf(version));
        m_versionList.InsertItem(m_versionList.GetItemCount(), formatFileTime(version));
    }
    SelectCalendarDay();
}

void ChooseVersionDialog::SelectCalendarDay() {
    SYSTEMTIME day;
    m_calendar.GetCurSel(&day);
    // Starts from the first version at or after the chosen day's local midnight, then walks on to
    // the last version of that same day. If the day holds none, the next day with versions is
    // used: choosing 3 March with versions only on 1 and 5 March selects the newest of 5 March. A
    // day after every version selects nothing.
    auto version = m_versions.lower_bound(fileTimeOf(localMidnight(day)));
    if (version == m_versions.end()) return;
    const SYSTEMTIME date = localDate(*version);
    for (auto next = std::next(version); next != m_versions.end() && sameDay(localDate(*next), date); ++next)
        version = next;
    const auto match = std::find(m_rowTimes.begin(), m_rowTimes.end(), ticksOf(*version));
    const int row = match != m_rowTimes.end() ? static_cast<int>(match - m_rowTimes.begin())
                                              : static_cast<int>(m_rowTimes.size()) - 1;
    // Selecting the row raises LVN_ITEMCHANGED, which makes its time the choice.
    m_versionList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_versionList.EnsureVisible(row, FALSE);
}

void ChooseVersionDialog::OnDayState(NMDAYSTATE& request) {
    // A negative month count is treated as none.
    const int months = std::max(0, request.cDayState);
    m_dayStateStart = request.stStart;
    m_dayStates.assign(static_cast<size_t>(months), 0);
    SYSTEMTIME start = request.stStart;
    // Counting starts at the first of the start month, since the request's start may fall within a
    // month.
    start.wDay = 1;
    // Months are numbered as year times 12 plus month minus 1; with a start in February, a version
    // on 5 March gets index 1 and sets bit 4 of the second mask.
    const int startMonth = start.wYear * 12 + start.wMonth - 1;
    for (auto version = m_versions.lower_bound(fileTimeOf(localMidnight(start))); version != m_versions.end();
         ++version) {
        const SYSTEMTIME date = localDate(*version);
        const int index = date.wYear * 12 + date.wMonth - 1 - startMonth;
        // The set is ordered, so the first version past the last requested month ends the scan.
        if (index >= months) break;
        if (index >= 0) m_dayStates[static_cast<size_t>(index)] |= MONTHDAYSTATE{1} << (date.wDay - 1);
    }
    // The calendar reads them after the notification has returned.
    request.prgDayState = m_dayStates.data();
}

BOOL ChooseVersionDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Before initialisation every notification goes to the base dialog.
    if (!m_initialised || !header) return CCustomSkinDialog::OnNotify(wParam, lParam, result);
    if (header->idFrom == IDC_CALENDAR && header->code == MCN_GETDAYSTATE) {
        OnDayState(*reinterpret_cast<NMDAYSTATE*>(lParam));
        *result = 0;
        return TRUE;
    }
    if (header->idFrom == IDC_CALENDAR && header->code == MCN_SELCHANGE) {
        SelectCalendarDay();
        *result = 0;
        return TRUE;
    }
    if (header->idFrom == IDC_VERSIONS && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
        // Only a row becoming selected and within m_rowTimes sets the choice; a deselection keeps
        // the previous one.
        if ((change->uNewState & LVIS_SELECTED) && change->iItem >= 0 &&
            change->iItem < static_cast<int>(m_rowTimes.size())) {
            m_chosenTime = m_rowTimes[static_cast<size_t>(change->iItem)];
        }
        *result = 0;
        return TRUE;
    }
    return CCustomSkinDialog::OnNotify(wParam, lParam, result);
}

BOOL ChooseVersionDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Painting is done here in full: the base paint is not run for WM_PAINT and only the list's
    // frame is drawn, once the list window exists.
    if (message != WM_PAINT) return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
    CPaintDC dc(this);
    if (::IsWindow(m_versionList)) m_versionList.DrawFrame(this, &dc);
    *result = 0;
    return TRUE;
}

}  // namespace dialogs
