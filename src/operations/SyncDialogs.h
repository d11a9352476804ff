#pragma once
// The questions an operation asks the user: each shows one message box of
// the program on the UI thread and keeps the button pressed. A question's
// result starts as the answer it gets without a user, so a box that never
// ran (no window, the UI gone) still leaves a defined answer.
#include <atomic>

#include "Functor.h"
#include "MultidiskBackupInfo.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/text/CString.h"

// True exactly while a question that may be answered by an arriving device
// (inserting the requested disc) is on screen. Set by the asking worker, read
// by the box on the UI thread.
extern std::atomic<bool> closeOnDeviceArrival;

class SyncOkCancelDialog : public RFunctor<int> {
public:
    // `key` is the dictionary key the text came from, or empty; it lets a
    // message-box script name the question. `argument` is what the key's
    // text was formatted with, so that the box can build it again safely.
    explicit SyncOkCancelDialog(const CString& text, const CString& key = {}, const CString& argument = {})
        : SyncOkCancelDialog(text, key, argument, MSG_BUTTONS_OKCANCEL | MSG_ICON_QUESTION) {}
    // The questions with other buttons derive from it.
    virtual ~SyncOkCancelDialog() = default;

    void operator()() override;
    // The box as it is shown.
    platform::MessageBoxRequest request() const;
    // Takes the answer of a run without a user.
    void answerWithoutUser();

    CString text;
    CString key;
    CString argument;

protected:
    SyncOkCancelDialog(const CString& text, const CString& key, const CString& argument, UINT style);

private:
    UINT style_;
};

class SyncRetryCancelDialog : public SyncOkCancelDialog {
public:
    explicit SyncRetryCancelDialog(const CString& text, const CString& key = {}, const CString& argument = {})
        : SyncOkCancelDialog(text, key, argument, MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING) {}
};

class SyncYesNoDialog : public SyncOkCancelDialog {
public:
    explicit SyncYesNoDialog(const CString& text, const CString& key = {}, const CString& argument = {})
        : SyncOkCancelDialog(text, key, argument, MSG_BUTTONS_YESNO | MSG_ICON_QUESTION) {}
};

// Retry 1, Skip 2, Abort 3.
class SyncRetrySkipAbort : public RFunctor<int> {
public:
    explicit SyncRetrySkipAbort(const CString& text);
    void operator()() override;
    platform::MessageBoxRequest request() const;
    void answerWithoutUser();

    CString text;
};

// Three literal captions; results 1, 2, 3 in caption order.
class SyncCustom3ButtonDialog : public RFunctor<int> {
public:
    SyncCustom3ButtonDialog(const CString& text, const CString& caption1, const CString& caption2,
                            const CString& caption3, const CString& key = {}, const CString& argument = {});
    void operator()() override;
    platform::MessageBoxRequest request() const;
    void answerWithoutUser();

    CString text;
    CString caption1;
    CString caption2;
    CString caption3;
    CString key;
    CString argument;
};

// A message with an OK button; nothing to answer.
class SyncMessageDialog : public Functor {
public:
    explicit SyncMessageDialog(const CString& text, const CString& key = {}, const CString& argument = {})
        : text(text), key(key), argument(argument) {}
    void operator()() override;
    platform::MessageBoxRequest request() const;
    void answerWithoutUser();

    CString text;
    CString key;
    CString argument;
};

// The restore's overwrite question: Overwrite 1, Skip 2, Skip all 3,
// Overwrite all 4. Without a user: Skip all.
class SyncOverwriteFileDialog : public RFunctor<int> {
public:
    // With textIsKey the text is a dictionary key, used as a format for the
    // argument.
    SyncOverwriteFileDialog(const CString& text, const CString& argument, bool textIsKey);
    void operator()() override;
    platform::MessageBoxRequest request() const;
    void answerWithoutUser();

    CString text;
    CString argument;
    bool textIsKey;
};

// The temporary-password dialog (dialogs::AskTempPassword); true on OK, with
// the password stored in the referenced text. Without a user: false.
class SyncTempPasswordDialog : public RFunctor<bool> {
public:
    SyncTempPasswordDialog(const CString& promptKey, CString& password) : promptKey(promptKey), password(password) {}
    void operator()() override;
    void answerWithoutUser();

    CString promptKey;
    CString& password;
};

// The folder browser (dialogs::BrowseForFolder); the chosen folder, empty
// when cancelled or without a user.
class SyncBrowseForFolderDialog : public RFunctor<CString> {
public:
    explicit SyncBrowseForFolderDialog(const CString& initialFolder) : initialFolder(initialFolder) {}
    void operator()() override;
    void answerWithoutUser();

    CString initialFolder;
};

// The multi-disc dialog (dialogs::CMultidiskBackupDialog): true when the user
// goes on. Without a user: false.
class SyncMultidiskBackupDialog : public RFunctor<bool> {
public:
    explicit SyncMultidiskBackupDialog(const MultidiskBackupInfo& info) : info(info) {}
    void operator()() override;
    void answerWithoutUser();

    MultidiskBackupInfo info;
};
