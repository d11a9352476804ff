#pragma once
// Running a dialog modally in a test: what the test does once the dialog is
// up, and pressing its buttons.
#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include "platform_gui/ui/CDialog.h"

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

}  // namespace apptest
