// Basic platform types, result codes and GUIDs shared by every runtime facility.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

// Marks a declaration as exported from the shared library with default visibility, so it stays
// visible to other modules even when the build hides symbols by default.
#define PEEKORA_API __attribute__((visibility("default")))

using BYTE = uint8_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HRESULT = int32_t;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using SIZE_T = size_t;

#ifndef TRUE
// Defined only when no earlier header has defined TRUE, so an existing definition wins and no
// redefinition warning arises.
#define TRUE 1
#define FALSE 0
#endif

constexpr DWORD MAX_PATH = 260;

// The same 64 bits seen whole or as two 32-bit halves; LowPart comes first, so it overlays the low
// bits of QuadPart only on little-endian targets, and the signed HighPart carries the value's
// sign.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// The unsigned counterpart of LARGE_INTEGER, with both halves unsigned.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// 100 ns intervals since 1601-01-01 UTC, split in two 32-bit halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

namespace peekora {
// FILETIME <-> one 64-bit count of 100 ns units.
inline int64_t FileTimeToInt64(const FILETIME& ft) {
    // The high half is shifted up and the low half filled in: high 0x1 and low 0x2 give
    // 0x100000002. A high half with its top bit set gives a negative result.
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
inline FILETIME Int64ToFileTime(int64_t v) {
    // Going through uint64_t keeps the bit pattern of negative values, so -1 becomes two halves of
    // 0xFFFFFFFF, and this function turns every result of FileTimeToInt64 back into the FILETIME
    // it came from.
    return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(v)), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}
}  // namespace peekora

struct SIZE {
    LONG cx;
    LONG cy;
};

// 4 + 2 + 2 + 8 bytes with no padding, 16 in all, which lets IsEqualGUID compare raw bytes.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

// Two GUIDs are equal exactly when all 16 bytes match, which is the same as every field matching
// since the struct has no padding.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Result codes.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Any negative HRESULT, one with its top bit set, is a failure; S_FALSE (1) therefore counts as
// success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
// Storage codes carry facility 3 and often share their low word with a Win32 error:
// STG_E_FILENOTFOUND ends in 0x0002, the value of ERROR_FILE_NOT_FOUND.
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008);
constexpr HRESULT STG_E_INVALIDPARAMETER = static_cast<HRESULT>(0x80030057);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102);
constexpr HRESULT STG_E_LOCKVIOLATION = static_cast<HRESULT>(0x80030021);
constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FF);

// Win32 error codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_BAD_FORMAT = 11;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_ALREADY_INITIALIZED = 1247;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr HRESULT HRESULT_FROM_WIN32(LONG x) {
    // Zero and negative values pass through unchanged, so ERROR_SUCCESS becomes S_OK. A positive
    // code keeps its low 16 bits, gains facility 7 and the failure bit: ERROR_ACCESS_DENIED (5)
    // becomes 0x80070005, and ERROR_INVALID_PARAMETER (87, 0x57) becomes 0x80070057, the value of
    // E_INVALIDARG. Bits above the low 16 are dropped.
    return x <= 0 ? static_cast<HRESULT>(x)
                  : static_cast<HRESULT>((static_cast<uint32_t>(x) & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

extern "C" {
// The calling thread's last error, as set by the runtime's calls that report one.
PEEKORA_API DWORD GetLastError();
// Sets the value that GetLastError returns next on the calling thread.
PEEKORA_API void SetLastError(DWORD error);
}
