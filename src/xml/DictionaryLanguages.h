#pragma once
// What the process-wide dictionary tells beyond the texts of its current
// language: which language it loads, and the texts of every language.
#include <map>
#include <vector>

#include "platform/text/CString.h"

namespace xml {

// Told the name of the language each LoadLanguage of the process-wide
// dictionary loaded, so that the UI layer can take the dates and numbers of
// its locale; null for none.
using LanguageListener = void (*)(const CString& language);
void setLanguageListener(LanguageListener listener);

// Every text that a language of the process-wide dictionary's file gives one
// of the messages `ids`, with that message's id; where two messages share a
// text, the first of `ids` has it. Empty without a dictionary.
std::map<CString, CString> messagesByText(const std::vector<CString>& ids);

}  // namespace xml
