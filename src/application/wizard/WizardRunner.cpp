/*
 * Runs the backup wizard through the installed runner when the file-level pointer is set, else
 * through a CWizardBase dialog, copying its data into result only on answer 1.
 */
#include "application/wizard/WizardRunner.h"

#include "application/wizard/WizardBase.h"

namespace dialogs {

namespace {
WizardRunner* installed = nullptr;
}

void installWizardRunner(WizardRunner* runner) {
    installed = runner;
}

WizardRunner* installedWizardRunner() {
    return installed;
}

int runBackupWizard(const Wizard::WizardData& data, Wizard::WizardData& result) {
    if (installed) return installed->run(data, result);
    Wizard::CWizardBase wizard;
    const int answer = wizard.Run(data);
    if (answer == 1) result = wizard.GetData();
    return answer;
}

}  // namespace dialogs
