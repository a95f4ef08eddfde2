// The file-extension rule shared by the handler object and the media input.
#include "engine/FileExtension.h"

#include <cwctype>

std::wstring FileExtension(const std::wstring& name) {
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || name.find_first_of(L"/\\", dot) != std::wstring::npos) return {};
    std::wstring extension = name.substr(dot + 1);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return extension;
}
