/*
 * Shows the skinned message box with fixed texts, buttons and icons, one window per function.
 * shown fills the parameters, hands them over before Create and passes the box to the caller.
 * Language switches the shared dictionary for one box and back to English.
 */
#include "MessageBoxes.h"

#include "prettyui/dialogs/MsgBox.h"
#include "xml/LangDictionary.h"

namespace {

// With textIsKey the text is a dictionary key and argument travels with it; otherwise the text is
// shown as given. An empty vector means Create failed.
std::vector<std::unique_ptr<CWnd>> shown(const CString& text, const CString& argument, int flags, bool textIsKey) {
    std::vector<std::unique_ptr<CWnd>> windows;
    dialogs::MsgParams params;
    params.text = text;
    params.argument = argument;
    params.flags = flags;
    params.textIsKey = textIsKey;
    auto box = std::make_unique<dialogs::CMsg>();
    // Parameters go in before Create, which builds the box from them.
    box->SetParams(params);
    if (!box->Create(dialogs::CMsg::IDD)) return windows;
    box->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(box));
    return windows;
}

// The dictionary in another language while the box takes its captions.
class Language {
public:
    explicit Language(const CString& name) { use(name); }
    // Always returns to English, not to whatever language was in use before.
    ~Language() { use(u"English"); }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

private:
    static void use(const CString& name) {
        CLangDictionary::Instance().SetLanguage(name);
        CLangDictionary::Instance().LoadLanguage();
    }
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> errorMessageBox() {
    return shown(u"ErrOpenStorage", {}, MSG_BUTTONS_OK | MSG_ICON_ERROR, true);
}

std::vector<std::unique_ptr<CWnd>> warningMessageBox() {
    return shown(u"ErrPathDontExists", u"/media/alice/Backup <2024>", MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING, true);
}

std::vector<std::unique_ptr<CWnd>> questionMessageBox() {
    return shown(u"MsgConfirmReencryptData", {}, MSG_BUTTONS_YESNO | MSG_ICON_QUESTION, true);
}

std::vector<std::unique_ptr<CWnd>> successMessageBox() {
    // A literal text, not a key, with a line break so the box shows two lines.
    return shown(u"The backup of \"My Documents\" is complete.\n1,204 files were stored.", {},
                 MSG_BUTTONS_OK | MSG_ICON_SUCCESS, false);
}

std::vector<std::unique_ptr<CWnd>> overwriteMessageBox() {
    return shown(u"MsgOverwriteFile", u"/home/alice/Documents/Letters/2024-05-01 <draft>.odt",
                 MSG_BUTTONS_OVERWRITE | MSG_ICON_WARNING, true);
}

std::vector<std::unique_ptr<CWnd>> germanMessageBox() {
    // german lives until shown has returned, so the box is created under German captions and
    // English is back before the caller gets the box.
    const Language german(u"Deutsch");
    return shown(
        u"Die Sicherung konnte nicht abgeschlossen werden, weil das Ziellaufwerk \u201EExterne Festplatte (E:)\u201C "
        u"nicht mehr verfügbar ist. Schließen Sie das Laufwerk wieder an und wählen Sie \u201EWiederholen\u201C, "
        u"überspringen Sie das aktuelle Element oder brechen Sie die Sicherung ab. Bereits gesicherte Dateien "
        u"bleiben erhalten; beim nächsten Lauf werden nur die fehlenden Dateien übertragen. Die Protokolldatei "
        u"der Sicherung enthält die Namen aller Dateien, die nicht gesichert werden konnten.",
        {}, MSG_BUTTONS_RETRYSKIPABORT | MSG_ICON_WARNING, false);
}
