#pragma once
// LoadLibrary and GetProcAddress over a registry of virtual modules: each
// module the program loads at run time ("VSSAPI.DLL", later the mail
// libraries) is a name with a table of exported symbols, built into the layer.
// Names compare with A-Z folded, as Windows module names do. Tests make a
// module absent or take single symbols out of it.
#include <string>

#include "CString.h"
#include "WinTypes.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();

// A handle of the module; null with ERROR_MOD_NOT_FOUND when no such module is
// registered (or a test made it absent).
HMODULE LoadLibraryW(LPCWSTR name);
// The exported symbol by its (decorated) name; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Ends the handle; FALSE with ERROR_INVALID_HANDLE for one that is not open.
BOOL FreeLibrary(HMODULE module);

namespace platform::modules {

// What a test changes about a built-in module: absent altogether, or without
// the named symbol. Holds until resetModules.
void setModuleAbsent(const CString& name, bool absent);
void setSymbolMissing(const CString& name, const std::string& symbol, bool missing);
void resetModules();

}  // namespace platform::modules
