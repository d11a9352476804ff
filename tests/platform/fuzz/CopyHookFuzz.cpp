/*
 * Feeds one input to the copy-hook message reader and aborts on any broken rule, so the fuzzer
 * records a crash.
 */
#include "CopyHookFuzz.h"

#include <stdlib.h>

#include <string_view>

#include "platform/shell/CopyHookDropMessage.h"

using platform::CopyHookDropMessage;

void fuzzCopyHookMessage(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = CopyHookDropMessage::text(bytes);
    // A message reads exactly when it fits the buffer and has an even byte count, two bytes per
    // UTF-16 unit; e.g. 6 bytes read as at most 3 characters.
    const bool readable = size <= CopyHookDropMessage::kReaderBufferSize && size % 2 == 0;
    if (text.has_value() != readable) abort();
    if (!text) return;
    if (static_cast<size_t>(text->GetLength()) > size / 2 || text->Find(u'\0') >= 0) abort();
    const std::string again = CopyHookDropMessage::encode(*text);
    if (again.size() <= CopyHookDropMessage::kReaderBufferSize && CopyHookDropMessage::text(again) != text) abort();
    const auto folder = CopyHookDropMessage::dropFolder(*text);
    if (folder && (text->IsEmpty() || (*text)[0] != u'/' || *folder + u"/auxfold" != *text)) abort();
}
