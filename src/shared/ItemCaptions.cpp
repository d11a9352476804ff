/*
 * Keeps the file-type caption hook in an atomic, so any thread can install or read it. Without a
 * hook, the group text is returned unchanged.
 */
#include "ItemCaptions.h"

#include <atomic>

#include "MailClientMessageId.h"

namespace {
std::atomic<FileTypeGroupCaptionHook> installed{nullptr};
}

void setFileTypeGroupCaptionHook(FileTypeGroupCaptionHook hook) {
    installed.store(hook);
}

CString fileTypeGroupCaption(const CString& group) {
    const FileTypeGroupCaptionHook hook = installed.load();
    return hook ? hook(group) : group;
}

CString mailClientMessageId(const CString& key) {
    return MapMessageIdForMailClient(key);
}
