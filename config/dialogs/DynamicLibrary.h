// A shared library loaded at run time for as long as the object lives.
#pragma once

#include <QString>

#include "platform/sysinfo.h"
#include "platform/unique.h"

namespace peekora::conf {

class DynamicLibrary {
public:
    // Loads the library (a platform system library name such as "shell32.dll" loads the runtime);
    // throws std::runtime_error("<path> library not found") when it cannot.
    explicit DynamicLibrary(const QString& path);

    // The address of the named export, or null.
    FARPROC GetProc(const char* name) const;

private:
    UniqueHModule module_;
    bool isRuntime_;
};

}  // namespace peekora::conf
