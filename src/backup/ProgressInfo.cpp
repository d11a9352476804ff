/*
 * Translates each status key once per operation and keeps the text in a deque, whose references
 * stay valid as texts are added.
 */
#include "ProgressInfo.h"

#include "platform/text/TextTranslator.h"

const CString& ProgressInfo::statusText(const char16_t* key) {
    std::lock_guard guard(textsLock_);
    for (const auto& [known, translated] : texts_)
        if (known == key) return translated;
    return texts_.emplace_back(key, platform::translateText(key)).second;
}
