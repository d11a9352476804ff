#pragma once
// The locale that goes with one of the dictionary's languages, for the texts
// the program takes from locale data rather than from the dictionary (the
// calendar's month and weekday names).
#include "platform/CString.h"

namespace dialogs {

// The locale name ("de_DE") of a language of the shipped dictionary, by its
// name there; empty for another language.
CString localeNameOf(const CString& language);

}  // namespace dialogs
