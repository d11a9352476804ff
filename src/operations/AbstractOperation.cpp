/*
 * Implements the operation base's progress and status reporting, abort checks, report lines and
 * questions to the user. Each progress or status call first looks for an abort along the parent
 * chain and then forwards to the sink, if one is attached. Each question builds a synchronous
 * dialog object, takes its text from the dictionary when asked to, and hands it to ask. ask shows
 * it on the UI thread through the sink, or lets it answer as a run without a user. Status texts
 * nest on a stack that StatusGuard pushes and pops, so a finished step brings back the text of the
 * step around it.
 */
#include "AbstractOperation.h"

#include "ChunkReadersLock.h"
#include "OperationHooks.h"
#include "StorageLock.h"
#include "SyncDialogs.h"
#include "backup/BackupStorageInfo.h"
#include "shared/BackupErrors.h"
#include "shared/Paths.h"
#include "xml/LangDictionary.h"

namespace {

// With translate set, the text is a dictionary key; otherwise it is shown exactly as given.
CString lookUp(const CString& text, bool translate) {
    return translate ? CLangDictionary::Translate(text) : text;
}

// Only a translated text keeps its key for the dialog; a literal text goes with an empty key.
CString keyOf(const CString& text, bool translate) {
    return translate ? text : CString();
}

// The format is looked up before the argument goes in, so the placeholder comes from the
// dictionary's text.
CString formatted(const CString& format, const CString& argument, bool translate) {
    return FormatString(lookUp(format, translate), argument);
}

// What the key's text was formatted with; a literal text carries its
// argument inside itself.
CString argumentOf(const CString& argument, bool translate) {
    return translate ? argument : CString();
}

// "name: text" as the report shows it: the name as the disk has it, also
// where the text repeats it.
CString reportLine(const CString& name, const CString& text) {
    const CString shown = ExpandPathVariables(name);
    CString line = text;
    // Only when expansion changed the name is each raw occurrence in the text replaced, so the
    // prefix and the text show the name the same way.
    if (shown != name) line.Replace(name, shown);
    return shown + u": " + line;
}

}  // namespace

// ProgressInfo gets the creation time; the device pointer taken by value is moved in rather than
// copied again.
AbstractOperation::AbstractOperation(std::shared_ptr<Device> device, const CString& profile, ULONGLONG created)
    : ProgressInfo(created), profile(profile), device(std::move(device)) {}

AbstractOperation::~AbstractOperation() = default;

void AbstractOperation::setStorageInfo(std::unique_ptr<BackupStorageInfo> info) {
    if (info.get() != storageInfo.get()) storageInfo = std::move(info);
}

void AbstractOperation::moveStorageInfoTo(AbstractOperation& other) {
    // Afterwards this operation holds no storage information: loadedStorageInfo is null and
    // saveStorageInfo returns false.
    other.setStorageInfo(std::move(storageInfo));
}

void AbstractOperation::setTotal(ULONGLONG value) {
    // Only stored; each later setProgress passes it to the sink together with the done count.
    total = value;
}

void AbstractOperation::setProgressValue(ULONGLONG done) {
    setProgress(done, {}, {});
}

void AbstractOperation::setProgress(ULONGLONG done, const CString& text1, const CString& text2) {
    // The abort check comes before anything reaches the sink, so a stopped run throws before
    // showing more; notifyProgress checks once again.
    checkAborted();
    notifyStatus(text1, text2);
    notifyProgress(u"%TOTAL%", done, total);
}

void AbstractOperation::setStatus(const CString& text1, const CString& text2) {
    checkAborted();
    notifyStatus(text1, text2);
}

void AbstractOperation::askInsertNewMedia() {
    // Cancel stops the whole operation by throwing instead of returning false; without a sink the
    // dialog's own answer without a user decides.
    if (!askOkCancel(u"MsgInsertNewMedia", true, true)) throw CAbortedException();
}

void AbstractOperation::abort() {
    // Only sets the atomic flag from the UI thread; the worker throws CAbortedException at its
    // next checkAborted or flag test.
    aborted.store(true);
}

std::any AbstractOperation::getResult() {
    return std::any(false);
}

bool AbstractOperation::isInteractive() const {
    // ask itself tests only for a sink, so a silent operation with a sink still shows a question
    // unless the caller tests this first.
    return sink != nullptr && silent == 0;
}

void AbstractOperation::checkAborted() const {
    // Walks up through every parent, so aborting an outer operation stops each nested one at its
    // next check; the parents must outlive this call.
    for (const AbstractOperation* operation = this; operation; operation = operation->parent)
        if (operation->aborted.load()) throw CAbortedException();
}

void AbstractOperation::notifyProgress(const CString& text, ULONGLONG done, ULONGLONG totalCount) {
    checkAborted();
    // Unlike notifyStatus, a progress update is abort-checked even when called directly.
    if (sink) sink->onProgress(text, done, totalCount);
}

void AbstractOperation::notifyStatus(const CString& text) {
    if (sink) sink->onStatus(text);
}

