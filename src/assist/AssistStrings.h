#pragma once
// The library's string table. Its texts are built in; they are given out only
// when the library was loaded under its own file name, as the strings of a
// library loaded under another name would not be found either.
#include <optional>

#include "platform/text/CString.h"

namespace assist {

struct AssistStrings {
    // The root folder of a storage on a volume.
    CString storageRoot = u"Brimvel.Storage";
    // The executable file name of the program's process.
    CString processName = u"brimvel";
    // The program's exit event.
    CString exitEventName = u"BrimvelCloseInvisibleSignal";
};

// The file name the library must be loaded under.
inline constexpr const char* kModuleFileName = "libbrimassist.so";

// The strings, when the file holding this code is named kModuleFileName.
std::optional<AssistStrings> loadStrings();

}  // namespace assist
