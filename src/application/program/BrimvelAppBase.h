#pragma once
// The application object's platform layer: the instance event and the exit
// event of the running instance, the start-up steps every run shares, the
// dictionary, and the answers the skinned toolkit asks of the application.
#include "platform/process/Handles.h"
#include "platform/text/CString.h"
#include "prettyui/ToolkitHost.h"
#include "shared/SmartHandle.h"

namespace application {

inline constexpr const char16_t* kInstanceEventName = u"Brimvel";
inline constexpr const char16_t* kExitEventName = u"BrimvelCloseInvisibleSignal";

class CBrimvelAppBase : public PrettyUI::ToolkitHost {
public:
    // `programFolder` is the folder the program's own files lie in,
    // `commandLine` the words the program was started with.
    CBrimvelAppBase(const CString& programFolder, const CString& commandLine);
    ~CBrimvelAppBase() override;
    CBrimvelAppBase(const CBrimvelAppBase&) = delete;
    CBrimvelAppBase& operator=(const CBrimvelAppBase&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // Creates the dictionary once and selects its language: English before
    // the settings exist, after them the common profile's "Default GUI
    // Language". False when the dictionary file cannot be read.
    bool LoadDictionary(bool beforeSettings);
    void LoadHandCursor();
    void SetUseOverlayIcons(bool use);

    HANDLE instanceEvent() const { return instanceEvent_.get(); }
    HANDLE exitEvent() const { return exitEvent_.get(); }
    const CString& programFolder() const { return programFolder_; }

    // PrettyUI::ToolkitHost
    bool isExitSignalled() const override;
    HWND mainWindow() const override;
    HCURSOR handCursor() const override { return handCursor_; }
    RealtimeBackup::ItemChangeMonitor* itemChangeMonitor() const override { return nullptr; }

protected:
    // The window other parts see as the application's; null while there is
    // none.
    virtual HWND mainWindowHandle() const = 0;
    // The dictionary beside the program, else where the installation keeps it.
    CString dictionaryPath() const;

    SmartHandle<HANDLE, CloseHandle> instanceEvent_;
    SmartHandle<HANDLE, CloseHandle> exitEvent_;
    int32_t exitCode_ = 0;

private:
    CString programFolder_;
    CString commandLine_;
    HCURSOR handCursor_ = nullptr;
    bool oleInitialized_ = false;
    bool hostInstalled_ = false;
};

// The running program's application object; null outside a run.
class CBrimvelApp;
CBrimvelApp* GetApp();

}  // namespace application
