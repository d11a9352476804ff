#pragma once
// The two overlay identifiers: the first marks items the program has stored
// (status 1), the second stored items that changed since (status 2). Every
// question goes to the program; while one runs the named event
// "BrimvelRefreshFreeze" is reset, so the program holds back its requests to
// redraw the emblems until the answer is in.
#include <atomic>
#include <string>

#include "IBrimvelObject.h"
#include "ShellExtensionModule.h"
#include "platform/shell/ShellIconOverlay.h"

namespace shellext {

class CShellOverlayIconHandlerBase {
public:
    virtual ~CShellOverlayIconHandlerBase() = default;
    // S_OK when the program reports this handler's status for the item, else
    // S_FALSE (also when the program is absent, slow, or shows no overlays).
    virtual HRESULT IsMemberOf(LPCWSTR path, DWORD attributes);
    // The image file beside the library, index 0; written only when it fits
    // with its terminator. S_OK either way.
    virtual HRESULT GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags);
    virtual HRESULT GetPriority(int* priority);
    virtual bool UseSecondIcon() = 0;
    virtual LONG GetMatchStatus() = 0;

private:
    // The answer over the process's one direct connection.
    HRESULT askDirectly(BSTR path, DWORD attributes);
    // The answer through the process's one bounded worker.
    HRESULT askThroughWorker(BSTR path, DWORD attributes);
    HRESULT answerFor(IBrimvelObject* server, BSTR path, DWORD attributes);
};

// True when the program shows overlays and may be started; a failed call
// counts as false.
bool OverlaysEnabled(IBrimvelObject* server);

// The folder of the loaded extension library with its final "/", empty when
// it cannot be found.
std::string FindExtensionFolder();

// What one IShellIconOverlayIdentifier object of either class shares: its
// reference count, the module lock, and handing the calls to its handler.
class OverlayIdentifierObject : public IShellIconOverlayIdentifier, private ModuleLock {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    HRESULT IsMemberOf(LPCWSTR path, DWORD attributes) override { return handler().IsMemberOf(path, attributes); }
    HRESULT GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags) override {
        return handler().GetOverlayInfo(iconFile, size, index, flags);
    }
    HRESULT GetPriority(int* priority) override { return handler().GetPriority(priority); }

protected:
    ~OverlayIdentifierObject() override = default;
    virtual CShellOverlayIconHandlerBase& handler() = 0;

private:
    std::atomic<ULONG> references_{1};
};

class CShellOverlayIconHandler final : public OverlayIdentifierObject {
public:
    class CShellOverlayIconHandlerImpl final : public CShellOverlayIconHandlerBase {
    public:
        bool UseSecondIcon() override { return false; }
        LONG GetMatchStatus() override { return 1; }
    };
    static HRESULT Create(REFIID iid, void** object);

private:
    CShellOverlayIconHandlerBase& handler() override { return impl_; }
    CShellOverlayIconHandlerImpl impl_;
};

class CShellOverlayIconHandler2 final : public OverlayIdentifierObject {
public:
    class CShellOverlayIconHandlerImpl final : public CShellOverlayIconHandlerBase {
    public:
        bool UseSecondIcon() override { return true; }
        LONG GetMatchStatus() override { return 2; }
    };
    static HRESULT Create(REFIID iid, void** object);

private:
    CShellOverlayIconHandlerBase& handler() override { return impl_; }
    CShellOverlayIconHandlerImpl impl_;
};

// Hands the module how objects of the two classes are made.
void InstallOverlayIconHandlers();

}  // namespace shellext
