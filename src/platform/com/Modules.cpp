/*
 * Backs the module functions with a fixed table of symbol maps, keyed by upper-cased module name,
 * plus test switches that hide modules or symbols. load turns a name or path into a table. Under
 * the mutex it copies the table without the missing symbols and registers the copy as a handle
 * object. find and FreeLibrary work only through that handle, so later test switches leave handles
 * already open unchanged.
 */
#include "platform/com/Modules.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/devices/SnapshotService.h"
#include "platform/errors/LastError.h"
#include "platform/mail/mapi/Mapi32.h"
#include "platform/process/Handles.h"

namespace platform::modules {
namespace {

constexpr const char16_t* kMapi = u"MAPI32.DLL";

// The modules the layer provides, by upper-cased name.
const std::map<std::u16string, SymbolTable>& builtinModules() {
    // Built once, on first use; the MAPI table comes from the mail layer.
    static const std::map<std::u16string, SymbolTable> modules = {
        {u"VSSAPI.DLL",
         {{"?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z",
           reinterpret_cast<FARPROC>(&CreateVssBackupComponents)}}},
        {kMapi, mapi::mapi32Symbols()},
    };
    return modules;
}

// Guards the two test sets below; builtinModules is never changed after it is built and takes no
// lock.
std::mutex mutex;
std::set<std::u16string> absentModules;
std::map<std::u16string, std::set<std::string>> missingSymbols;

std::u16string keyOf(const CString& name) {
    CString upper = name;
    upper.MakeUpper();
    return upper.str();
}

// The module name of a path: its last component after "/" or "\".
std::u16string moduleKey(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    // "C:\x\MAPI32.dll" gives "MAPI32.DLL"; a name with no separator is used whole.
    return keyOf(CString(std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1))));
}

// A mail client's MAPI library is the layer's MAPI, whatever file its
// "DLLPathEx" names.
bool namesMailClientLibrary(const std::u16string& key) {
    // Called on each lookup that misses the built-in names.
    const std::vector<std::u16string> paths = mapi::mailClientLibraryPaths();
    return std::any_of(paths.begin(), paths.end(),
                       [&key](const std::u16string& path) { return moduleKey(path) == key; });
}

const SymbolTable* findModule(const std::u16string& key) {
    if (const auto it = builtinModules().find(key); it != builtinModules().end()) return &it->second;
    // An exact built-in name wins; otherwise a file named by a mail client maps to the MAPI table.
    if (namesMailClientLibrary(key)) return &builtinModules().at(kMapi);
    return nullptr;
}

// One loaded module; the symbols are those present when it was loaded.
class ModuleObject : public HandleObject {
public:
    explicit ModuleObject(SymbolTable symbols) : symbols(std::move(symbols)) {}
    const SymbolTable symbols;
};

}  // namespace

void setModuleAbsent(const CString& name, bool absent) {
    std::lock_guard lock(mutex);
    if (absent)
        absentModules.insert(keyOf(name));
    else
        absentModules.erase(keyOf(name));
}

void setSymbolMissing(const CString& name, const std::string& symbol, bool missing) {
    std::lock_guard lock(mutex);
    if (missing)
        missingSymbols[keyOf(name)].insert(symbol);
    else
        missingSymbols[keyOf(name)].erase(symbol);
}

void resetModules() {
    std::lock_guard lock(mutex);
    absentModules.clear();
    missingSymbols.clear();
}

HMODULE load(LPCWSTR name) {
    const std::u16string key = moduleKey(name ? name : u"");
    // Looked up before the lock is taken, since findModule reads only the fixed table and the mail
    // layer.
    const SymbolTable* module = findModule(key);
    SymbolTable symbols;
    {
        std::lock_guard lock(mutex);
        // A module a test made absent fails exactly as an unknown name does.
        if (!module || absentModules.count(key)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        symbols = *module;
        // operator[] adds an empty set for a key without one; the handle keeps this filtered copy.
        for (const std::string& symbol : missingSymbols[key]) symbols.erase(symbol);
    }
    return reinterpret_cast<HMODULE>(registerHandle(std::make_shared<ModuleObject>(std::move(symbols))));
}

FARPROC find(HMODULE module, const char* name) {
    const auto object = handleObjectAs<ModuleObject>(reinterpret_cast<HANDLE>(module));
    // An unknown handle returns null here without setting ERROR_PROC_NOT_FOUND.
    if (!object) return nullptr;
    // A null name is looked up as the empty string.
    const auto it = object->symbols.find(name ? name : "");
    if (it == object->symbols.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
}

}  // namespace platform::modules

HMODULE LoadLibraryW(LPCWSTR name) {
    return platform::modules::load(name);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    return platform::modules::find(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    return platform::unregisterHandle<platform::modules::ModuleObject>(reinterpret_cast<HANDLE>(module));
}