void AbstractOperation::notifyStatus(const CString& text, const CString& path) {
    notifyStatus(text + u" " + ExpandPathVariables(path));
}

void AbstractOperation::notifyFinished() {
    if (sink) sink->onFinished(this);
}

void AbstractOperation::pushStatus(const CString& text) {
    statusStack.push_back(text);
    notifyStatus(statusStack.back());
}

void AbstractOperation::popStatus() {
    // Popping an empty stack is tolerated. Example: push A, push B, pop shows A, pop sends an
    // empty status that clears the line.
    if (!statusStack.empty()) statusStack.pop_back();
    notifyStatus(statusStack.empty() ? CString() : statusStack.back());
}

void AbstractOperation::logError(const CString& itemName, const CString& text) {
    // No line is built without a report; without run hooks nothing is recorded either.
    if (!report) return;
    if (OperationRunHooks* hooks = operationRunHooks()) hooks->addReportError(*this, reportLine(itemName, text));
}

void AbstractOperation::logNote(const CString& itemName, const CString& text) {
    if (!report) return;
    if (OperationRunHooks* hooks = operationRunHooks()) hooks->addReportNote(*this, reportLine(itemName, text));
}

DeviceArrivalScope::DeviceArrivalScope(bool allowed) {
    closeOnDeviceArrival.store(allowed);
}

DeviceArrivalScope::~DeviceArrivalScope() {
    // Resets to false rather than to the earlier value, so the flag is off as soon as any question
    // closes.
    closeOnDeviceArrival.store(false);
}

bool AbstractOperation::askOkCancel(const CString& text, bool translate, bool closeOnArrival) {
    SyncOkCancelDialog question(lookUp(text, translate), keyOf(text, translate));
    ask(question, closeOnArrival);
    // Only the first button is true; every other result is false.
    return question.result == MSG_RESULT_FIRST;
}

bool AbstractOperation::askRetryCancel(const CString& text, bool translate, bool closeOnArrival) {
    SyncRetryCancelDialog question(lookUp(text, translate), keyOf(text, translate));
    ask(question, closeOnArrival);
    return question.result == MSG_RESULT_FIRST;
}

bool AbstractOperation::askYesNo(const CString& format, const CString& argument, bool translate, bool closeOnArrival) {
    // The argument travels with the key only for a translated format, matching keyOf.
    SyncYesNoDialog question(formatted(format, argument, translate), keyOf(format, translate),
                             argumentOf(argument, translate));
    ask(question, closeOnArrival);
    return question.result == MSG_RESULT_FIRST;
}

bool AbstractOperation::askYesNo(const CString& format, const CString& first, const CString& second, bool translate,
                                 bool closeOnArrival) {
    SyncYesNoDialog question(FormatString(lookUp(format, translate), first, second), keyOf(format, translate),
                             argumentOf(first, translate));
    ask(question, closeOnArrival);
    return question.result == MSG_RESULT_FIRST;
}

bool AbstractOperation::askOkCancelFormatted(const CString& format, const CString& argument, bool translate,
                                             bool closeOnArrival) {
    SyncOkCancelDialog question(formatted(format, argument, translate), keyOf(format, translate),
                                argumentOf(argument, translate));
    ask(question, closeOnArrival);
    return question.result == MSG_RESULT_FIRST;
}

int AbstractOperation::askCustom3Buttons(const CString& format, const CString& argument, const CString& caption1,
                                         const CString& caption2, const CString& caption3, bool translate,
                                         bool closeOnArrival) {
    // The captions are looked up with the same flag as the format, so with translate set they must
    // be dictionary keys too.
    SyncCustom3ButtonDialog question(formatted(format, argument, translate), lookUp(caption1, translate),
                                     lookUp(caption2, translate), lookUp(caption3, translate), keyOf(format, translate),
                                     argumentOf(argument, translate));
    ask(question, closeOnArrival);
    // The dialog's result is returned unmapped.
    return question.result;
}

int AbstractOperation::askRetrySkipAbort(const CString& text) {
    // Shown as given: never translated, no key, never closed by a device arrival.
    SyncRetrySkipAbort question(text);
    ask(question, false);
    return question.result;
}

void AbstractOperation::showMessage(const CString& text, bool translate) {
    SyncMessageDialog question(lookUp(text, translate), keyOf(text, translate));
    // The result is ignored; with a sink the call returns only after the question has been shown.
    ask(question, false);
}

void AbstractOperation::showMessageFormatted(const CString& format, const CString& argument, bool translate) {
    SyncMessageDialog question(formatted(format, argument, translate), keyOf(format, translate),
                               argumentOf(argument, translate));
    ask(question, false);
}

StatusGuard::StatusGuard(AbstractOperation& operation, const CString& text) : operation_(operation) {
    // The destructor pops what this pushed, so guards must end in reverse order, which nested
    // scopes give.
    operation_.pushStatus(text);
}

StatusGuard::~StatusGuard() {
    operation_.popStatus();
}
