/*
 * Maps the current user's language setting to a help page name and finds that page in a folder,
 * falling back to English.html. ShowHelp picks the folder, HelpFilePath checks that the page
 * exists there, and GetHelpFileName reads the setting that HelpFileNameOf looks up. The page is
 * opened through an opener that setHelpOpener can replace; without one, the desktop opens it.
 */
#include "application/program/Help.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <utility>

#include "platform/files/Folders.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"

namespace application {

namespace {

// Built on first use and empty until setHelpOpener fills it; while it is empty, ShowHelp falls
// back to openWithDesktop.
HelpOpener& opener() {
    static HelpOpener installed;
    return installed;
}

bool openWithDesktop(const CString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.toUtf8())));
}

}  // namespace

CString HelpFileNameOf(const CString& languageName) {
    static const std::pair<const char16_t*, const char16_t*> kFiles[] = {
        {u"English", u"English.html"},
        {u"Deutsch", u"deutsch.html"},
        {u"Dansk", u"Dansk.html"},
        {u"Français", u"francais.html"},
        {u"Italiano", u"Italiano.html"},
        {u"Norsk", u"Norsk.html"},
        {u"Svenska", u"Svenska.html"},
        {u"Suomi", u"Suomi.html"},
        {u"简体中文", u"chinese_simplified.html"},
        {u"繁體中文", u"chinese_traditional.html"},
        {u"ภาษาไทย", u"thai.html"},
        {u"日本語", u"japanese.html"},
    };
    // The match is exact. Any name not in the table ends with English.html.
    for (const auto& [name, file] : kFiles)
        if (languageName == name) return file;
    return u"English.html";
}

CString GetHelpFileName() {
    CString language = u"English";
    try {
        language = settings::get<CString>(u"Current Language", u"__CurrentUser_PROFILE_ID__");
    } catch (...) {
        // Without settings or a current user the English help is shown.
    }
    return HelpFileNameOf(language);
}

CString HelpFilePath(const CString& folder) {
    CString base = folder;
    // A slash is added only when missing, so "/opt/app" and "/opt/app/" both give
    // "/opt/app/deutsch.html".
    if (base.IsEmpty() || base[base.GetLength() - 1] != u'/') base += u'/';
    const CString file = base + GetHelpFileName();
    std::error_code error;
    // A filesystem error is caught in error rather than thrown and counts as a missing page.
    // English.html is then returned without a check.
    if (std::filesystem::exists(std::filesystem::path(file.toUtf8()), error)) return file;
    return base + u"English.html";
}

void ShowHelp() {
    // A program run from its build folder has the pages beside it.
    CString folder = platform::folders::executableFolder();
    std::error_code error;
    // The English page decides the folder because it is the fallback that HelpFilePath returns
    // unchecked.
    if (!std::filesystem::exists(std::filesystem::path((folder + u"/English.html").toUtf8()), error))
        folder = platform::folders::installedDataFolder();
    const CString path = HelpFilePath(folder);
    const bool opened = opener() ? opener()(path) : openWithDesktop(path);
    // Without a browser the user can still open the page by hand.
    if (!opened)
        dialogs::ShowMessage(u"MsgHelpPageNotOpened", path, MSG_BUTTONS_OK | MSG_ICON_WARNING, true, nullptr);
}

void setHelpOpener(HelpOpener installed) {
    opener() = std::move(installed);
}

}  // namespace application
