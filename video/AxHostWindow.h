// The ActiveX host window: a window of class "AtlAxWin100" (or its companion "AtlAxWinLic100")
// creates the control named by its window text (a ProgID) and hands it out for the registered
// message "WM_ATLGETCONTROL". The classes are registered once per process: every user holds an
// AxHostModule, and the last one to go unregisters them.
#pragma once

#include "platform/com.h"
#include "platform/window.h"

inline constexpr const wchar_t* kAxHostWindowClass = L"AtlAxWin100";
inline constexpr const wchar_t* kAxHostLicensedWindowClass = L"AtlAxWinLic100";

class AxHostModule {
public:
    // Registers the host window classes when this is the first holder in the process.
    AxHostModule();
    // Unregisters them when this was the last holder.
    ~AxHostModule();
    AxHostModule(const AxHostModule&) = delete;
    AxHostModule& operator=(const AxHostModule&) = delete;

    bool Registered() const { return registered_; }
    // Holders alive in this process.
    static int Holders();

private:
    bool registered_ = false;
};

// The message by which a host window hands out its control (not counted: the caller adds its
// own reference by querying it).
UINT AtlGetControlMessage();

// The control of a host window with a reference of the caller's: S_OK, or the reason the host has
// none (the failure of its creation, or E_FAIL for a window that is no host).
HRESULT AxGetControl(HWND window, IUnknown** control);
