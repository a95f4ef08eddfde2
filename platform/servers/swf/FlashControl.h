// The Flash control stand-in: a COM object that loads a movie from a stream or a local file,
// goes to a frame and draws it into the bitmap selected into a device context. It keeps the
// properties its host sets (Quality2, WMode, ScaleMode, Menu) and reads them back.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "SwfMovie.h"
#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/ole.h"
#include "swfcontrol/ShockwaveFlash.h"

// A COM control that holds at most one movie and the host's display properties; one object serves
// every listed interface, and nothing in it is locked against concurrent calls.
class FlashControl final
    : public peekora::ComObject<FlashControl, IShockwaveFlash, IPersistStreamInit, IOleInPlaceObject, IViewObject>,
      public peekora::CountedInServer {
public:
    // The only way to construct the object; returns null when allocation fails.
    static IUnknown* Create();
    static std::span<const peekora::InterfaceEntry<FlashControl>> Interfaces();

    // IShockwaveFlash
    HRESULT get_TotalFrames(long* frames) override;
    // Values 0..3, stored as given and cast to swf::ScaleMode when drawing.
    HRESULT get_ScaleMode(int* mode) override;
    HRESULT put_ScaleMode(int mode) override;
    HRESULT get_Movie(BSTR* movie) override;
    HRESULT put_Movie(BSTR movie) override;
    HRESULT GotoFrame(long frame) override;
    HRESULT get_FrameNum(long* frame) override;
    HRESULT get_WMode(BSTR* mode) override;
    HRESULT put_WMode(BSTR mode) override;
    HRESULT get_Menu(VARIANT_BOOL* menu) override;
    HRESULT put_Menu(VARIANT_BOOL menu) override;
    HRESULT get_Quality2(BSTR* quality) override;
    HRESULT put_Quality2(BSTR quality) override;
    HRESULT FlashVersion(long* version) override;
    // IPersist, IPersistStreamInit
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT InitNew() override;
    // IOleWindow, IOleInPlaceObject
    HRESULT GetWindow(HWND* window) override;
    HRESULT ContextSensitiveHelp(BOOL enterMode) override;
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override;
    HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
    HRESULT ReactivateAndUndo() override;
    // IViewObject
    HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* targetDevice, HDC targetDc, HDC drawDc,
                 LPCRECTL bounds, LPCRECTL windowBounds, BOOL (*keepGoing)(uintptr_t), uintptr_t argument) override;
    HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* targetDevice, HDC targetDc,
                        LOGPALETTE** colorSet) override;
    HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
    HRESULT Unfreeze(DWORD freeze) override;
    HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;

private:
    // Private constructor and destructor, so objects come only from Create and outside code cannot
    // delete one directly.
    FlashControl() = default;
    ~FlashControl() override = default;

    // Null when no movie is loaded or the last load failed.
    std::unique_ptr<swf::Movie> movie_;
    // The path last given to put_Movie, kept even when loading it failed.
    std::wstring moviePath_;
    // Always one of the spellings put_Quality2 accepts; Draw maps it to a swf::Quality.
    std::wstring quality_ = L"High";
    // Always one of the spellings put_WMode accepts; it does not affect drawing.
    std::wstring windowMode_ = L"Window";
    int scaleMode_ = 0;
    bool menu_ = true;
    // Set by SetObjectRects.
    RECT position_{};
};
