/*
 * Shows the stored times of one item as an owner-drawn popup menu and turns the chosen command
 * back into a time. ChooseVersionFromMenu queues a versions query, waits for it, builds a
 * CVersionMenu from the times it returned and tracks that menu at the cursor, taking the picked
 * command straight from TrackPopupMenu. Build appends the title under kTitleId and one entry per
 * time under commands 1 to n. MeasureItem, DrawItem and GetTime all map command i to m_times[i -
 * 1].
 */
#include "prettyui/VersionMenu.h"

#include <memory>

#include "devices/DeviceFactory.h"
#include "operations/GetVersionsOperation.h"
#include "operations/OpResultCan.h"
#include "operations/OperationQueue.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/ToolkitHost.h"
#include "settings/Settings.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

namespace {

constexpr COLORREF kItem = 0xFFFFFF;
constexpr COLORREF kSelectedItem = 0xC8C8C8;
constexpr COLORREF kTitleInk = 0xFFFFFF;
constexpr UINT kTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
// Room above and below the title's text, inside its frame.
constexpr UINT kTitlePadding = 2;

// The main window's DC for measuring, the screen's without one.
class MeasuringDC : public CDC {
public:
    // Gets the DC for the main window's handle, where a null handle gives the screen's DC; the
    // destructor releases it for the same handle, so m_hWnd must not change in between.
    MeasuringDC() : m_hWnd(applicationMainWindow()) { Attach(::GetDC(m_hWnd)); }
    ~MeasuringDC() override { ::ReleaseDC(m_hWnd, Detach()); }

private:
    HWND m_hWnd;
};

}  // namespace

CVersionMenu::CVersionMenu(const backup::VersionTimes& times)
    : m_times(times.begin(), times.end()), m_title(CLangDictionary::Translate(u"MsgAvailableVersions")) {}

bool CVersionMenu::Build() {
    if (!CreatePopupMenu()) return false;
    AppendMenu(MF_OWNERDRAW, kTitleId);
    // Command ids start at 1 because TrackPopupMenu with TPM_RETURNCMD answers 0 when nothing was
    // chosen.
    for (size_t i = 1; i <= m_times.size(); ++i) AppendMenu(MF_OWNERDRAW, i);
    return true;
}

bool CVersionMenu::GetTime(UINT id, FILETIME& time) const {
    // Rejects 0, kTitleId (the largest UINT) and any id past the last time; e.g. with three times,
    // ids 1 to 3 give m_times[0] to m_times[2].
    if (id == 0 || id > m_times.size()) return false;
    time = m_times[id - 1];
    return true;
}

CString CVersionMenu::timeText(UINT id) const {
    FILETIME time{};
    // Empty for the title or any id without a time.
    return GetTime(id, time) ? formatFileTime(time) : CString();
}

void CVersionMenu::MeasureItem(LPMEASUREITEMSTRUCT item) {
    // The title takes the width of a time; with no versions at all it is
    // measured by its own text. Its frame keeps clear of its text.
    const UINT id = item->itemID == kTitleId ? 1 : item->itemID;
    // With no times, id 1 lies past the end, so the title's own text is measured instead; with two
    // times, the title is measured as the text of version 1.
    const CString text = id <= m_times.size() ? timeText(id) : m_title;
    MeasuringDC dc;
    // Measured in the font the menu draws its items with.
    const HGDIOBJ previous = ::SelectObject(dc.GetSafeHdc(), ::GetStockObject(DEFAULT_GUI_FONT));
    // The '+' on each side makes the item two of those characters wider than its text, leaving
    // room at both ends of the centred text.
    const CSize size = dc.GetTextExtent(u"+" + text + u"+");
    ::SelectObject(dc.GetSafeHdc(), previous);
    item->itemWidth = static_cast<UINT>(size.cx);
    item->itemHeight = static_cast<UINT>(size.cy);
    // Only the title gets kTitlePadding above and below, so the frame DrawItem puts around it does
    // not touch its text.
    if (item->itemID == kTitleId) item->itemHeight += 2 * kTitlePadding;
}

void CVersionMenu::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC dc;
    dc.Attach(item->hDC);
    CRect rect(item->rcItem);
    dc.SetBkMode(TRANSPARENT);
    if (item->itemID == kTitleId) {
        // The title is drawn only on a full draw; a change of selection leaves it as it is, so it
        // never takes the selected look.
        if (item->itemAction & ODA_DRAWENTIRE) {
            dc.FillSolidRect(&rect, ::GetSysColor(COLOR_ACTIVECAPTION));
            CPen frame(PS_SOLID, 1, kTitleInk);
            Helpers::CGdiObjectSelector selector(&dc);
            selector.SelectPen(&frame);
            // The null brush leaves the caption fill showing inside the frame.
            selector.SelectBrush(static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)));
            dc.Rectangle(&rect);
            dc.SetTextColor(kTitleInk);
            dc.DrawText(m_title, &rect, kTextFormat);
        }
        dc.Detach();
        return;
    }
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // A full draw paints the plain fill first; a selected item is then painted in the selected
    // fill, and a selection change repaints whichever fill applies before the text goes on top.
    if (item->itemAction & ODA_DRAWENTIRE) dc.FillSolidRect(&rect, kItem);
    if (selected && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) dc.FillSolidRect(&rect, kSelectedItem);
    if (!selected && (item->itemAction & ODA_SELECT)) dc.FillSolidRect(&rect, kItem);
    dc.SetTextColor(0x000000);
    dc.DrawText(timeText(item->itemID), &rect, kTextFormat);
    dc.Detach();
}

bool ChooseVersionFromMenu(VersionChoice& result, const CString& itemPath, IBackupHandlerEvents* sink) {
    // Reset first, so a failure at any later step leaves found false.
    result = VersionChoice{};
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The query reads only the index, so it needs no password.
    auto query = std::make_unique<backup::GetVersionsOperation>(CreateTargetDevice(), GetStorageUserName(),
                                                                std::vector<CString>{itemPath});
    Activity::OpResultCan<backup::VersionTimes> versions(sink);
    query->sink = &versions;
    // The released pointer passes to the queue, and the unique_ptr no longer holds it; `versions`
    // lives on this stack frame, so the wait below must finish before this function returns.
    queueOperation(query.release());
    // Pumps the UI meanwhile; the query's result is complete once it returns.
    waitOperationsDone();
    // With no times returned, the menu still holds the title alone.
    CVersionMenu menu(versions.GetResult());
    if (!menu.Build()) return false;
    const HWND owner = applicationMainWindow();
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, 0, owner, nullptr));
    // Zero means the menu was dismissed and kTitleId is the title; any other command goes to
    // GetTime, so found is true only for a real version.
    if (command != 0 && command != CVersionMenu::kTitleId) result.found = menu.GetTime(command, result.time);
    return result.found;
}

}  // namespace PrettyUI
