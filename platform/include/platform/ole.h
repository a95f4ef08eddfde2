// Controls: the OLE interfaces by which a host loads a control from a stream, places it and
// has it draw itself into a device context.
#pragma once

#include "platform/gdi.h"
#include "platform/objidl.h"
#include "platform/window.h"

// Declares what a host needs to load a control, place it and have it paint. The host starts the
// control with IPersistStreamInit, either Load from a stream or InitNew for a fresh one. It
// positions the control through IOleInPlaceObject::SetObjectRects in RECT coordinates. It asks
// IViewObject::Draw to paint an aspect such as DVASPECT_CONTENT into a device context within RECTL
// bounds. The three HRESULT constants at the end are failures a view reports.
struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPCRECT = const RECT*;
using LPCRECTL = const RECTL*;
struct DVTARGETDEVICE;

constexpr DWORD DVASPECT_CONTENT = 1;

struct IPersistStreamInit : IPersist {
    virtual HRESULT IsDirty() = 0;
    // Load and InitNew are alternatives; either one readies the control before it is placed or
    // drawn.
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
    virtual HRESULT InitNew() = 0;
};

struct IOleWindow : IUnknown {
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;
};

struct IAdviseSink;
struct LOGPALETTE;

struct IViewObject : IUnknown {
    // `bounds` is given in `drawDc`'s logical units. During long drawing the object may call
    // `keepGoing(keepGoingArgument)`; a FALSE result asks it to stop early.
    virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* targetDevice, HDC targetDc,
                         HDC drawDc, LPCRECTL bounds, LPCRECTL windowBounds, BOOL (*keepGoing)(uintptr_t),
                         uintptr_t keepGoingArgument) = 0;
    virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* targetDevice,
                                HDC targetDc, LOGPALETTE** colorSet) = 0;
    virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
    virtual HRESULT Unfreeze(DWORD freeze) = 0;
    virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
    virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;
};

// OLE_E_BLANK means there is nothing to draw yet, VIEW_E_DRAW that drawing failed, and
// DV_E_DVASPECT that the requested aspect is not one the view supports.
constexpr HRESULT OLE_E_BLANK = static_cast<HRESULT>(0x80040007);
constexpr HRESULT VIEW_E_DRAW = static_cast<HRESULT>(0x80040140);
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006B);

extern "C" {
PEEKORA_API extern const IID IID_IPersistStreamInit;  // {7FD52380-4E07-101B-AE2D-08002B2EC713}
PEEKORA_API extern const IID IID_IOleWindow;          // {00000114-0000-0000-C000-000000000046}
PEEKORA_API extern const IID IID_IOleInPlaceObject;   // {00000113-0000-0000-C000-000000000046}
PEEKORA_API extern const IID IID_IViewObject;         // {0000010D-0000-0000-C000-000000000046}
}
