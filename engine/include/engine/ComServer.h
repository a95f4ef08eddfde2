// The COM server of a thumbnail handler library: the skeleton's class factory, exports and class
// keys (comserver/ComServer.h), plus what a handler adds, written from one row per library:
// the default extension's handler key and the registry view of the engine settings.
#pragma once

#include "comserver/ComServer.h"
#include "platform/com.h"
#include "platform/registry.h"

struct ServerDescription {
    // `create` makes a new (std::nothrow) handler object holding one reference, or null.
    constexpr ServerDescription(CLSID classId, const wchar_t* description, const wchar_t* defaultExtension,
                                REGSAM registryView, IUnknown* (*create)())
        : classId(classId),
          description(description),
          defaultExtension(defaultExtension),
          registryView(registryView),
          create(create) {}

    CLSID classId;
    const wchar_t* description;       // default value of the class key
    const wchar_t* defaultExtension;  // ".mkv"
    REGSAM registryView;              // KEY_WOW64_32KEY or KEY_WOW64_64KEY for the engine settings
    IUnknown* (*create)();
};

// Defined once by every handler library (PEEKORA_COM_SERVER below does it).
const ServerDescription& ThisServer();

// Put once into each handler library: the table row.
//   PEEKORA_COM_SERVER(ServerDescription{CLSID_..., L"...", L".mkv", KEY_WOW64_32KEY, &Create});
#define PEEKORA_COM_SERVER(...)                                   \
    const ServerDescription& ThisServer() {                       \
        static const ServerDescription description = __VA_ARGS__; \
        return description;                                       \
    }
