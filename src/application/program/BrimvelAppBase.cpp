/*
 * Sets up and tears down what every run shares, and loads the dictionary. InitInstance brings up
 * OLE, the hand cursor, this object as the toolkit host and the XML layer in that order.
 * ExitInstance undoes them in reverse, and the flags oleInitialized_ and hostInstalled_ make it
 * undo only what a failed InitInstance got to. LoadDictionary is meant to be called before the
 * settings exist and again after them.
 */
#include "application/program/BrimvelAppBase.h"

#include <algorithm>
#include <filesystem>

#include "application/settings/LanguageLocale.h"
#include "platform/com/Com.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/Event.h"
#include "platform_gui/ui/Cursors.h"
#include "settings/Settings.h"
#include "settings/SettingsTools.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "shared/Trace.h"
#include "xml/DOMImplementationLoader.h"
#include "xml/LangDictionary.h"
#include "xml/XmlDocument.h"

namespace application {

namespace {

constexpr const char16_t* kCommonProfile = u"BrimvelCommonProfile";

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool fileExists(const CString& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path.toUtf8()), error);
}

void showStartupBox(const char16_t* text, UINT type) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.caption = u"Brimvel";
    request.type = type;
    platform::showMessageBox(request);
}

}  // namespace

CBrimvelAppBase::CBrimvelAppBase(const CString& programFolder, const CString& commandLine)
    : programFolder_(programFolder), commandLine_(commandLine) {}

CBrimvelAppBase::~CBrimvelAppBase() {
    if (hostInstalled_) PrettyUI::setToolkitHost(nullptr);
}

// When OLE fails, the host is not yet installed, so a later ExitInstance skips both undo steps.
BOOL CBrimvelAppBase::InitInstance() {
    trace(u"Application started, command line: %s", commandLine_);
    installSETranslator();
    // The wide-character layer of old Windows has no counterpart: the
    // program is always "NT".
    if (FAILED(OleInitialize(nullptr))) {
        showStartupBox(u"COM initialization failed.", MB_OK);
        return FALSE;
    }
    oleInitialized_ = true;
    LoadHandCursor();
    PrettyUI::setToolkitHost(this);
    hostInstalled_ = true;
    xml::initialize();
    return TRUE;
}

int CBrimvelAppBase::ExitInstance() {
    DOMImplementationLoader::release();
    CLangDictionary::Destroy();
    if (hostInstalled_) {
        PrettyUI::setToolkitHost(nullptr);
        hostInstalled_ = false;
    }
    if (oleInitialized_) {
        OleUninitialize();
        oleInitialized_ = false;
    }
    // exitCode_ is whatever a derived run set before, such as 1 for a failed check.
    return exitCode_;
}

CString CBrimvelAppBase::dictionaryPath() const {
    const CString beside = programFolder_ + u"/brimvel.xml";
    return fileExists(beside) ? beside : xml::dictionaryFilePath();
}

bool CBrimvelAppBase::LoadDictionary(bool beforeSettings) {
    // An existing dictionary is kept as it is, with its language. A caller that wants the
    // configured language must destroy it first.
    if (CLangDictionary::Exists()) return true;
    if (!beforeSettings) settings::tools::ApplyInstallLanguage();
    const CString path = dictionaryPath();
    try {
        CLangDictionary::Create(path);
    } catch (const CEasyException&) {
        return false;
    }
    CString language = u"English";
    if (!beforeSettings) {
        const CString configured = settings::get<CString>(u"Default GUI Language", kCommonProfile);
        const std::vector<CString> names = CLangDictionary::Instance().GetLangNames();
        // A configured name that the dictionary lacks is replaced: "English" is used and written
        // back to the common profile.
        if (std::find(names.begin(), names.end(), configured) != names.end())
            language = configured;
        else
            settings::set<CString>(u"Default GUI Language", language, kCommonProfile);
    }
    CLangDictionary::Instance().SetLanguage(language);
    // Dates and numbers follow the language from its first load on.
    dialogs::followLanguageConventions();
    CLangDictionary::Instance().LoadLanguage();
    trace(u"[ CBrimvelAppBase::LoadDictionary ] <trace> dictionary successfully loaded from file %s.", path);
    return true;
}

void CBrimvelAppBase::LoadHandCursor() {
    // The system's cursors are shared and never destroyed.
    handCursor_ = LoadCursor(nullptr, IDC_HAND);
}

void CBrimvelAppBase::SetUseOverlayIcons(bool use) {
    settings::set<bool>(u"Use Overlay Icons", use, u"__CurrentUser_PROFILE_ID__");
}

bool CBrimvelAppBase::isExitSignalled() const {
    // Polls with a zero timeout. A run that never created the exit event always gets false.
    return !exitEvent_.isInvalid() && WaitForSingleObject(exitEvent_.get(), 0) == WAIT_OBJECT_0;
}

HWND CBrimvelAppBase::mainWindow() const {
    return mainWindowHandle();
}

}  // namespace application
