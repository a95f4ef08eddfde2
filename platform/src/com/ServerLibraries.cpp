// Loading and unloading of in-process server libraries.
#include "com/ServerLibraries.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/fileapi.h"
#include "platform/sysinfo.h"

namespace peekora::com {

ServerLibraries& ServerLibraries::Instance() {
    static ServerLibraries* libraries = new ServerLibraries;  // lives until exit, past other statics
    return *libraries;
}

HRESULT ServerLibraries::GetClassObject(const std::string& nativePath, REFCLSID clsid, REFIID riid, void** ppv) {
    // The lock is held through loading and DllGetClassObject, so two threads never load the same
    // path twice.
    std::lock_guard lock(mutex_);
    // Libraries are cached by native path, so classes served by one library share a single load.
    auto it = libraries_.find(nativePath);
    if (it == libraries_.end()) {
        struct stat st {};
        // A missing path, or one that is no regular file, gives CO_E_DLLNOTFOUND. A file that
        // fails to load or lacks DllGetClassObject gives CO_E_ERRORINDLL.
        if (stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CO_E_DLLNOTFOUND;
        Library library;
        library.module.Reset(LoadLibraryW(FromUtf8(nativePath).c_str()));
        if (!library.module) return CO_E_ERRORINDLL;
        library.getClassObject =
            reinterpret_cast<GetClassObjectFn>(GetProcAddress(library.module.Get(), "DllGetClassObject"));
        library.canUnloadNow =
            reinterpret_cast<CanUnloadNowFn>(GetProcAddress(library.module.Get(), "DllCanUnloadNow"));
        // Returning here drops library without caching it, so a later request tries the load
        // again.
        if (!library.getClassObject) return CO_E_ERRORINDLL;
        it = libraries_.emplace(nativePath, std::move(library)).first;
    }
    return it->second.getClassObject(clsid, riid, ppv);
}

void ServerLibraries::FreeUnused() {
    std::vector<UniqueHModule> unload;
    {
        std::lock_guard lock(mutex_);
        for (auto it = libraries_.begin(); it != libraries_.end();) {
            // A library without DllCanUnloadNow stays loaded, as on the platform.
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                // Modules move out under the lock and are unloaded only when unload is cleared
                // below.
                unload.push_back(std::move(it->second.module));
                it = libraries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed outside the lock: a library's unload code may itself use COM.
    unload.clear();
}

int ServerLibraries::Count() {
    std::lock_guard lock(mutex_);
    // Counts loaded libraries, not classes.
    return static_cast<int>(libraries_.size());
}

}  // namespace peekora::com
