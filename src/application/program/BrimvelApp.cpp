#include "application/program/BrimvelApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "application/automation/AutomationServer.h"
#include "application/program/BrimvelCommandLineInfo.h"
#include "application/program/UserInstanceChecker.h"
#include "devices/disc/DVDDevice.h"
#include "devices/ftp/CurlGlobal.h"
#include "lockfiles/VSSWrapperInterface.h"
#include "outlook/OutlookInstallation.h"
#include "platform/com/ComError.h"
#include "platform/com/ModuleVersion.h"
#include "platform/errors/LastError.h"
#include "platform/errors/StructuredException.h"
#include "platform/files/Folders.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/Event.h"
#include "platform/process/Process.h"
#include "platform_gui/session/CloseSignals.h"
#include "settings/ModesSupport.h"
#include "settings/Settings.h"
#include "settings/SettingsConverter.h"
#include "shared/ApiErrorText.h"
#include "shared/CrashHandler.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/ProcessFlags.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/TempFiles.h"
#include "shared/UserAccounts.h"
#include "xml/LangDictionary.h"

namespace application {

namespace {

constexpr const char16_t* kCommonProfile = u"BrimvelCommonProfile";
constexpr auto kUnloadPollInterval = std::chrono::milliseconds(100);
constexpr auto kUnloadSettleTime = std::chrono::milliseconds(250);

CBrimvelApp* theApp = nullptr;

int showBox(const CString& text, const CString& caption, UINT type) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    return platform::showMessageBox(request);
}

// A caught failure of start-up: for the developer, then for the user.
void reportFailure(const CString& text, const char16_t* caption) {
    OutputDebugStringW(text);
    showBox(text, caption, MB_OK);
}

CString joinWords(const std::vector<CString>& words) {
    CString line;
    for (const CString& word : words) {
        if (!line.IsEmpty()) line += u' ';
        line += word;
    }
    return line;
}

// What keeps the runtime folder from being this user's private folder, in
// words; empty once it is one. Without XDG_RUNTIME_DIR it lies in /tmp,
// where anyone may have made it first.
std::string runtimeFolderProblem(const CString& folder) {
    if (platform::folders::ensurePrivateFolder(folder)) return {};
    const DWORD error = GetLastError();
    struct stat st {};
    if (lstat(folder.toUtf8().c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return "it is a link";
        if (!S_ISDIR(st.st_mode)) return "it is not a folder";
        if (st.st_uid != geteuid()) return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    std::u16string text;
    if (!platform::systemMessageText(error, text)) return "error " + std::to_string(error);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    return CString(text).toUtf8();
}

std::string versionText(uint64_t version) {
    return std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF) + "." +
           std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string(version & 0xFFFF);
}

}  // namespace

CBrimvelApp* GetApp() {
    return theApp;
}

CBrimvelApp::CBrimvelApp(AppEnvironment environment)
    : RealtimeAppLayer(environment.programFolder, joinWords(environment.arguments)),
      environment_(std::move(environment)) {
    theApp = this;
}

CBrimvelApp::~CBrimvelApp() {
    if (notifierInstalled_) platform::setShellNotifier(nullptr);
    if (theApp == this) theApp = nullptr;
}

void CBrimvelApp::reach(Phase phase, int step) {
    if (observer_) observer_(phase, step);
}

HWND CBrimvelApp::mainWindowHandle() const {
    return mainWnd_ ? mainWnd_->GetSafeHwnd() : nullptr;
}

BOOL CBrimvelApp::InitInstance() {
    reach(Phase::Start, 1);
    std::set_terminate(terminateHandler);
    SetUnhandledExceptionFilter(silentExceptionFilter);
    // Step 2, the flag of the old Windows wide-character layer, is always
    // false here.
    if (!CheckRuntimeFolder()) return FALSE;
    reach(Phase::Start, 3);
    initUserAccounts();
    reach(Phase::Start, 4);
    // libcurl's global set-up also registers the FTP device with the device
    // factory; the disc device is registered beside it, so the factory builds
    // FTP and disc targets from here on.
    curlReady_ = FTP::initializeCurl();
    registerDiscDevice();
    reach(Phase::Start, 5);
    if (!CBrimvelAppBase::InitInstance()) return FALSE;
    reach(Phase::Start, 6);
    if (!LoadDictionary(true)) {
        showBox(u"The program's texts (brimvel.xml) cannot be read.", u"Brimvel", MB_ICONHAND);
        return FALSE;
    }
    reach(Phase::Start, 7);
    CBrimvelCommandLineInfo info;
    ParseCommandLine(info, environment_.arguments);
    if (info.m_nShellCommand == CCommandLineInfo::AppUnregister) {
        // Unregistering touches no setting and shows no window.
        reach(Phase::Start, 8);
        if (!UnregisterAutomationServer()) exitCode_ = 1;
        return FALSE;
    }
    if (info.m_unloadInvisible) {
        reach(Phase::Start, 9);
        return UnloadInvisible();
    }
    if (info.m_convertSettings) {
        reach(Phase::Start, 10);
        convertSettings(info);
        return FALSE;
    }
    reach(Phase::Start, 11);
    // From here on the program's redraw requests reach the file manager.
    platform::setShellNotifier(&shellNotifier_);
    notifierInstalled_ = true;
    StartItemMonitor();
    reach(Phase::Start, 12);
    if (!CheckGlobalFolder() || CheckSingleInstance() == 1) return FALSE;
    runMainWindow(info);
    return FALSE;
}

void CBrimvelApp::convertSettings(const CBrimvelCommandLineInfo& info) {
    const CBrimvelCommandLineInfo::ConvertSettingsParameters& words = info.m_convertSettingsParameters;
    compatibility::SettingsConverter converter({words.first, words.language});
    converter.Convert();
}

void CBrimvelApp::runMainWindow(const CBrimvelCommandLineInfo& info) {
    reach(Phase::Start, 13);
    NarrowOwnFolders();
    if (environment_.makeMainWindow) mainDialog_ = environment_.makeMainWindow();
    if (!mainDialog_) {
        std::fputs("brimvel: this build has no main window\n", stderr);
        return;
    }
    mainWnd_ = mainDialog_.get();
    try {
        runGuarded(info);
    } catch (const std::exception& e) {
        reportFailure(CString::fromUtf8(e.what()), u"An error occured");
    } catch (const _com_error& e) {
        const _bstr_t description = e.Description();
        reportFailure(description.length() != 0 ? CString(description) : CString(e.ErrorMessage()),
                      u"An error occured");
    } catch (const CEasyException& e) {
        reportFailure(e.GetText(true), u"An error occured");
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ CBrimvelApp::InitInstance ]", e);
        } catch (...) {
            // The report needs the settings; without them there is nobody to
            // tell.
        }
    } catch (...) {
        CString text;
        text.Format(u"\nUnknown exception is catched. GetLastError is: %x\n", GetLastError());
        reportFailure(text, u"An unknown error occured");
    }
    // Step 22.
    reach(Phase::Start, 22);
    mainWnd_ = nullptr;
    mainDialog_.reset();
    // The user is free for the next instance as soon as this one ends.
    UserInstanceChecker::release();
}

