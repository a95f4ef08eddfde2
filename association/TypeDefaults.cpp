// The registry's defaults for the handlers' file types.
#include "TypeDefaults.h"

#include <string_view>

#include "engine/FileTypes.h"
#include "handlerkeys/RegistryHelpers.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora::conf {
namespace {

bool HasValue(const std::wstring& subKey, const wchar_t* name) {
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
    const LONG rc = RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, nullptr);
    // A key that cannot be opened counts as having no value. ERROR_MORE_DATA also means the value
    // exists, since no buffer is passed.
    return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

}  // namespace

HRESULT WriteTypeDefaults(const std::wstring& family, bool plainThumbnails) {
    HRESULT first = S_OK;
    const auto note = [&first](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    };
    for (const FileType& type : kFileTypes) {
        // Only this family's types are touched, and an existing PerceivedType is never
        // overwritten.
        if (family != type.family || HasValue(type.extension, L"PerceivedType")) continue;
        note(keys::WriteString(HKEY_CLASSES_ROOT, type.extension, L"PerceivedType", family));
    }
    // For example, family "video" gives "SystemFileAssociations\video".
    const std::wstring typeKey = L"SystemFileAssociations\\" + family;
    if (plainThumbnails && !HasValue(typeKey, L"TypeOverlay")) {
        note(keys::WriteString(HKEY_CLASSES_ROOT, typeKey, L"TypeOverlay", L""));
    }
    return first;
}

}  // namespace peekora::conf
