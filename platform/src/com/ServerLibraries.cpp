// Loading and unloading of in-process server libraries with dlopen/dlclose.
#include "com/ServerLibraries.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

namespace peekora::com {

ServerLibraries& ServerLibraries::Instance() {
    static ServerLibraries* libraries = new ServerLibraries;  // lives until exit, past other statics
    return *libraries;
}

HRESULT ServerLibraries::GetClassObject(const std::string& nativePath, REFCLSID clsid, REFIID riid, void** ppv) {
    std::lock_guard lock(mutex_);
    auto it = libraries_.find(nativePath);
    if (it == libraries_.end()) {
        struct stat st {};
        if (stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CO_E_DLLNOTFOUND;
        void* handle = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return CO_E_ERRORINDLL;
        Library library;
        library.handle = handle;
        library.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        library.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        if (!library.getClassObject) {
            dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        it = libraries_.emplace(nativePath, library).first;
    }
    return it->second.getClassObject(clsid, riid, ppv);
}

void ServerLibraries::FreeUnused() {
    std::vector<void*> unload;
    {
        std::lock_guard lock(mutex_);
        for (auto it = libraries_.begin(); it != libraries_.end();) {
            // A library without DllCanUnloadNow stays loaded, as on the platform.
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                unload.push_back(it->second.handle);
                it = libraries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Closed outside the lock: a library's unload code may itself use COM.
    for (void* handle : unload) dlclose(handle);
}

int ServerLibraries::Count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(libraries_.size());
}

}  // namespace peekora::com
