// The resolver of delayed imports, called by an entry whose slot is still empty.
#include "DelayedImports.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void CannotResolve(const char* what) {
    const char* reason = dlerror();
    std::fprintf(stderr, "peekora: cannot load %s: %s\n", what, reason ? reason : "not found");
    std::abort();
}

// Loads a library as one named at link time is: its functions bound as they are first called
// (binding all of FFmpeg's hundred-odd libraries at once would cost more than loading them), none
// offered to libraries loaded later. By its name first; then beside the module that holds the set,
// where the module's own run path ($ORIGIN) finds it: the loader searches the paths of the code
// that calls dlopen, and a sanitizer's interposed dlopen is that code.
void* Load(const peekora::DelayedImportSet& set, const char* name) {
    if (void* loaded = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) return loaded;
    Dl_info module{};
    if (dladdr(&set, &module) == 0 || module.dli_fname == nullptr) return nullptr;
    std::string beside = module.dli_fname;
    beside.erase(beside.find_last_of('/') + 1);
    return dlopen((beside + name).c_str(), RTLD_LAZY | RTLD_LOCAL);
}

void* LoadedLibrary(const peekora::DelayedImportSet& set, uint32_t index) {
    std::atomic<void*>& handle = set.libraryHandles[index];
    if (void* loaded = handle.load(std::memory_order_acquire)) return loaded;
    // It stays loaded for the life of the process, as a library loaded at start does.
    void* loaded = Load(set, set.libraries[index]);
    if (!loaded) CannotResolve(set.libraries[index]);
    void* expected = nullptr;
    if (!handle.compare_exchange_strong(expected, loaded, std::memory_order_acq_rel)) {
        dlclose(loaded);  // another thread loaded it first; keep one reference
        return expected;
    }
    return loaded;
}

}  // namespace

extern "C" void* PeekoraResolveDelayedImport(const peekora::DelayedImportSet* set, uint32_t index) {
    const peekora::DelayedFunction& function = set->functions[index];
    void* address = dlsym(LoadedLibrary(*set, function.library), function.name);
    if (!address) CannotResolve(function.name);
    __atomic_store_n(&set->slots[index], address, __ATOMIC_RELEASE);
    return address;
}
