/*
 * Implements the gallery's helper windows. These are language switching through the shared
 * dictionary and a window that paints through a stored function, with a dialog-coloured pane built
 * on it. There is also a background window that paints its picture and answers skinned children's
 * background requests. addItemIcons fills the shared 16x16 item icon list in the order of the
 * GalleryIcon enum, so indexes into the list match those names.
 */
#include "GalleryWindows.h"

#include "platform/files/FileApi.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/FileTreeItems.h"
#include "prettyui/ToolkitMessages.h"
#include "xml/LangDictionary.h"

void ShownInLanguage::use(const CString& name) {
    CLangDictionary::Instance().SetLanguage(name);
    // Setting the name alone does not change any text; the load afterwards reads that language.
    CLangDictionary::Instance().LoadLanguage();
}

BOOL PaintedWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_PAINT) return CWnd::OnWndMsg(message, wParam, lParam, result);
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    draw_(dc, client);
    *result = 0;
    return TRUE;
}

PaneWnd::PaneWnd()
    : PaintedWnd([](CDC& dc, const CRect& client) { dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE)); }) {}

BOOL BackgroundWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case PrettyUI::UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
            return TRUE;
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        case WM_PAINT: {
            CPaintDC dc(this);
            DrawBackground(&dc);
            *result = 0;
            return TRUE;
        }
        default:
            return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

namespace {

// The service's small icon for a folder or a file of the name's type.
int addShellIcon(CImageList& icons, const char16_t* path, DWORD attributes) {
    SHFILEINFOW info;
    // With SHGFI_USEFILEATTRIBUTES the path need not exist: the icon follows the attributes and
    // the name's extension. On failure the function returns -1 and adds nothing.
    if (!SHGetFileInfoW(path, attributes, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON))
        return -1;
    return PrettyUI::AddOwnedIcon(icons, info.hIcon);
}

}  // namespace

void addItemIcons(CImageList& icons) {
    // Each call appends one image, so this order gives items, documents, mail store, mail folder,
    // folder, file, desktop, computer and drive at indexes 0 to 8.
    PrettyUI::AddIconResource(icons, 230);
    PrettyUI::AddIconResource(icons, 4105);
    PrettyUI::AddIconResource(icons, 4106);
    PrettyUI::AddIconResource(icons, 4108);
    addShellIcon(icons, u"/gallery/Photos", FILE_ATTRIBUTE_DIRECTORY);
    addShellIcon(icons, u"/gallery/notes.txt", FILE_ATTRIBUTE_NORMAL);
    PrettyUI::AddBitmapResource(icons, 4080);
    PrettyUI::AddBitmapResource(icons, 4079);
    PrettyUI::AddIconResource(icons, 6009);
}
