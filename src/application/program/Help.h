#pragma once
// The help of the current language: one HTML page per language beside the
// program, opened in the desktop's browser (there is no help viewer of the
// system's own here).
#include <functional>

#include "platform/text/CString.h"

namespace application {

// The page of the current user's "Current Language"; English for an unknown
// language or when the language cannot be read.
CString GetHelpFileName();
// The help file for a language name (exact match).
CString HelpFileNameOf(const CString& languageName);
// Opens the page beside the program, the English one when the language's
// page is missing; when nothing could open it, a box names the page.
void ShowHelp();
// The page that ShowHelp opens for the program folder `folder`.
CString HelpFilePath(const CString& folder);

// Opens a local file for the user; true when it was handed on. The default
// goes through QDesktopServices; tests install their own.
using HelpOpener = std::function<bool(const CString& path)>;
void setHelpOpener(HelpOpener opener);

}  // namespace application