void CBrimvelApp::runGuarded(const CBrimvelCommandLineInfo& info) {
    reach(Phase::Start, 14);
    if (!InitializeSettings()) return;
    reach(Phase::Start, 15);
    settings::set<bool>(u"Outlook Debug Mode", info.m_debugOutlook, kCommonProfile);
    reach(Phase::Start, 16);
    settings::loadModesSupport();
    DisablePSTDisconnectDelay();
    reach(Phase::Start, 17);
    CLangDictionary::Destroy();
    LoadDictionary(false);
    if (info.m_nShellCommand == CCommandLineInfo::AppRegister) {
        // Registering comes after the settings and shows no window.
        reach(Phase::Start, 18);
        if (!RegisterAutomationServer()) exitCode_ = 1;
        return;
    }
    reach(Phase::Start, 19);
    if (!CheckShellExtensionVersion()) return;
    reach(Phase::Start, 20);
    if (settings::get<bool>(u"Prohibit Starting", kCommonProfile)) return;
    reach(Phase::Start, 21);
    setInvisibleMode(info.m_bRunEmbedded || info.m_bRunAutomated);
    // A logout or shutdown ends the program with SIGTERM: it closes the way
    // the exit event closes it, saving what the user changed. Kept to the
    // end of the run, so that a signal during the shut-down still lets
    // ExitInstance finish.
    HANDLE exit = exitEvent_.get();
    closeSignals_ = std::make_unique<platform::gui::CloseSignals>([exit] { SetEvent(exit); });
    mainDialog_->DoModal();
    CLangDictionary::Destroy();
}

bool CBrimvelApp::InitializeSettings() {
    CString text;
    try {
        bool created = false;
        if (!settings::initialize(created)) return false;
    } catch (const std::exception& e) {
        text = CString::fromUtf8(e.what());
    } catch (const CEasyException& e) {
        text = e.GetText(true);
    }
    if (!text.IsEmpty()) showBox(text, u"Brimvel", MB_OK);
    return true;
}

bool CBrimvelApp::CheckShellExtensionVersion() {
    const CString path = programFolder() + u"/libbrimext.so";
    const uint64_t own = platform::ownFileVersion();
    uint64_t extension = 0;
    const bool found = platform::readFileVersion(path, extension);
    if (found && extension == own) return true;
    // A silent end would look like a start that did nothing.
    std::fprintf(stderr, "brimvel: %s has version %s, the program %s; the program does not start\n",
                 path.toUtf8().c_str(), found ? versionText(extension).c_str() : "none (missing or unreadable)",
                 versionText(own).c_str());
    exitCode_ = 1;
    return false;
}

