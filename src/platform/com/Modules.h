#pragma once
// LoadLibrary and GetProcAddress over the virtual modules built into the
// layer: each module the program loads at run time ("VSSAPI.DLL",
// "mapi32.dll") is a name with a table of exported symbols. Names compare
// with A-Z folded, as Windows module names do; a path loads the module named
// by its last component. The MAPI module also answers to the file name a
// mail client's "DLLPathEx" gives. Tests make a module absent or take single
// symbols out of it.
#include <map>
#include <string>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();

// A handle of the module named by the name or the last component of a path
// ("C:\x\MAPI32.dll", "/opt/x/mapi32.DLL"); null with ERROR_MOD_NOT_FOUND
// when there is no such module (or a test made it absent).
HMODULE LoadLibraryW(LPCWSTR name);
// The exported symbol by its (decorated) name; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Ends the handle; FALSE with ERROR_INVALID_HANDLE for one that is not open.
BOOL FreeLibrary(HMODULE module);

namespace platform::modules {

using SymbolTable = std::map<std::string, FARPROC>;

// What a test changes about a module, by the name it is loaded under: absent
// altogether, or without the named symbol. Holds until resetModules; handles
// already open keep their symbols.
void setModuleAbsent(const CString& name, bool absent);
void setSymbolMissing(const CString& name, const std::string& symbol, bool missing);
void resetModules();

}  // namespace platform::modules
