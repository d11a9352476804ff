#pragma once
// Stand-ins for the backup wizard and the add-item dialog as the main window
// runs them: each answers what the test scripted, records what it was
// handed, and installs itself for its lifetime (putting back the one before).
#include <functional>
#include <stdexcept>
#include <vector>

#include "application/pickers/AddItemChooser.h"
#include "application/wizard/WizardRunner.h"

namespace apptest {

class ScriptedWizardRunner final : public dialogs::WizardRunner {
public:
    explicit ScriptedWizardRunner(int answer = -1) : answer(answer), previous_(dialogs::installedWizardRunner()) {
        dialogs::installWizardRunner(this);
    }
    ~ScriptedWizardRunner() override { dialogs::installWizardRunner(previous_); }
    ScriptedWizardRunner(const ScriptedWizardRunner&) = delete;
    ScriptedWizardRunner& operator=(const ScriptedWizardRunner&) = delete;

    int run(const Wizard::WizardData& data, Wizard::WizardData& result) override {
        handed.push_back(data);
        if (inside) inside();
        if (throwing) throw std::runtime_error("scripted wizard failure");
        if (answer == 1) {
            result = data;
            if (edit) edit(result);
        }
        return answer;
    }

    int answer;
    bool throwing = false;
    // Runs while the wizard is "open".
    std::function<void()> inside;
    // The finished wizard's changes to the record it was handed.
    std::function<void(Wizard::WizardData&)> edit;
    std::vector<Wizard::WizardData> handed;

private:
    dialogs::WizardRunner* previous_;
};

class ScriptedAddItemChooser final : public dialogs::AddItemChooser {
public:
    ScriptedAddItemChooser() : previous_(dialogs::installedAddItemChooser()) { dialogs::installAddItemChooser(this); }
    ~ScriptedAddItemChooser() override { dialogs::installAddItemChooser(previous_); }
    ScriptedAddItemChooser(const ScriptedAddItemChooser&) = delete;
    ScriptedAddItemChooser& operator=(const ScriptedAddItemChooser&) = delete;

    bool choose(std::vector<CString>& paths, std::vector<MailItemEntry>& entries) override {
        handedPaths = paths;
        handedEntries = entries;
        if (inside) inside();
        if (!ok) return false;
        paths = chosenPaths;
        if (editEntries) editEntries(entries);
        return true;
    }

    bool ok = true;
    std::vector<CString> chosenPaths;
    std::function<void(std::vector<MailItemEntry>&)> editEntries;
    std::function<void()> inside;
    std::vector<CString> handedPaths;
    std::vector<MailItemEntry> handedEntries;

private:
    dialogs::AddItemChooser* previous_;
};

}  // namespace apptest