// The reports and cached icons name the user's files, and the remembered
// drives the user's volumes; an earlier version left them readable to
// others. A file that stays open is said, and the program runs on: its own
// new files are private anyway.
void CBrimvelApp::NarrowOwnFolders() {
    for (const CString& folder : {platform::folders::appData(), platform::folders::appConfig()}) {
        if (platform::folders::narrowFolder(folder)) continue;
        std::fprintf(stderr, "brimvel: not every file of the folder %s could be made private: %s\n",
                     folder.toUtf8().c_str(), getApiErrorText(GetLastError()).TrimRight().toUtf8().c_str());
    }
}

bool CBrimvelApp::CheckRuntimeFolder() {
    const CString folder = platform::folders::runtime();
    const std::string problem = runtimeFolderProblem(folder);
    if (problem.empty()) return true;
    // The instance events live there: a folder that is not ours must not
    // pass for another instance holding them, nor end the start silently.
    std::fprintf(stderr,
                 "brimvel: the runtime folder %s cannot be used: %s; the program does not start "
                 "(remove the folder, or set XDG_RUNTIME_DIR)\n",
                 folder.toUtf8().c_str(), problem.c_str());
    exitCode_ = 1;
    return false;
}

bool CBrimvelApp::CheckGlobalFolder() {
    const auto check = platform::events::checkGlobalFolder();
    if (!check || check->problem.empty()) return true;
    // The user's instance event lives there: another account's folder must
    // not pass for an instance of the user running.
    std::fprintf(stderr,
                 "brimvel: the machine-wide instance folder %s cannot be used: %s; the program does not start "
                 "(its owner or root must remove it)\n",
                 check->path.c_str(), check->problem.c_str());
    exitCode_ = 1;
    return false;
}

int CBrimvelApp::CheckSingleInstance() {
    HANDLE opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, kInstanceEventName);
    const DWORD openError = GetLastError();
    instanceEvent_.reset(opened);
    bool settingsTried = false;
    if (opened || openError == ERROR_ACCESS_DENIED) {
        settingsTried = true;
        if (InitializeSettings()) {
            if (opened) SetEvent(opened);
            return 1;
        }
    }
    HANDLE created = CreateEventW(nullptr, FALSE, FALSE, kInstanceEventName);
    const DWORD createError = GetLastError();
    instanceEvent_.reset(created);
    if (created && createError == ERROR_ALREADY_EXISTS) {
        // Another start created the event between our open and create: it is
        // the first instance, and this run is the second.
        if (!settingsTried && InitializeSettings()) SetEvent(created);
        return 1;
    }
    exitEvent_.reset(CreateEventW(nullptr, TRUE, FALSE, kExitEventName));
    if (!instanceEvent_.isInvalid() && !exitEvent_.isInvalid()) {
        heldInstance_ = true;
        return 0;
    }
    showBox(u"Cant initialize the program", u"Brimvel", MB_ICONHAND);
    return 1;
}

int CBrimvelApp::UnloadInvisible() {
    exitEvent_.reset(OpenEventW(EVENT_ALL_ACCESS, FALSE, kExitEventName));
    if (exitEvent_.isInvalid()) return 1;
    if (!SetEvent(exitEvent_.get())) return 0;
    // The instance holds its instance event until its process ends.
    for (;;) {
        std::this_thread::sleep_for(kUnloadPollInterval);
        HANDLE instance = OpenEventW(EVENT_MODIFY_STATE, FALSE, kInstanceEventName);
        if (!instance) break;
        CloseHandle(instance);
    }
    std::this_thread::sleep_for(kUnloadSettleTime);
    return 0;
}

void CBrimvelApp::keepInstanceEventsUntilProcessEnd() {
    if (!heldInstance_) return;
    instanceEvent_.set(nullptr);
    exitEvent_.set(nullptr);
}

int CBrimvelApp::ExitInstance() {
    reach(Phase::Exit, 1);
    // Only the instance's own run may delete them: a second start would
    // otherwise take the running instance's files away.
    if (heldInstance_) {
        for (const char16_t* folder : {u"brimvel", u"tmpdrop"}) {
            try {
                Util::Directory::RemoveTree(getTempFolder() + folder, false);
            } catch (...) {
                // Left for the next run.
            }
        }
    }
    reach(Phase::Exit, 2);
    VSSWrapperInterface::CleanUp();
    reach(Phase::Exit, 3);
    StopMonitors();
    reach(Phase::Exit, 4);
    RevokeAutomationObject();
    if (notifierInstalled_) platform::setShellNotifier(nullptr);
    notifierInstalled_ = false;
    reach(Phase::Exit, 5);
    settings::shutdown();
    reach(Phase::Exit, 6);
    if (curlReady_) FTP::cleanupCurl();
    curlReady_ = false;
    reach(Phase::Exit, 7);
    const int code = CBrimvelAppBase::ExitInstance();
    reach(Phase::Exit, 8);
    return code;
}

}  // namespace application
