// Loading a server library by its absolute path and calling its registration export.
#include "ServerLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com.h"

namespace peekora::regsvr {
namespace {

using ServerFunction = HRESULT (*)();

// The library's file name, as the result line shows it.
const char* BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

bool CallServerFunction(const std::string& library, bool unregister) {
    // The absolute path: the loader would search its own paths for a bare name, and the library
    // registers the path it was loaded from.
    char* resolved = realpath(library.c_str(), nullptr);
    if (resolved == nullptr) {
        std::fprintf(stderr, "LoadLibrary(\"%s\") failed: %s\n", library.c_str(), std::strerror(errno));
        return false;
    }
    const std::string path = resolved;
    std::free(resolved);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "LoadLibrary(\"%s\") failed: %s\n", library.c_str(), dlerror());
        return false;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<ServerFunction>(dlsym(handle, entry));
    if (function == nullptr) {
        std::fprintf(stderr, "%s was not found in %s.\n", entry, BaseName(library));
        dlclose(handle);
        return false;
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
    return SUCCEEDED(hr);
}

}  // namespace peekora::regsvr
