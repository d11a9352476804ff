/*
 * Keeps the installed translator in an atomic pointer, so threads may translate while it is
 * swapped; with none, keys come back unchanged.
 */
#include "platform/text/TextTranslator.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<const TextTranslator*> installed{nullptr};
}

void setTextTranslator(const TextTranslator* translator) { installed.store(translator); }

CString translateText(const CString& key) {
    const TextTranslator* translator = installed.load();
    return translator ? translator->translate(key) : key;
}

}  // namespace platform
