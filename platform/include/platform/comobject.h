// The plumbing every COM object of the system shares: an atomic reference count, QueryInterface
// driven by a table of {IID, cast} rows, deletion on the last Release, and an optional module
// count that each live object holds up.
//
// A class names itself and the interfaces it derives from, and lists what QueryInterface answers:
//
//   class ShellItem final : public peekora::ComObject<ShellItem, IShellItem> {
//   public:
//       static std::span<const peekora::InterfaceEntry<ShellItem>> Interfaces() {
//           static constexpr peekora::InterfaceEntry<ShellItem> kTable[] = {
//               {&IID_IShellItem, peekora::CastTo<ShellItem, IShellItem>}};
//           return kTable;
//       }
//       ...
//   private:
//       ~ShellItem() override = default;  // only the last Release deletes
//   };
//
// (Streams start from StreamObject or ReadOnlyStream, which carry the IStream table.)
//
// The first row also answers IUnknown, so every query for IUnknown gives the same pointer (the
// object's identity). A class with several interfaces lists them all in the ComObject arguments
// and gives each identifier its own row; an identifier that an interface inherits (IExtractImage
// below IExtractImage2, IPersist below IPersistFile) gets a row that casts to the derived one:
//
//   class Handler : public peekora::ComObject<Handler, IInitializeWithStream, IThumbnailProvider,
//                                             IPersistFile, IExtractImage2> {
//       ... {&IID_IThumbnailProvider, peekora::CastTo<Handler, IThumbnailProvider>},
//           {&IID_IExtractImage, peekora::CastTo<Handler, IExtractImage2>}, ...
//   };
//
// A class that is the base of others (as a handler's base class is) names itself, not its
// subclasses: the destructor is virtual, so the last Release deletes the whole object.
//
// A class counts itself in a module's object count (which DllCanUnloadNow reads) by offering
// `static std::atomic<int32_t>& ModuleCount()`: the count rises when an object is made and falls
// when it is deleted. The COM server skeleton has a base that supplies it.
//
// Objects are made by `new` (holding one reference) and destroyed by the last Release. (A test
// may keep one on its stack as long as its own reference is never released.)
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/com.h"

namespace peekora {

// One row of a class's interface table: the identifier asked for and the cast that answers it.
template <typename Class>
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*cast)(Class* self);
};

// The cast of a row: the object as `Interface`, seen through its IUnknown.
template <typename Class, typename Interface>
IUnknown* CastTo(Class* self) {
    return static_cast<Interface*>(self);
}

template <typename Class, typename... Bases>
class ComObject : public Bases... {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        const std::span<const InterfaceEntry<Class>> table = Class::Interfaces();
        auto* self = static_cast<Class*>(this);
        for (size_t row = 0; row < table.size(); ++row) {
            if (riid != *table[row].iid && !(row == 0 && riid == IID_IUnknown)) continue;
            IUnknown* answer = table[row].cast(self);
            answer->AddRef();
            *ppv = answer;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // The test for ModuleCount sits in the bodies, where Class is complete.
    ComObject() {
        if constexpr (requires { Class::ModuleCount(); }) ++Class::ModuleCount();
    }
    virtual ~ComObject() {
        if constexpr (requires { Class::ModuleCount(); }) --Class::ModuleCount();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace peekora
