// The object behind the system's extractor classes: the shell's two thumbnail protocols over a
// local file's path (IInitializeWithItem + IThumbnailProvider, IPersistFile + IExtractImage2),
// each answered by the desktop's thumbnailer for the file. It takes no stream: a thumbnailer
// program needs a path.
#pragma once

#include <span>
#include <string>

#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/shell.h"

namespace peekora::thumbnailers {

class DesktopExtractor final
    : public ComObject<DesktopExtractor, IInitializeWithItem, IThumbnailProvider, IPersistFile, IExtractImage2>,
      public CountedInServer {
public:
    static std::span<const InterfaceEntry<DesktopExtractor>> Interfaces();
    static IUnknown* Create();

    // IInitializeWithItem
    HRESULT Initialize(IShellItem* item, DWORD mode) override;
    // IThumbnailProvider
    HRESULT GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;
    // IPersistFile
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(LPCOLESTR fileName, DWORD mode) override;
    HRESULT Save(LPCOLESTR fileName, BOOL remember) override;
    HRESULT SaveCompleted(LPCOLESTR fileName) override;
    HRESULT GetCurFile(LPOLESTR* fileName) override;
    // IExtractImage2
    HRESULT GetLocation(LPWSTR pathBuffer, DWORD chars, DWORD* priority, const SIZE* size, DWORD colorDepth,
                        DWORD* flags) override;
    HRESULT Extract(HBITMAP* bitmap) override;
    HRESULT GetDateStamp(FILETIME* stamp) override;

private:
    ~DesktopExtractor() override = default;

    std::wstring location_;  // the file as the shell named it
    UINT edge_ = 0;          // the size GetLocation asked for
};

}  // namespace peekora::thumbnailers
