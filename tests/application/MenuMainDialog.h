#pragma once
// A main window that presses `keys` once its version menu is on screen, so a
// test can choose a version the way a person does.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <utility>
#include <vector>

#include "application/mainwindow/MainDialog.h"

namespace apptest {

class MenuMainDialog : public dialogs::CMainDialog {
public:
    using dialogs::CMainDialog::CMainDialog;
    std::vector<int> keys;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_DRAWITEM && !keys.empty()) {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_MENU && (item->itemAction & ODA_DRAWENTIRE)) {
                QTimer::singleShot(0, [keys = std::exchange(keys, {})] {
                    for (const int key : keys) {
                        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                        QApplication::sendEvent(QApplication::instance(), &press);
                    }
                });
            }
        }
        return dialogs::CMainDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

}  // namespace apptest
