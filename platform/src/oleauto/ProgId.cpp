// A class identifier by its ProgID: HKCR\<ProgID>\CLSID, or through the version-independent
// ProgID's CurVer to the versioned one.
#include <optional>
#include <string>

#include "platform/oleauto.h"
#include "platform/registry.h"

namespace {

std::optional<std::wstring> ProgIdValue(const std::wstring& progId, const wchar_t* subKey) {
    return peekora::ReadRegistryString(HKEY_CLASSES_ROOT, progId + L"\\" + subKey, nullptr, 0);
}

}  // namespace

extern "C" {

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    *clsid = CLSID{};
    std::wstring name = progId;
    if (name.empty()) return CO_E_CLASSSTRING;
    std::optional<std::wstring> text = ProgIdValue(name, L"CLSID");
    if (!text) {
        // One step only: a CurVer naming another ProgID with its own CurVer is not followed.
        const std::optional<std::wstring> current = ProgIdValue(name, L"CurVer");
        if (current && !current->empty()) text = ProgIdValue(*current, L"CLSID");
    }
    if (!text) return REGDB_E_CLASSNOTREG;
    return SUCCEEDED(CLSIDFromString(text->c_str(), clsid)) ? S_OK : CO_E_CLASSSTRING;
}

}  // extern "C"
