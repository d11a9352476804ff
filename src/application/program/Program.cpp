#include "application/program/Program.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "application/dialogs/MultidiskBackupDlg.h"
#include "application/dialogs/SkinnedPromptDialogs.h"
#include "application/pickers/BrowseStorageDialog.h"
#include "application/pickers/DialogChoosers.h"
#include "application/pickers/MailClientFolderSource.h"
#include "application/program/BrimvelApp.h"
#include "application/program/BrimvelCommandLineInfo.h"
#include "application/settings/LanguageLocale.h"
#include "application/update/AutoUpdate.h"
#include "application/wizard/WizardPageOptions.h"
#include "application/wizard/WizardPageSource.h"
#include "application/wizard/WizardPageTarget.h"
#include "devices/DeviceServices.h"
#include "devices/DriveChecker.h"
#include "express/ExpressRecords.h"
#include "filesystem/FileSystemItems.h"
#include "operations/OperationQueue.h"
#include "operations/StorageServices.h"
#include "outlook/OutlookErrors.h"
#include "outlook/OutlookRecords.h"
#include "platform/devices/DeviceMonitor.h"
#include "platform/errors/StructuredException.h"
#include "platform/files/Folders.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/session/SessionEnd.h"
#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "prettyui/dialogs/IEDialog.h"
#include "prettyui/dialogs/SkinnedMessageBoxService.h"
#include "shared/CrashHandler.h"

namespace application {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Without one Qt would abort the process with a message about plugins.
bool hasDisplay() {
    return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

bool isUtilityRun(const std::vector<CString>& arguments) {
    CBrimvelCommandLineInfo info;
    ParseCommandLine(info, arguments);
    return info.isUtilityRun();
}

void showOutlookErrorPage(const CString& path) {
    // Nobody would close it: the run would wait for good.
    if (platform::nonInteractiveRun()) {
        std::fprintf(stderr, "brimvel: Outlook error page not shown without a user: %s\n", path.toUtf8().c_str());
        return;
    }
    dialogs::IEDialog dialog;
    dialog.m_strURL = path;
    dialog.DoModal();
}

}  // namespace

bool installProgramFonts() {
    // Without the dictionary's fonts every skinned control would draw in the
    // stock system font, bold and wider than the texts were laid out for.
    dialogs::followLanguageConventions();
    return platform::gui::installDictionaryFonts();
}

int runProgram(int argc, char** argv, const MainWindowFactory& makeMainWindow, platform::DeviceMonitor* devices) {
    std::set_terminate(terminateHandler);
    SetUnhandledExceptionFilter(silentExceptionFilter);

    AppEnvironment environment;
    environment.programFolder = platform::folders::executableFolder();
    for (int i = 1; i < argc; ++i) environment.arguments.push_back(CString::fromUtf8(argv[i]));
    environment.makeMainWindow = makeMainWindow;

    const bool utility = isUtilityRun(environment.arguments);
    if (!utility && !hasDisplay()) {
        std::fputs("brimvel: no display to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    std::unique_ptr<QCoreApplication> qt;
    if (utility)
        qt = std::make_unique<QCoreApplication>(argc, argv);
    else
        qt = std::make_unique<QApplication>(argc, argv);
    return runApplication(std::move(environment), devices, true);
}

int runApplication(AppEnvironment environment, platform::DeviceMonitor* devices, bool wholeProcess) {
    const bool utility = isUtilityRun(environment.arguments);
    platform::gui::QtUiDispatcher dispatcher;
    platform::setUiDispatcher(&dispatcher);
    if (!utility) installProgramFonts();
    // A utility run has no widgets: its few boxes are answered on stderr.
    dialogs::SkinnedMessageBoxService boxes;
    if (!utility) platform::setMessageBoxService(&boxes);
    if (!utility) setOutlookErrorPageViewer(showOutlookErrorPage);
    // File, folder and drive icons from the desktop's theme, and the
    // program's own icons for the items below the UI.
    std::optional<platform::gui::IconService> icons;
    if (!utility) platform::setIconProvider(&icons.emplace());
    std::unique_ptr<platform::gui::SessionEndSource> sessionEnd;
    std::unique_ptr<platform::gui::SessionControl> sessionControl;
    if (!utility) {
        sessionEnd = platform::gui::makeDesktopSessionEndSource();
        sessionControl = platform::gui::makeLogindSessionControl();
        platform::gui::setSessionEndSource(sessionEnd.get());
        platform::gui::setSessionControl(sessionControl.get());
    }

    std::optional<platform::gui::DeviceArrivalBroadcast> deviceBroadcast;
    if (!utility && devices) {
        deviceBroadcast.emplace(*devices);
        devices->start();
    }

    std::optional<dialogs::FileTypesDialogChooser> fileTypesChooser;
    std::optional<dialogs::FoldersDialogChooser> foldersChooser;
    std::optional<dialogs::StorageBrowserDialog> storageBrowser;
    std::optional<dialogs::MailClientFolderSource> mailFolderSource;
    std::optional<dialogs::SkinnedPromptDialogs> prompts;
    std::optional<dialogs::MultidiskBackupPrompt> discPrompt;
    if (!utility) {
        fileTypesChooser.emplace();
        foldersChooser.emplace();
        storageBrowser.emplace();
        mailFolderSource.emplace();
        prompts.emplace();
        discPrompt.emplace();
        Wizard::RegisterSourcePage();
        Wizard::RegisterTargetPage();
        Wizard::RegisterOptionsPage();
    }

    // The storage format's item classes, and the target, the local cache and
    // the storage user as the operations reach them, before any run.
    registerFileSystemItems();
    registerOutlookRecords();
    registerExpressRecords();
    installDeviceServices();
    int status = 0;
    {
        CBrimvelApp app(std::move(environment));
        app.InitInstance();
        status = app.ExitInstance();
        // The teardown below still belongs to the running instance.
        if (wholeProcess) app.keepInstanceEventsUntilProcessEnd();
    }
    // The window stops the drive checker without waiting and leaves the
    // queue's worker idle and the update check paused: these threads are
    // joined before the program ends.
    stopOperationThread();
    CDriveChecker::Stop(false);
    CAutoUpdate::Shutdown();
    if (devices) devices->stop();
    deviceBroadcast.reset();
    setStorageServices(nullptr);
    setOutlookErrorPageViewer(nullptr);
    platform::setIconProvider(nullptr);
    platform::gui::setSessionControl(nullptr);
    platform::gui::setSessionEndSource(nullptr);
    platform::setMessageBoxService(nullptr);
    platform::setUiDispatcher(nullptr);
    return status;
}

}  // namespace application
