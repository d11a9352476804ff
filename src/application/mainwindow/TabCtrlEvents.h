#pragma once
// The main window's side of its tab container: told which page became
// current after a click on the strip or a SelectTab.
namespace dialogs {

class ITabCtrlEvents {
public:
    virtual ~ITabCtrlEvents() = default;
    virtual void OnTabSelected(int index) = 0;
};

}  // namespace dialogs
