#pragma once
// How the main window runs the backup wizard: the wizard dialog unless
// another runner is installed (tests install theirs).
#include "application/wizard/WizardData.h"

namespace dialogs {

class WizardRunner {
public:
    virtual ~WizardRunner() = default;
    // Edits a copy of `data` modally; the wizard's answer (1 finished). Only
    // a finished run's record is given in `result`.
    virtual int run(const Wizard::WizardData& data, Wizard::WizardData& result) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installWizardRunner(WizardRunner* runner);
WizardRunner* installedWizardRunner();

// The installed runner's answer, else the wizard dialog's.
int runBackupWizard(const Wizard::WizardData& data, Wizard::WizardData& result);

}  // namespace dialogs
