// The COM server skeleton: what an in-process server library built on it describes in one row,
// and the module count that decides when the library may be unloaded.
//
// The skeleton supplies the class factory, the entry point and the four exports
// (DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer) and writes the
// class keys (CLSID\{...} with its InprocServer32 path and ThreadingModel). A library describes
// itself once:
//
//   PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{kClsid, L"Name", &CreateThing});
//
// and is built with peekora_add_com_server() in CMake. What a particular kind of server adds (a
// thumbnail handler's extension keys, its FFmpeg logging) goes into the optional hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/com.h"
#include "platform/handles.h"

// The library's count of live objects, class factories and server locks: DllCanUnloadNow answers
// S_OK only at zero.
extern std::atomic<int32_t> moduleObjectCount;

namespace peekora {

struct ComServerDescription {
    CLSID classId;
    const wchar_t* description;  // default value of the class key
    IUnknown* (*create)();       // new (std::nothrow) object holding one reference, or null
    // Optional hooks. entryPoint sees DLL_PROCESS_ATTACH and DLL_PROCESS_DETACH of the library.
    void (*entryPoint)(HMODULE module, DWORD reason) = nullptr;
    // Run after the class keys are written, and after they are removed; their result is the
    // export's result.
    HRESULT (*registerMore)() = nullptr;
    HRESULT (*unregisterMore)() = nullptr;
    // Told of a C++ exception that an export or the factory turned into an HRESULT.
    void (*reportException)(const wchar_t* where, const char* what) = nullptr;
    // Further classes that the same factory makes (one library answering several class
    // identifiers alike): DllGetClassObject accepts them and registration writes their class keys
    // with the same description.
    std::span<const CLSID> moreClassIds = {};
};

// Whether the library's factory makes objects of `clsid`.
bool ServesClass(const ComServerDescription& server, REFCLSID clsid);

// Defined once by every server library (PEEKORA_COM_SERVER_DESCRIPTION does it).
const ComServerDescription& ThisComServer();

// The server library itself, as its entry point was given it.
HMODULE ThisServerModule();

// For peekora::ComObject: a class that derives from this counts its live objects in the module
// count.
struct CountedInServer {
    static std::atomic<int32_t>& ModuleCount() { return moduleObjectCount; }
};

// Creates or opens HKEY_CLASSES_ROOT\keyName and writes `text` to `valueName` (null: the default
// value) as a REG_SZ without its terminator.
HRESULT WriteClassesRootString(const std::wstring& keyName, const wchar_t* valueName, const std::wstring& text);

}  // namespace peekora

#define PEEKORA_COM_SERVER_DESCRIPTION(...)                                   \
    const peekora::ComServerDescription& peekora::ThisComServer() {           \
        static const peekora::ComServerDescription description = __VA_ARGS__; \
        return description;                                                   \
    }
