// Loading a library through the runtime's LoadLibraryW.
#include "DynamicLibrary.h"

#include <stdexcept>

#include "platform/fileapi.h"

namespace peekora::conf {
namespace {

// A platform system library ("shell32.dll") is the runtime library, which exports its calls.
std::wstring FileToLoad(const QString& path) {
    const std::string runtime = PlatformLibraryFile(path.toStdWString());
    return runtime.empty() ? path.toStdWString() : FromUtf8(runtime);
}

}  // namespace

DynamicLibrary::DynamicLibrary(const QString& path)
    : module_(LoadLibraryW(FileToLoad(path).c_str())), isRuntime_(!PlatformLibraryFile(path.toStdWString()).empty()) {
    if (!module_) throw std::runtime_error(path.toLocal8Bit().toStdString() + " library not found");
}

FARPROC DynamicLibrary::GetProc(const char* name) const {
    // The runtime exports every call it has; the emulated system version may lack some of them.
    if (isRuntime_ && !PlatformExportPresent(name)) return nullptr;
    return GetProcAddress(module_.Get(), name);
}

}  // namespace peekora::conf
