#pragma once
// The HTML view: a window of the "BrimvelHtmlView" class (made from a dialog
// template item of that class or by Create) showing "about:blank" or a local
// page, over Qt's text browser. It stands in for the browser control: a page
// may load "res://<module>/PNG/<id>" pictures and files from its own folder
// only, never anything from the network; a body set from a string reads no
// files at all; links are not followed.
//
// Navigate shows the page and posts its completion: always after Navigate
// has returned, the parent gets WM_NOTIFY with HVN_DOCUMENTCOMPLETE (a plain
// NMHDR), which the parent's CWnd first hands back to the view's own object
// (WM_REFLECT_BASE + WM_NOTIFY). Only the latest navigation completes.
//
// The body: its inner HTML, its scroll attribute ("no": keys and the wheel
// do not scroll it, the wheel goes to the parent), its style's border ("none"
// or the default 2-pixel inset), background colour (white by default) and
// margin ("0px" or the default 8 pixels). Point sizes ("FONT-SIZE: 8pt") are
// made pixels as the text layer makes them (96 pixels per inch).
#include <functional>

#include "CWnd.h"

// WM_NOTIFY code: the navigation is complete.
inline constexpr UINT HVN_DOCUMENTCOMPLETE = 0U - 2900U;

class CHtmlView : public CWnd {
public:
    BOOL Create(LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_HTMLVIEW, windowName, style, rect, parent, id);
    }
    using CWnd::Create;

    // "about:blank", an absolute path or a file URL; FALSE (a blank page, still
    // completed) for any other address or a file that cannot be read.
    BOOL Navigate(LPCWSTR url);

    // FALSE before the first navigation.
    BOOL SetBodyHtml(LPCWSTR html);
    // "no" stops the body's own scrolling; any other value allows it.
    BOOL SetBodyScroll(LPCWSTR value);
    // "border" ("none" or empty), "backgroundColor" (a colour name or #rrggbb)
    // and "margin" (pixels, "0px", or empty for the default); FALSE for
    // another property or value.
    BOOL SetBodyStyle(LPCWSTR property, LPCWSTR value);
    // The body's scroll width and height, and the size it is shown in.
    CSize GetContentSize() const;
    CSize GetClientSize() const;
    void ScrollTo(int x, int y);
    // Runs first for each WM_KEYDOWN the view's default handling gets
    // (VK_* code); true consumes the key. The next navigation removes it.
    void SetKeyDownHook(std::function<bool(UINT)> hook);
};
