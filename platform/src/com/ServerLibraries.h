// In-process server libraries loaded for activation: each path is loaded once per process and
// kept until its DllCanUnloadNow answers S_OK.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/com.h"
#include "platform/unique.h"

namespace peekora::com {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

class ServerLibraries {
public:
    static ServerLibraries& Instance();

    // Calls the library's DllGetClassObject, loading the library on first use. The call is made
    // under the table's lock so that no concurrent CoFreeUnusedLibraries unloads the code meanwhile.
    // CO_E_DLLNOTFOUND when the file is missing, CO_E_ERRORINDLL when it cannot be loaded
    // or does not export DllGetClassObject.
    HRESULT GetClassObject(const std::string& nativePath, REFCLSID clsid, REFIID riid, void** ppv);
    // Unloads every library whose DllCanUnloadNow answers S_OK.
    void FreeUnused();
    int Count();

private:
    struct Library {
        UniqueHModule module;
        GetClassObjectFn getClassObject = nullptr;
        CanUnloadNowFn canUnloadNow = nullptr;
    };

    ServerLibraries() = default;

    std::mutex mutex_;
    std::map<std::string, Library> libraries_;
};

}  // namespace peekora::com
