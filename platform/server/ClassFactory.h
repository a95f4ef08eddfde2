// The class factory of a server library: makes the one class the library describes.
#pragma once

#include <span>

#include "comserver/ComServer.h"
#include "platform/comobject.h"

namespace peekora {

class ClassFactory final : public ComObject<ClassFactory, IClassFactory>, public CountedInServer {
public:
    static std::span<const InterfaceEntry<ClassFactory>> Interfaces();

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ~ClassFactory() override = default;
};

}  // namespace peekora
