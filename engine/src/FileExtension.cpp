// The file-extension rule shared by the handler object and the media input.
#include "engine/FileExtension.h"

#include "engine/ExtensionCase.h"

std::wstring FileExtension(const std::wstring& name) {
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || name.find_first_of(L"/\\", dot) != std::wstring::npos) return {};
    return peekora::FoldExtension(std::wstring_view(name).substr(dot + 1));
}
