// The registry: a SQLite database at $PEEKORA_ROOT/registry.db, shared by every process, over
// the installation's machine-wide one at SystemRoot()/registry.db, which is only read: a key is
// read from the first of the two that has it (a value the user's key lacks, from the machine's),
// below HKEY_CLASSES_ROOT the user's classes (HKCU\Software\Classes) come first, and every
// write goes to the user's database. Enumeration lists the keys of the database a handle is in.
// Strings are stored as UTF-16LE without conversion loss; at this interface string data is
// wchar_t text and its sizes are counted in bytes of WCHAR (chars * sizeof(WCHAR)), as the
// platform counts them in its own wide characters. Key paths are case-insensitive and
// case-preserving. HKEY_CLASSES_ROOT is HKLM\Software\Classes; with KEY_WOW64_32KEY,
// HKLM\Software\X is HKLM\Software\Wow6432Node\X (Software\Classes is shared by both views).
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

extern "C" {
PEEKORA_API LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                 REGSAM sam, SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
PEEKORA_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
// With data null, reports the size only. A short buffer gives ERROR_MORE_DATA and the needed size.
PEEKORA_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                  DWORD* dataSize);
PEEKORA_API LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD dataSize);
PEEKORA_API LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes the subkey (or, with subKey null, the key's contents) and everything below it.
PEEKORA_API LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
PEEKORA_API LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
PEEKORA_API LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved,
                               LPWSTR keyClass, DWORD* classChars, FILETIME* lastWrite);
PEEKORA_API LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameChars, DWORD* reserved,
                               DWORD* type, BYTE* data, DWORD* dataSize);
PEEKORA_API LONG RegCloseKey(HKEY key);
}

// Library-side helpers (not platform calls).
namespace peekora {
// A REG_SZ or REG_EXPAND_SZ value read by its stored length (a stored terminator is dropped).
// Absent when the value is missing, is not a string, or is larger than 64 KiB.
PEEKORA_API std::optional<std::wstring> ReadRegistryString(HKEY key, LPCWSTR valueName);
// The same for a value of `subKey` below `key`, opened for reading in `view` (0 or KEY_WOW64_*).
PEEKORA_API std::optional<std::wstring> ReadRegistryString(HKEY key, const std::wstring& subKey, LPCWSTR valueName,
                                                       REGSAM view = 0);
// A REG_DWORD value; absent when the value is missing or of another type or size.
PEEKORA_API std::optional<DWORD> ReadRegistryDword(HKEY key, LPCWSTR valueName);
PEEKORA_API std::optional<DWORD> ReadRegistryDword(HKEY key, const std::wstring& subKey, LPCWSTR valueName,
                                                   REGSAM view = 0);
// Makes `subKey` below `root` (created when missing) refuse every write to it and below it with
// ERROR_ACCESS_DENIED, as a key whose permissions deny the user would; `refused` false lifts it.
// This stands in for the platform's key security, so that callers' error paths can be exercised.
PEEKORA_API LONG SetKeyWritesRefused(HKEY root, LPCWSTR subKey, bool refused);
// From now on the process's own registry (the user's, which every write goes to) is a copy in
// memory, private to the process, of what the user's database file holds now (empty where it
// cannot be read): the file is neither read nor written again, and the installation's
// machine-wide registry is still read after it. For a program that is handed settings (on its
// command line) that must win over the user's for this run only, also where the user's files
// cannot be seen. Keys opened before stay bound to what they were opened in; open them again.
PEEKORA_API void UsePrivateRegistry();
}  // namespace peekora
