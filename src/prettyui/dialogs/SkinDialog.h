#pragma once
// The base of every dialog of the program: a borderless window sized to its
// background picture, cut to a region, dragged by any free spot of its
// surface, with clickable caption areas. Once a second it asks the toolkit
// host whether the application must exit, and then ends with IDCANCEL, so
// every open dialog goes when the hidden instance is told to exit.
#include <vector>

#include "platform/messages/MessageBoxService.h"
#include "platform_gui/ui/CDialog.h"
#include "prettyui/Background.h"

namespace dialogs {

// A clickable area of the window, in client coordinates.
struct CaptionButton {
    CRect rect;
    BOOL disabled = FALSE;
    int result = IDCANCEL;  // the dialog result a click produces
};

class CSkinDialog : public CDialog, public PrettyUI::Controls::CBackground {
public:
    static constexpr UINT_PTR TIMER_EXIT_POLL = 0;
    static constexpr UINT kExitPollInterval = 1000;

    // The background picture from a resource; the process ends when it
    // cannot be loaded.
    CSkinDialog(UINT templateId, UINT imageId, PrettyUI::CDIB::ImageSourceType imageType, CWnd* parent = nullptr);
    // An empty background picture of that size.
    CSkinDialog(UINT templateId, CSize backgroundSize, CWnd* parent = nullptr);
    // For a dialog made with Create.
    explicit CSkinDialog(CSize backgroundSize);

    // Sets a child's size, keeping its top-left corner, and repaints it.
    void ResizeControl(CWnd* control, CSize size);

protected:
    // The window's shape, in window coordinates; false leaves it rectangular.
    virtual bool CreateWindowRegion(CRgn& region) = 0;
    // Appends the clickable areas; true when the list is not empty.
    virtual bool GetCaptionButtons(std::vector<CaptionButton>& list) = 0;
    // A press in `area` at the screen point (x, y): ends the dialog with the
    // area's result unless the area is disabled.
    virtual void OnCaptionButton(const CaptionButton& area, int x, int y);
    // Sizes the window to the picture, brings it to the front and cuts it.
    virtual void ApplySkin();

    // The class library's initialisation and data exchange, then the skin and
    // the exit poll. Subclasses call it first.
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void onNcLButtonDown(CPoint screen);
};

}  // namespace dialogs
