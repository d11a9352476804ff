/*
 * Routes the two prompts to whatever dialogs the UI installed, kept in an atomic pointer so that
 * installing and asking may happen on different threads. Before both prompts, whoAsks checks for
 * dialogs and for the BRIMVEL_NONINTERACTIVE variable. With no dialogs, or with the variable set,
 * the prompt text goes to stderr and the prompt counts as cancelled: false for the password, an
 * empty folder for the browser.
 */
#include "PromptDialogs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "xml/LangDictionary.h"

namespace dialogs {
namespace {

std::atomic<PromptDialogs*> installed{nullptr};

// Null when nobody may be asked; the cancelled prompt is then printed.
PromptDialogs* whoAsks(const CString& what) {
    const char* flag = std::getenv("BRIMVEL_NONINTERACTIVE");
    PromptDialogs* dialogs = installed.load();
    // Only the exact value "1" turns the dialogs off; an unset variable or any other value lets
    // installed dialogs answer.
    if (dialogs && !(flag && std::string_view(flag) == "1")) return dialogs;
    std::fprintf(stderr, "brimvel: prompt cancelled without a user: %s\n", what.toUtf8().c_str());
    return nullptr;
}

}  // namespace

void setPromptDialogs(PromptDialogs* dialogs) {
    installed.store(dialogs);
}

bool AskTempPassword(const CString& promptKey, CString& password) {
    const CString prompt = CLangDictionary::Translate(promptKey);
    PromptDialogs* dialogs = whoAsks(prompt);
    return dialogs && dialogs->askTempPassword(prompt, password);
}

CString BrowseForFolder(const CString& initialFolder) {
    PromptDialogs* dialogs = whoAsks(CLangDictionary::Translate(u"ChooseItem"));
    return dialogs ? dialogs->browseForFolder(initialFolder, u"ChooseItem") : CString();
}

}  // namespace dialogs
