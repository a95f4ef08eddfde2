// A tiny in-process server for the activation tests, built on the COM server skeleton: one
// class whose objects answer IPersist with their class id and count in the module count, and an
// entry point that announces load and unload.
#include <new>
#include <span>
#include <string>

#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/debugapi.h"
#include "platform/objidl.h"
#include "platform/sysinfo.h"

namespace {

// {5D4C3B2A-1908-4F7E-8D6C-5B4A39281706}
constexpr CLSID kClsid = {0x5D4C3B2A, 0x1908, 0x4F7E, {0x8D, 0x6C, 0x5B, 0x4A, 0x39, 0x28, 0x17, 0x06}};

class Thing final : public peekora::ComObject<Thing, IPersist>, public peekora::CountedInServer {
public:
    static std::span<const peekora::InterfaceEntry<Thing>> Interfaces() {
        static constexpr peekora::InterfaceEntry<Thing> kTable[] = {{&IID_IPersist, peekora::CastTo<Thing, IPersist>}};
        return kTable;
    }
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = kClsid;
        return S_OK;
    }

private:
    ~Thing() override = default;
};

IUnknown* CreateThing() {
    return static_cast<IPersist*>(new (std::nothrow) Thing);
}

// Announces load and unload on the debugger output, with the module's file as the runtime finds it.
void AnnounceLoad(HMODULE module, DWORD reason) {
    wchar_t file[1024] = L"?";
    if (module) GetModuleFileNameW(module, file, 1024);
    std::wstring line = reason == DLL_PROCESS_ATTACH ? L"test server attach " : L"test server detach ";
    OutputDebugStringW((line + file).c_str());
}

}  // namespace

PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{kClsid, L"Peekora platform test server", &CreateThing,
                                                             &AnnounceLoad})
