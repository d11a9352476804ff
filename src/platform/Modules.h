#pragma once
// LoadLibrary and GetProcAddress over a registry of virtual modules: each
// module the program loads at run time ("VSSAPI.DLL", the mail libraries)
// is a name with a table of exported symbols, built into the layer or
// registered by an emulation. Names compare with A-Z folded, as Windows
// module names do; a path loads the module named by its last component.
// Tests make a module absent or take single symbols out of it.
#include <map>
#include <string>

#include "CString.h"
#include "WinTypes.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();

// A handle of the module named by the name or the last component of a path
// ("C:\x\MAPI32.dll", "/opt/x/mapi32.DLL"); null with ERROR_MOD_NOT_FOUND
// when no such module is registered (or a test made it absent).
HMODULE LoadLibraryW(LPCWSTR name);
// The exported symbol by its (decorated) name; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Ends the handle; FALSE with ERROR_INVALID_HANDLE for one that is not open.
BOOL FreeLibrary(HMODULE module);

namespace platform::modules {

using SymbolTable = std::map<std::string, FARPROC>;

// Adds a module (or replaces a registered one); a registered module hides a
// built-in one of the same name. Handles already open keep their symbols.
void registerModule(const CString& name, SymbolTable symbols);
void unregisterModule(const CString& name);

// What a test changes about a built-in module: absent altogether, or without
// the named symbol. Holds until resetModules.
void setModuleAbsent(const CString& name, bool absent);
void setSymbolMissing(const CString& name, const std::string& symbol, bool missing);
void resetModules();

}  // namespace platform::modules
