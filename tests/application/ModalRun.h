#pragma once
// Running a dialog modally in a test: what the test does once the dialog is
// up, and pressing its buttons.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform_gui/ui/CDialog.h"
#include "platform_gui/ui/HostWidget.h"

namespace apptest {

// Runs the dialog modally and `inside` once it is up; after 20 s it ends
// with -2, so a fault cannot hang the test.
inline INT_PTR runModal(CDialog& dialog, std::function<void()> inside) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [inside = std::move(inside)] {
            QCoreApplication::processEvents();
            inside();
        },
        Qt::QueuedConnection);
    return dialog.DoModal();
}

// A click on the dialog's button `id`.
inline void press(CDialog& dialog, int id) {
    dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(id));
}

// The dialog on screen that has the control `controlId`, when there is one.
inline HWND shownDialogWith(int controlId) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* host = dynamic_cast<platform::gui::HostWidget*>(widget);
        if (host && widget->isVisible() && ::GetDlgItem(host->window(), controlId)) return host->window();
    }
    return nullptr;
}

// Presses `button` of a dialog the code under test runs, once it is on screen
// (found by its control `controlId`), looking every 10 ms for at most 20 s.
inline void pressOnceShown(int controlId, int button) {
    auto* timer = new QTimer;
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, looks, controlId, button] {
        const HWND dialog = shownDialogWith(controlId);
        if (dialog) ::SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
        if (dialog || ++*looks > 2000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

}  // namespace apptest
