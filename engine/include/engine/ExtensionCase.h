// The one letter-case rule for file extensions: ASCII letters fold to lower case and every other
// character stays as it is, whatever the process's locale, so that a tool that took the desktop's
// locale and a thumbnailer that did not agree on the key an extension names. Header only.
#pragma once

#include <string>
#include <string_view>

namespace peekora {

inline wchar_t FoldExtensionChar(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline std::wstring FoldExtension(std::wstring_view extension) {
    std::wstring folded(extension);
    for (wchar_t& c : folded) c = FoldExtensionChar(c);
    return folded;
}

}  // namespace peekora
