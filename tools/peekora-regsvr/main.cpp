// peekora-regsvr [/u] LIBRARY: loads a handler library and calls its DllRegisterServer (or, with
// /u, DllUnregisterServer), printing the outcome. Exit status 0 on success, 1 otherwise.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com.h"

namespace {

using ServerFunction = HRESULT (*)();

int Usage() {
    std::fprintf(stderr, "usage: peekora-regsvr [/u] LIBRARY\n");
    return 1;
}

// The library's file name, as the result line shows it.
const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "/u" || arg == "/U" || arg == "-u") {
            unregister = true;
        } else if (library == nullptr) {
            library = argv[i];
        } else {
            return Usage();
        }
    }
    if (library == nullptr) return Usage();

    // The absolute path: the loader would search its own paths for a bare name, and the library
    // registers the path it was loaded from.
    char* resolved = realpath(library, nullptr);
    if (resolved == nullptr) {
        std::fprintf(stderr, "LoadLibrary(\"%s\") failed: %s\n", library, std::strerror(errno));
        return 1;
    }
    const std::string path = resolved;
    std::free(resolved);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "LoadLibrary(\"%s\") failed: %s\n", library, dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<ServerFunction>(dlsym(handle, entry));
    if (function == nullptr) {
        std::fprintf(stderr, "%s was not found in %s.\n", entry, BaseName(library));
        dlclose(handle);
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT hr = function();
    CoUninitialize();
    if (SUCCEEDED(hr)) {
        std::printf("%s in %s succeeded.\n", entry, BaseName(library));
    } else {
        std::fprintf(stderr, "%s in %s failed with error code 0x%08X.\n", entry, BaseName(library),
                     static_cast<unsigned>(hr));
    }
    dlclose(handle);
    return SUCCEEDED(hr) ? 0 : 1;
}
