/*
 * Joins the calling thread to a single-threaded COM apartment for the object's lifetime, and finds
 * SHCreateItemFromParsingName in shell32.dll at run time, wrapping it in a callable that answers
 * null when the call is missing or fails.
 */
#include "WorkerApartment.h"

#include "dialogs/DynamicLibrary.h"

namespace peekora::conf {

// SUCCEEDED also takes S_FALSE (already initialised), which still needs the matching
// CoUninitialize; a thread already in another apartment model fails and is never uninitialised.
WorkerApartment::WorkerApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

WorkerApartment::~WorkerApartment() {
    if (joined_) CoUninitialize();
}

ShellItemFactory::ShellItemFactory(std::unique_ptr<DynamicLibrary> library, CreateFn create)
    : library_(std::move(library)), create_(create) {}
ShellItemFactory::ShellItemFactory(ShellItemFactory&&) noexcept = default;
ShellItemFactory::~ShellItemFactory() = default;

ShellItemFactory ShellItemFactory::Load() {
    try {
        auto library = std::make_unique<DynamicLibrary>(QStringLiteral("shell32.dll"));
        auto create = reinterpret_cast<CreateFn>(library->GetProc("SHCreateItemFromParsingName"));
        if (create == nullptr) return ShellItemFactory(nullptr, nullptr);
        return ShellItemFactory(std::move(library), create);
    } catch (const std::exception&) {
        return ShellItemFactory(nullptr, nullptr);
    }
}

ComPtr<IShellItem> ShellItemFactory::operator()(const std::wstring& path) const {
    ComPtr<IShellItem> item;
    if (create_ == nullptr ||
        FAILED(create_(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress()))) {
        return {};
    }
    return item;
}

}  // namespace peekora::conf
