// What every worker sets up on its thread: a single-threaded COM apartment, and the shell's
// SHCreateItemFromParsingName looked up by name in the shell library, as on systems that may
// lack it.
#pragma once

#include <memory>
#include <string>

#include "platform/com.h"
#include "platform/shell.h"

namespace peekora::conf {

class DynamicLibrary;

class WorkerApartment {
public:
    WorkerApartment();
    ~WorkerApartment();
    WorkerApartment(const WorkerApartment&) = delete;
    WorkerApartment& operator=(const WorkerApartment&) = delete;
    bool Joined() const { return joined_; }

private:
    bool joined_;
};

class ShellItemFactory {
public:
    // Loads the shell library and looks the call up; false (operator bool) when either fails.
    static ShellItemFactory Load();
    ShellItemFactory(ShellItemFactory&&) noexcept;
    ~ShellItemFactory();
    explicit operator bool() const { return create_ != nullptr; }
    // The shell item of a path, or null.
    ComPtr<IShellItem> operator()(const std::wstring& path) const;

private:
    using CreateFn = HRESULT (*)(LPCWSTR, IBindCtx*, REFIID, void**);
    ShellItemFactory(std::unique_ptr<DynamicLibrary> library, CreateFn create);
    std::unique_ptr<DynamicLibrary> library_;
    CreateFn create_;
};

}  // namespace peekora::conf
