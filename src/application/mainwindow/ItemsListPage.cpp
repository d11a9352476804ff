/*
 * Gives the item list pages a shared layout. A dialog template is registered for each page id,
 * holding one report-style, owner-drawn list. The helper, which a page's OnWndMsg calls first,
 * handles sizing, painting and background erasing.
 */
#include "application/mainwindow/ItemsListPage.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"

namespace dialogs {

namespace {

// The width of the list's skinned vertical scroll bar (its pictures').
constexpr int kScrollBarWidth = 15;

}  // namespace

void registerItemsListPage(UINT pageId, UINT listId) {
    static std::mutex lock;
    static std::set<UINT> registered;
    const std::lock_guard guard(lock);
    // A repeated or concurrent call for the same page id does nothing, so each template is
    // registered once.
    if (!registered.insert(pageId).second) return;
    using platform::gui::DialogItem;
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        pageId,
        {503, 300},
        WS_CHILD,
        {DialogItem{listId,
                    WC_LISTVIEW,
                    {0, 0, 488, 300},
                    WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS,
                    0,
                    u""}}});
}

bool handleItemsListPageMessage(CWnd& page, PrettyUI::CBackupItemsList& list, UINT message, LPARAM lParam,
                                LRESULT* result) {
    switch (message) {
        case WM_SIZE:
            // The list leaves kScrollBarWidth pixels on the right for the scroll bar; a page 10
            // pixels wide clamps the list's width to 0 rather than going negative.
            if (list.GetSafeHwnd())
                list.MoveWindow(0, 0, std::max(0, LOWORD(lParam) - kScrollBarWidth), HIWORD(lParam), TRUE);
            *result = 0;
            return true;
        case WM_PAINT: {
            CPaintDC dc(&page);
            list.DrawFrame(&page, &dc);
            *result = 0;
            return true;
        }
        // Erasing is reported as done; the list and its frame paint the whole page.
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        default:
            return false;
    }
}

}  // namespace dialogs
