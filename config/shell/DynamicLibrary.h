// A shared library loaded at run time for as long as the object lives.
#pragma once

#include <QString>

namespace peekora::conf {

class DynamicLibrary {
public:
    // Loads the library (a platform system library name such as "shell32.dll" loads the runtime);
    // throws std::runtime_error("<path> library not found") when it cannot.
    explicit DynamicLibrary(const QString& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of the named export, or null.
    void* GetProc(const char* name) const;

private:
    void* module_;
    bool isRuntime_;
};

}  // namespace peekora::conf
