#pragma once
// The registry the program was designed on, as a file-backed store: one hive
// file per root (HKCU below the user's configuration folder, HKLM below the
// machine's), keys whose names keep their case but compare A-Z folded, typed
// values kept as raw bytes. Results are Win32 error codes.
#include <cstdint>
#include <functional>

#include "platform/errors/LastError.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options are accepted and not acted on: every key is kept in its hive file,
// and access is decided by the files' owners and modes.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_BACKUP_RESTORE = 4;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
inline constexpr DWORD REG_FORCE_RESTORE = 8;

inline constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
inline constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
inline constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;
inline constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;

// Security attributes are accepted for the callers' sake; access is decided by
// the hive files' owners and modes.
struct SECURITY_ATTRIBUTES;

// Opens `subKey` below `key`, creating every missing component. A missing
// key is created whatever `samDesired` asks; the handle gets `samDesired`.
LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, const char16_t* className, DWORD options,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
// Opens an existing key; never creates anything. ERROR_FILE_NOT_FOUND when
// the key is missing.
LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD options, REGSAM samDesired, PHKEY result);
LONG RegCloseKey(HKEY key);

// A null or empty name is the key's default value. With no buffer the size
// is returned; a buffer that is too small gives ERROR_MORE_DATA and the size.
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, const char16_t* valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY key, const char16_t* subKey);
// Deletes `subKey` with everything below it; a null `subKey` empties `key`
// (values and subkeys) and keeps the key itself.
LONG RegDeleteTreeW(HKEY key, const char16_t* subKey);

// Subkeys in the order of their names folded A-Z, values in the order they
// were created. `nameSize` is in characters, terminator included on input and
// excluded on output.
LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD* reserved, char16_t* className,
                   DWORD* classSize, FILETIME* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, char16_t* valueName, DWORD* valueNameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize);

// Calls `onChange` once, on a thread of the registry's own, at the next
// change of the key (values with REG_NOTIFY_CHANGE_LAST_SET, subkeys with
// REG_NOTIFY_CHANGE_NAME; the whole subtree when asked), whether this process
// or another one made it; also when the key is deleted or its handle closed.
// Arm again for the next change; a deleted key answers ERROR_KEY_DELETED.
using RegChangeCallback = std::function<void()>;
LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, RegChangeCallback onChange);

// Writes the key's subtree into a new file of our own hive format; the same
// content always gives the same bytes. ERROR_ALREADY_EXISTS when the file is
// there.
LONG RegSaveKeyW(HKEY key, const char16_t* file, const SECURITY_ATTRIBUTES* security);
// Replaces the key's values and subkeys with a saved subtree.
LONG RegRestoreKeyW(HKEY key, const char16_t* file, DWORD flags);

namespace platform::registry {

// Writes a registry editor file ("Windows Registry Editor Version 5.00",
// UTF-16LE) of `keyPath` ("HKEY_CURRENT_USER\Identities") and its subtree.
LONG exportRegFile(const CString& file, const CString& keyPath);
// Applies a registry editor file: all of it, or nothing when any line cannot
// be read (ERROR_INVALID_DATA).
LONG importRegFile(const CString& file);
// Replaces the key `keyPath` and its whole subtree by what a registry editor
// file builds below it, in one write: a failure changes nothing. A file that
// cannot be read as one, or that names any key outside `keyPath`, is refused
// (ERROR_INVALID_DATA).
LONG replaceKeyFromRegFile(const CString& file, const CString& keyPath);

// HKEY_USERS\<SID> is the hive of that user. By default only the current user
// is known: "S-1-22-1-<uid>", the SID that Unix users carry in the Windows
// world. A switch to another account installs a resolver that knows that
// account too. The resolver gives a user's registry folder, or an empty text
// for an unknown SID.
using UserHiveResolver = std::function<CString(const CString& sid)>;
void setUserHiveResolver(UserHiveResolver resolver);  // empty restores the default
CString currentUserSid();

}  // namespace platform::registry
