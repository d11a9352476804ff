#pragma once
// The locale that goes with one of the dictionary's languages, for the texts
// the program takes from locale data rather than from the dictionary (the
// calendar's month and weekday names; dates, times, counts and sizes).
#include "platform/text/CString.h"

namespace dialogs {

// The locale name ("de_DE") of a language of the shipped dictionary, by its
// name there; empty for another language.
CString localeNameOf(const CString& language);

// From now on every language the dictionary loads sets the conventions of its
// locale for the texts of platform/text/LocaleTexts.h (English and a language
// without a locale the program's English ones); the language loaded now too.
void followLanguageConventions();

}  // namespace dialogs
