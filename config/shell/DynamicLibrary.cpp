// Loading a library with the dynamic linker.
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace peekora::conf {

DynamicLibrary::DynamicLibrary(const QString& path)
    : module_(dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL)) {
    if (!module_) throw std::runtime_error(path.toLocal8Bit().toStdString() + " library not found");
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(module_);
}

void* DynamicLibrary::GetProc(const char* name) const {
    return dlsym(module_, name);
}

}  // namespace peekora::conf
