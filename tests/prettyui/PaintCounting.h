#pragma once
// A control that counts its paints, for tests of when it redraws.
#include "platform_gui/ui/CWnd.h"

namespace prettytest {

template <class Control>
class PaintCounting : public Control {
public:
    int paints = 0;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_PAINT) ++paints;
        return Control::OnWndMsg(message, wParam, lParam, result);
    }
};

}  // namespace prettytest
