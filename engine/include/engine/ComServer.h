// The COM server of a handler library, written once: each library supplies one row.
#pragma once

#include <atomic>

#include "platform/com.h"
#include "platform/registry.h"

class ThumbnailProvider;

struct ServerDescription {
    CLSID classId;
    const wchar_t* description;       // default value of the class key
    const wchar_t* defaultExtension;  // ".mkv"
    REGSAM registryView;              // KEY_WOW64_32KEY or KEY_WOW64_64KEY for the engine settings
    ThumbnailProvider* (*create)();   // new (std::nothrow) handler object, refCount 1, or null
};

// Defined once by every handler library (PEEKORA_COM_SERVER below does it).
const ServerDescription& ThisServer();

// The module's count of live objects, factories and server locks.
extern std::atomic<int32_t> moduleObjectCount;

// Put once into each handler library: the table row and the four exports.
//   PEEKORA_COM_SERVER(ServerDescription{CLSID_..., L"...", L".mkv", KEY_WOW64_32KEY, &Create});
#define PEEKORA_COM_SERVER(...)                                   \
    const ServerDescription& ThisServer() {                       \
        static const ServerDescription description = __VA_ARGS__; \
        return description;                                       \
    }

// The exports every handler library offers, as a host finds them by name.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();
