// The adornment a file type has in the registry, and its command-line word.
#include "shellclient/Adornment.h"

#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"

namespace peekora {
namespace {

// Prefixed to a type name to form its subkey under HKEY_CLASSES_ROOT.
constexpr const wchar_t* kAssociations = L"SystemFileAssociations\\";

struct KeyValues {
    std::optional<DWORD> treatment;
    bool hidesIcon = false;
};

// If the key cannot be opened, there is no treatment and no overlay, so it leaves the other key's
// values to decide.
KeyValues ReadKey(const std::wstring& name) {
    KeyValues values;
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (kAssociations + name).c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return values;
    }
    values.treatment = ReadRegistryDword(key.Get(), L"Treatment");
    // Only whether a TypeOverlay value exists matters, so its data is never read. ERROR_MORE_DATA
    // also counts as present.
    const LONG overlay = RegQueryValueExW(key.Get(), L"TypeOverlay", nullptr, nullptr, nullptr, nullptr);
    values.hidesIcon = overlay == ERROR_SUCCESS || overlay == ERROR_MORE_DATA;
    return values;
}

constexpr struct {
    const char* word;
    BorderStyle border;
} kBorderWords[] = {
    {"none", BorderStyle::kNone},
    {"shadow", BorderStyle::kDropShadow},
    {"frame", BorderStyle::kPhotoFrame},
    {"reel", BorderStyle::kVideoReel},
};

constexpr std::string_view kIconSuffix = "+icon";

// Adornments are a feature of version 6 and later.
bool SystemAdorns() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExW(&version) && version.dwMajorVersion >= 6;
}

Adornment Combine(const KeyValues& own, const KeyValues& type) {
    Adornment adornment;
    // The extension's own Treatment wins over the perceived type's, and 0 is used when neither key
    // has one. A value above kVideoReel's leaves the border at Adornment's default.
    const DWORD treatment = own.treatment.value_or(type.treatment.value_or(0));
    if (treatment <= static_cast<DWORD>(BorderStyle::kVideoReel)) adornment.border = static_cast<BorderStyle>(treatment);
    // The type icon shows only when neither key has a TypeOverlay value.
    adornment.typeIcon = !own.hidesIcon && !type.hidesIcon;
    return adornment;
}

// Refusing a backslash keeps a name from reaching into some other subkey path.
bool IsKeyName(const std::wstring& name) {
    return !name.empty() && name.find(L'\\') == std::wstring::npos;
}

}  // namespace

// Without a PerceivedType value there is no adornment, even when the extension has its own
// association key.
Adornment ReadAdornment(const std::wstring& extension) {
    if (!IsKeyName(extension) || !SystemAdorns()) return {};
    const std::optional<std::wstring> perceived = ReadRegistryString(HKEY_CLASSES_ROOT, extension, L"PerceivedType");
    if (!perceived || !IsKeyName(*perceived)) return {};
    return Combine(ReadKey(extension), ReadKey(*perceived));
}

// Only the perceived type's own key is read, with no extension values.
Adornment ReadTypeAdornment(const std::wstring& perceivedType) {
    if (!IsKeyName(perceivedType) || !SystemAdorns()) return {};
    return Combine(KeyValues{}, ReadKey(perceivedType));
}

// A photo frame with the icon gives "frame+icon". A border missing from the table keeps "none".
std::string AdornmentWord(const Adornment& adornment) {
    std::string word = "none";
    for (const auto& known : kBorderWords) {
        if (known.border == adornment.border) word = known.word;
    }
    if (adornment.typeIcon) word += kIconSuffix;
    return word;
}

std::optional<Adornment> ParseAdornmentWord(std::string_view word) {
    Adornment adornment;
    // The suffix is stripped only when a word comes before it: "+icon" on its own matches no word
    // and gives nothing, while "none+icon" gives no border with the icon.
    if (word.size() > kIconSuffix.size() && word.substr(word.size() - kIconSuffix.size()) == kIconSuffix) {
        adornment.typeIcon = true;
        word.remove_suffix(kIconSuffix.size());
    }
    for (const auto& known : kBorderWords) {
        if (word == known.word) {
            adornment.border = known.border;
            return adornment;
        }
    }
    return std::nullopt;
}

}  // namespace peekora
