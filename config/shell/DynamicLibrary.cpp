// Loading a library with the dynamic linker.
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

#include "platform/fileapi.h"
#include "platform/sysinfo.h"

namespace peekora::conf {
namespace {

// A platform system library ("shell32.dll") is the runtime library, which exports its calls.
std::string FileToLoad(const QString& path) {
    const std::string runtime = PlatformLibraryFile(path.toStdWString());
    return runtime.empty() ? path.toLocal8Bit().toStdString() : runtime;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const QString& path)
    : module_(dlopen(FileToLoad(path).c_str(), RTLD_NOW | RTLD_LOCAL)),
      isRuntime_(!PlatformLibraryFile(path.toStdWString()).empty()) {
    if (!module_) throw std::runtime_error(path.toLocal8Bit().toStdString() + " library not found");
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(module_);
}

void* DynamicLibrary::GetProc(const char* name) const {
    // The runtime exports every call it has; the emulated system version may lack some of them.
    if (isRuntime_ && !PlatformExportPresent(name)) return nullptr;
    return dlsym(module_, name);
}

}  // namespace peekora::conf
