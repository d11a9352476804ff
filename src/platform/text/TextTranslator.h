#pragma once
// How code below the dictionary turns a text key into the current language's
// text. The dictionary installs itself here once it is loaded.
#include "platform/text/CString.h"

namespace platform {

class TextTranslator {
public:
    virtual ~TextTranslator() = default;
    // Called from any thread.
    virtual CString translate(const CString& key) const = 0;
};

// The translator must outlive its installation; null removes it.
void setTextTranslator(const TextTranslator* translator);

// The key's text; the key itself while no translator is installed.
CString translateText(const CString& key);

}  // namespace platform
