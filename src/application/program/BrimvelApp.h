#pragma once
// The program's application object: InitInstance starts a run in a fixed
// order of numbered steps, decides from the command line which kind of run it
// is, keeps the program to one instance and runs the main window; ExitInstance
// shuts down in a fixed order for every kind of run.
#include <functional>
#include <memory>
#include <vector>

#include "application/automation/AutomationShellNotifier.h"
#include "application/mainwindow/MainWindow.h"
#include "application/program/RealtimeAppLayer.h"

namespace platform::gui {
class CloseSignals;
}

namespace application {

class CBrimvelCommandLineInfo;

struct AppEnvironment {
    CString programFolder;
    // The command line after the program's name.
    std::vector<CString> arguments;
    // Builds the main window of a normal run.
    MainWindowFactory makeMainWindow;
};

class CBrimvelApp : public RealtimeAppLayer {
public:
    enum class Phase { Start, Exit };
    // Told each numbered step as it begins (diagnostics and tests).
    using StepObserver = std::function<void(Phase phase, int step)>;

    explicit CBrimvelApp(AppEnvironment environment);
    ~CBrimvelApp() override;

    // FALSE, except for a run with "UnloadInvisible", which gives that
    // step's answer.
    BOOL InitInstance() override;
    // The exit code of the process.
    int ExitInstance() override;

    // Starts the settings. A failure that throws is shown and start-up goes
    // on (true); false only when the settings could not be had.
    bool InitializeSettings();
    // Whether "libbrimext.so" beside the program is of the program's version.
    bool CheckShellExtensionVersion();
    // False, with a stderr line and exit status 1, when the runtime folder
    // (which holds the named events) is not this user's private folder.
    bool CheckRuntimeFolder();
    // The same for the folder of the machine-wide events, where the group
    // "brimvel" makes them machine-wide.
    bool CheckGlobalFolder();
    // Leaves the files and folders of the data and the configuration
    // folders to the user alone (a stderr line when one cannot be); the
    // instance run does it first.
    void NarrowOwnFolders();
    // 0 when this run is the first instance and goes on, 1 when it ends.
    int CheckSingleInstance();
    // Closes a running instance: 1 when none ran, else 0 once it ended.
    int UnloadInvisible();

    void setStepObserver(StepObserver observer) { observer_ = std::move(observer); }
    // Whether this run held the instance events (and so owns the
    // temporary folders).
    bool heldInstance() const { return heldInstance_; }
    // The first instance's events exist until its process has ended, which
    // is what a run with "UnloadInvisible" waits for: once the application
    // has exited, the process's main gives their handles up unclosed, and
    // the end of the process releases them. A process that runs several
    // applications one after another (the tests) must not call it.
    void keepInstanceEventsUntilProcessEnd();

protected:
    HWND mainWindowHandle() const override;

private:
    // Steps 13 to 22.
    void runMainWindow(const CBrimvelCommandLineInfo& info);
    void runGuarded(const CBrimvelCommandLineInfo& info);
    void convertSettings(const CBrimvelCommandLineInfo& info);
    void reach(Phase phase, int step);

    AppEnvironment environment_;
    StepObserver observer_;
    std::unique_ptr<MainWindow> mainDialog_;
    // The class library's main-window pointer: set while the main window is
    // the application's.
    MainWindow* mainWnd_ = nullptr;
    bool curlReady_ = false;
    bool heldInstance_ = false;
    AutomationShellNotifier shellNotifier_;
    bool notifierInstalled_ = false;
    // From the main window's start to the application's end.
    std::unique_ptr<platform::gui::CloseSignals> closeSignals_;
};

}  // namespace application
