#pragma once
// IBrimvelObject for the extension's callers: each call goes to the worker
// (ProxyWorker.h), and the caller waits for it at most the worker's bound.
// The object keeps its own copies of its arguments until the worker ran the
// call, since a caller that stopped waiting may free its own.
#include <atomic>

#include "IBrimvelObject.h"
#include "ProxyWorker.h"

namespace shellext {

class ProxyAsyncBrimvelObject final : public IBrimvelObject {
public:
    enum CallType : int32_t {
        kAddBackupItem = 0,
        kMakeBackup = 1,
        kGetDictionaryMessage = 2,
        kGetItemBackupStatus = 3,
        kRemoveBackupItem = 4,
        kItemExists = 5,
        kGetUseOverlayIcons = 6,
        kGetStartProhibited = 7,
        kShowBackupWizard = 8,
    };

    // With one reference, not busy. Past `deadline` its calls are refused,
    // and before it each waits no longer than until then.
    explicit ProxyAsyncBrimvelObject(Deadline deadline = Deadline::max()) : deadline_(deadline) {}

    // IBrimvelObject's id only.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    // E_PENDING at once while this object's previous call is still on the
    // worker, the worker is busy or the deadline has passed. Methods without a result: the program's
    // answer, or E_PENDING when the worker did not finish within the bound.
    // Methods with a result: the answer, the out parameter set only on
    // success; E_FAIL when the worker did not finish in time.
    HRESULT AddBackupItem(BSTR path) override;
    HRESULT MakeBackup(BSTR path) override;
    HRESULT GetDictionaryMessage(BSTR id, BSTR* res) override;
    HRESULT GetItemBackupStatus(BSTR path, LONG fileAttr, LONG* res) override;
    HRESULT RemoveBackupItem(BSTR path) override;
    HRESULT ItemExists(BSTR path, VARIANT_BOOL* res) override;
    HRESULT GetUseOverlayIcons(VARIANT_BOOL* bVal) override;
    HRESULT GetStartProhibited(VARIANT_BOOL* bVal) override;
    HRESULT ShowBackupWizard(BSTR path) override;

    // On the worker: runs the call on the program's object, stores its
    // answer, clears busy and drops the worker's reference.
    HRESULT Dispatch(IBrimvelObject* server);
    // On the worker: the call ends unrun with E_FAIL (no program).
    void Abandon();

private:
    ~ProxyAsyncBrimvelObject() override = default;

    // E_PENDING when refused at once, else S_OK with the call submitted.
    HRESULT Begin(CallType type, BSTR path, BSTR messageId, LONG attributes);
    enum class Outcome { Refused, Finished, TimedOut };
    // Hands the call to the worker and waits for it within the bound;
    // Refused when another caller got the worker first.
    Outcome Submit();
    // After a successful Begin: the stored result once the worker ran the
    // call; E_PENDING when refused, `late` when it outlasted the bound.
    HRESULT Await(HRESULT late);
    HRESULT Command(CallType type, BSTR path);
    HRESULT Flag(CallType type, BSTR path, VARIANT_BOOL* res);
    HRESULT Run(IBrimvelObject* server);
    void Finish(HRESULT result);

    std::atomic<LONG> references_{1};
    const Deadline deadline_;
    _bstr_t path_;
    _bstr_t messageId_;
    LONG attributes_ = 0;
    _bstr_t textResult_;
    LONG statusResult_ = 0;
    VARIANT_BOOL flagResult_ = VARIANT_FALSE;
    std::atomic<HRESULT> storedResult_{E_FAIL};
    std::atomic<bool> busy_{false};
    CallType callType_ = kAddBackupItem;
};

}  // namespace shellext
