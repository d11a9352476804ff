#pragma once
// An operation event sink that hands every event on to another sink, so that
// a caller can stand between an operation and the window that watches it.
#include "IBackupHandlerEvents.h"

namespace Activity {

class BackupHandlerTranslator : public IBackupHandlerEvents {
public:
    // A null inner sink drops every event.
    explicit BackupHandlerTranslator(IBackupHandlerEvents* inner = nullptr) : m_pInner(inner) {}
    BackupHandlerTranslator(const BackupHandlerTranslator&) = delete;
    BackupHandlerTranslator& operator=(const BackupHandlerTranslator&) = delete;

    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override;
    void onStatus(const CString& text) override;
    void onFinished(AbstractOperation* operation) override;
    // Without an inner sink the functor does not run: nobody could show it.
    void runSync(Functor* functor) override;

    virtual ~BackupHandlerTranslator() = default;

protected:
    IBackupHandlerEvents* m_pInner;
};

}  // namespace Activity
