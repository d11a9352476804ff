/*
 * Builds the message boxes for the question types in the header and runs them. A box question's
 * constructor sets `result` to the answer its request gets non-interactively. `operator()` shows
 * the box on screen and replaces `result` with the button pressed, and `answerWithoutUser` takes
 * the platform's answer for a run without a user. Every box is filled by `box()`, and `show()`
 * stamps the device-arrival flag onto it. The password, folder and disc dialogs call the `dialogs`
 * functions instead, and when there is no user they print the cancel to stderr.
 */
#include "SyncDialogs.h"

#include <cstdio>

#include "MultidiskBackupDialog.h"
#include "PromptDialogs.h"
#include "xml/LangDictionary.h"

// Starts false, so no box closes on a device arrival until a worker raises the flag for a disc
// question.
std::atomic<bool> closeOnDeviceArrival{false};

namespace {

platform::MessageBoxRequest box(const CString& text, const CString& key, const CString& argument, UINT style) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.key = key;
    request.argument = argument;
    request.style = style;
    return request;
}

// Only a question shown on screen can be answered by a device arrival.
int show(platform::MessageBoxRequest request) {
    // The flag is read only here, at show time. Requests built by `request()` for the
    // non-interactive or no-user answer never carry it.
    request.closeOnDeviceArrival = closeOnDeviceArrival.load();
    return platform::showMessageBox(request);
}

}  // namespace

SyncOkCancelDialog::SyncOkCancelDialog(const CString& text, const CString& key, const CString& argument, UINT style)
    : text(text), key(key), argument(argument), style_(style) {
    // Set before the functor is ever run, so a question that is never shown still has a defined
    // answer.
    result = platform::nonInteractiveAnswer(request());
}

platform::MessageBoxRequest SyncOkCancelDialog::request() const {
    return box(text, key, argument, style_);
}

void SyncOkCancelDialog::operator()() {
    result = show(request());
}

void SyncOkCancelDialog::answerWithoutUser() {
    result = platform::answerWithoutUser(request());
}

SyncRetrySkipAbort::SyncRetrySkipAbort(const CString& text) : text(text) {
    result = platform::nonInteractiveAnswer(request());
}

platform::MessageBoxRequest SyncRetrySkipAbort::request() const {
    // No key or argument: the box carries only the literal text.
    return box(text, {}, {}, MSG_BUTTONS_RETRYSKIPABORT | MSG_ICON_WARNING);
}

void SyncRetrySkipAbort::operator()() {
    result = show(request());
}

void SyncRetrySkipAbort::answerWithoutUser() {
    result = platform::answerWithoutUser(request());
}

SyncCustom3ButtonDialog::SyncCustom3ButtonDialog(const CString& text, const CString& caption1, const CString& caption2,
                                                 const CString& caption3, const CString& key, const CString& argument)
    : text(text), caption1(caption1), caption2(caption2), caption3(caption3), key(key), argument(argument) {
    result = platform::nonInteractiveAnswer(request());
}

platform::MessageBoxRequest SyncCustom3ButtonDialog::request() const {
    platform::MessageBoxRequest request = box(text, key, argument, MSG_BUTTONS_CUSTOM3 | MSG_ICON_QUESTION);
    // The results 1, 2 and 3 follow this caption order.
    request.customCaptions = {caption1, caption2, caption3};
    return request;
}

void SyncCustom3ButtonDialog::operator()() {
    result = show(request());
}

void SyncCustom3ButtonDialog::answerWithoutUser() {
    result = platform::answerWithoutUser(request());
}

platform::MessageBoxRequest SyncMessageDialog::request() const {
    return box(text, key, argument, MSG_BUTTONS_OK | MSG_ICON_SUCCESS);
}

void SyncMessageDialog::operator()() {
    // Nothing to answer: the button pressed is dropped.
    show(request());
}

void SyncMessageDialog::answerWithoutUser() {
    platform::answerWithoutUser(request());
}

SyncOverwriteFileDialog::SyncOverwriteFileDialog(const CString& text, const CString& argument, bool textIsKey)
    : text(text), argument(argument), textIsKey(textIsKey) {
    result = platform::nonInteractiveAnswer(request());
}

platform::MessageBoxRequest SyncOverwriteFileDialog::request() const {
    // With `textIsKey`, a key is translated and used as the format. An empty argument shows the
    // format as it is; otherwise it is formatted with the argument. Key and argument go into the
    // request only with `textIsKey`, since a literal text has no key.
    const CString format = textIsKey ? CLangDictionary::Translate(text) : text;
    return box(argument.IsEmpty() ? format : FormatString(format, argument), textIsKey ? text : CString(),
               textIsKey ? argument : CString(), MSG_BUTTONS_OVERWRITE | MSG_ICON_WARNING);
}

void SyncOverwriteFileDialog::operator()() {
    result = show(request());
}

void SyncOverwriteFileDialog::answerWithoutUser() {
    result = platform::answerWithoutUser(request());
}

void SyncTempPasswordDialog::operator()() {
    // The user types into a copy, so the referenced password changes only on OK. A cancel leaves
    // it as it was.
    CString entered = password;
    result = dialogs::AskTempPassword(promptKey, entered);
    if (result) password = entered;
}

void SyncTempPasswordDialog::answerWithoutUser() {
    std::fprintf(stderr, "brimvel: password prompt cancelled without a user\n");
    // The referenced password stays untouched.
    result = false;
}

void SyncBrowseForFolderDialog::operator()() {
    result = dialogs::BrowseForFolder(initialFolder);
}

void SyncBrowseForFolderDialog::answerWithoutUser() {
    std::fprintf(stderr, "brimvel: folder browser cancelled without a user\n");
    // An empty result means cancelled.
    result.Empty();
}

void SyncMultidiskBackupDialog::operator()() {
    result = dialogs::AskMultidiskBackup(info);
}

void SyncMultidiskBackupDialog::answerWithoutUser() {
    std::fprintf(stderr, "brimvel: disc request cancelled without a user\n");
    result = false;
}
