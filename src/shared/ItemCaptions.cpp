#include "ItemCaptions.h"

#include <atomic>

namespace {
std::atomic<const ItemCaptionSource*> installed{nullptr};
}

void setItemCaptionSource(const ItemCaptionSource* source) { installed.store(source); }

CString fileTypeGroupCaption(const CString& group) {
    const ItemCaptionSource* source = installed.load();
    return source ? source->fileTypeGroupCaption(group) : group;
}

CString mailClientMessageId(const CString& key) {
    const ItemCaptionSource* source = installed.load();
    return source ? source->mailClientMessageId(key) : key;
}
