// A thumbnail handler for the protocol tests: it offers IInitializeWithItem with
// IThumbnailProvider and IPersistFile with IExtractImage, each only when PEEKORA_TEST_OFFERS names
// it ("item", "path"), and never IInitializeWithStream. Its picture tells the protocol that asked:
// 64x48 green through an item, red through a path.
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/gdi.h"
#include "platform/objidl.h"
#include "platform/shell.h"

namespace {

// {6A1E0C55-3B7D-4F2A-9C61-0D8E2F4B7A13}
constexpr CLSID kClsid = {0x6A1E0C55, 0x3B7D, 0x4F2A, {0x9C, 0x61, 0x0D, 0x8E, 0x2F, 0x4B, 0x7A, 0x13}};

// This is a substring match, so "item,path" offers both protocols, "" offers neither, and an unset
// variable offers nothing.
bool Offers(const char* protocol) {
    const char* offers = std::getenv("PEEKORA_TEST_OFFERS");
    return offers != nullptr && std::strstr(offers, protocol) != nullptr;
}

HBITMAP SolidBitmap(uint32_t colour) {
    BITMAPINFO info{};
    // The header describes 64x48 at 32 bits. A positive height makes the DIB bottom-up, and every
    // pixel gets the same colour, so row order cannot change the result.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, 48, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If creation fails the result is null, which the callers turn into E_OUTOFMEMORY.
    if (bitmap && bits) {
        for (int i = 0; i < 64 * 48; ++i) std::memcpy(static_cast<BYTE*>(bits) + i * 4, &colour, 4);
    }
    return bitmap;
}

class ProtocolThing final
    : public peekora::ComObject<ProtocolThing, IInitializeWithItem, IThumbnailProvider, IPersistFile, IExtractImage>,
      public peekora::CountedInServer {
public:
    // IID_IPersist is served through the IPersistFile cast. The table has no IInitializeWithStream
    // entry.
    static std::span<const peekora::InterfaceEntry<ProtocolThing>> Interfaces() {
        static constexpr peekora::InterfaceEntry<ProtocolThing> kTable[] = {
            {&IID_IInitializeWithItem, peekora::CastTo<ProtocolThing, IInitializeWithItem>},
            {&IID_IThumbnailProvider, peekora::CastTo<ProtocolThing, IThumbnailProvider>},
            {&IID_IPersistFile, peekora::CastTo<ProtocolThing, IPersistFile>},
            {&IID_IPersist, peekora::CastTo<ProtocolThing, IPersistFile>},
            {&IID_IExtractImage, peekora::CastTo<ProtocolThing, IExtractImage>}};
        return kTable;
    }
    // Interfaces of a protocol not named in PEEKORA_TEST_OFFERS are refused before the table is
    // consulted. Any other IID is passed to ComObject.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const bool item = riid == IID_IInitializeWithItem || riid == IID_IThumbnailProvider;
        const bool path = riid == IID_IPersistFile || riid == IID_IPersist || riid == IID_IExtractImage;
        if ((item && !Offers("item")) || (path && !Offers("path"))) {
            if (ppv) *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    HRESULT Initialize(IShellItem*, DWORD) override { return S_OK; }
    // Green with WTSAT_ARGB marks the shell-item path.
    HRESULT GetThumbnail(UINT, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
        *bitmap = SolidBitmap(0xFF00FF00);
        *alpha = WTSAT_ARGB;
        return *bitmap ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = kClsid;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(LPCOLESTR, DWORD) override { return S_OK; }
    HRESULT Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }
    // GetLocation reports S_OK without filling any output, and Extract then draws red, the mark of
    // the path protocol.
    HRESULT GetLocation(LPWSTR, DWORD, DWORD*, const SIZE*, DWORD, DWORD*) override { return S_OK; }
    HRESULT Extract(HBITMAP* bitmap) override {
        *bitmap = SolidBitmap(0xFFFF0000);
        return *bitmap ? S_OK : E_OUTOFMEMORY;
    }

private:
    // With a private destructor, the object cannot be deleted or destroyed from outside the class.
    ~ProtocolThing() override = default;
};

IUnknown* CreateThing() {
    // The cast picks one IUnknown among the several bases. nothrow new gives null when allocation
    // fails.
    return static_cast<IInitializeWithItem*>(new (std::nothrow) ProtocolThing);
}

}  // namespace

// This exposes kClsid with its display name and factory through the COM server library.
PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{kClsid, L"Peekora protocol test handler", &CreateThing})
