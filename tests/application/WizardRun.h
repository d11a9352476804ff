#pragma once
// Running the backup-job wizard in a test: what the test does once the
// wizard is up, bounded so that a fault cannot hang the test.
#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include "application/wizard/WizardBase.h"

namespace apptest {

// Runs the wizard over `data` and `inside` once it is up; after 20 s it ends
// with -2.
inline int runWizard(Wizard::CWizardBase& wizard, const Wizard::WizardData& data, std::function<void()> inside) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&wizard] { wizard.EndDialog(-2); });
    guard.start(20000);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [inside = std::move(inside)] {
            QCoreApplication::processEvents();
            inside();
        },
        Qt::QueuedConnection);
    return wizard.Run(data);
}

}  // namespace apptest
