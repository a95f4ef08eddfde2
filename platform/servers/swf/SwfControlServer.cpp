// The Flash control's row of the COM server table, and its ProgIDs: the versioned one and the
// version-independent one that points to it, both naming the class.
#include <string>

#include "FlashControl.h"
#include "comserver/ComServer.h"
#include "platform/registry.h"

namespace {

constexpr const wchar_t* kName = L"Shockwave Flash Object";

// Writes seven registry entries that link the class key and both ProgIDs each way, with the
// independent ProgID's CurVer naming the versioned one.
HRESULT RegisterProgIds() {
    const std::wstring clsid = peekora::GuidToString(CLSID_ShockwaveFlash);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring versioned = kShockwaveFlashProgId, independent = kShockwaveFlashIndependentProgId;
    const struct {
        std::wstring key;
        const wchar_t* value;
        std::wstring text;
    } entries[] = {
        {classKey + L"\\ProgID", nullptr, versioned},
        {classKey + L"\\VersionIndependentProgID", nullptr, independent},
        {versioned, nullptr, kName},
        {versioned + L"\\CLSID", nullptr, clsid},
        {independent, nullptr, kName},
        {independent + L"\\CLSID", nullptr, clsid},
        {independent + L"\\CurVer", nullptr, versioned},
    };
    // Stops at the first failing write and returns its HRESULT; entries written before it are left
    // in place.
    for (const auto& entry : entries) {
        const HRESULT hr = peekora::WriteClassesRootString(entry.key, entry.value, entry.text);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Deletes each ProgID's whole key tree under HKEY_CLASSES_ROOT.
HRESULT UnregisterProgIds() {
    for (const wchar_t* progId : {kShockwaveFlashProgId, kShockwaveFlashIndependentProgId}) {
        const LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
        // A ProgID that is already absent counts as success, so unregistering twice does not fail;
        // any other error ends the loop before the second ProgID.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

}  // namespace

// Registers the class with kName as its name and FlashControl::Create as its factory, plus the
// ProgID hooks for registration and removal.
PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{CLSID_ShockwaveFlash, kName, &FlashControl::Create,
                                                             nullptr, &RegisterProgIds, &UnregisterProgIds});
