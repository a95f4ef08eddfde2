// The Flash control as its hosts see it: its class identifier and ProgIDs, and the part of its
// IShockwaveFlash interface that hosts here use (properties as get_/put_ pairs). The interface
// is declared only with these members, in this order, by both the control and its hosts.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

inline constexpr CLSID CLSID_ShockwaveFlash = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID IID_IShockwaveFlash = {0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr const wchar_t* kShockwaveFlashProgId = L"ShockwaveFlash.ShockwaveFlash.11";
inline constexpr const wchar_t* kShockwaveFlashIndependentProgId = L"ShockwaveFlash.ShockwaveFlash";

struct IShockwaveFlash : IUnknown {
    virtual HRESULT get_TotalFrames(long* frames) = 0;
    virtual HRESULT get_ScaleMode(int* mode) = 0;
    // 0 show all, 1 no border, 2 exact fit, 3 no scale.
    virtual HRESULT put_ScaleMode(int mode) = 0;
    virtual HRESULT get_Movie(BSTR* movie) = 0;
    // A local file's path: the control reads the movie from it at once.
    virtual HRESULT put_Movie(BSTR movie) = 0;
    // Zero-based; fails for a frame the movie does not have.
    virtual HRESULT GotoFrame(long frame) = 0;
    virtual HRESULT get_FrameNum(long* frame) = 0;
    virtual HRESULT get_WMode(BSTR* mode) = 0;
    virtual HRESULT put_WMode(BSTR mode) = 0;
    virtual HRESULT get_Menu(VARIANT_BOOL* menu) = 0;
    virtual HRESULT put_Menu(VARIANT_BOOL menu) = 0;
    virtual HRESULT get_Quality2(BSTR* quality) = 0;
    // "Low", "Medium", "High" (any case); anything else is refused.
    virtual HRESULT put_Quality2(BSTR quality) = 0;
    // Major version in the high word.
    virtual HRESULT FlashVersion(long* version) = 0;
};
