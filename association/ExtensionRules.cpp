// Validation and comparison of extensions and ProgIDs.
#include "ExtensionRules.h"

#include "engine/ExtensionCase.h"

namespace peekora::conf {
namespace {

bool IsControl(wchar_t c) {
    return c < 0x20 || c == 0x7F;
}

}  // namespace

bool IsValidExtension(std::wstring_view extension) {
    // A dot followed by 1 to 32 characters: ".jpg" passes, while "." and "jpg" fail.
    if (extension.size() < 2 || extension.size() > 33 || extension[0] != L'.') return false;
    for (wchar_t c : extension.substr(1)) {
        if (IsControl(c) || c == L' ' || c == L'\\' || c == L'/' || c == L';' || c == L'*' || c == L'?') return false;
    }
    return true;
}

bool IsValidProgId(std::wstring_view progId) {
    if (progId.empty() || progId.size() > 255) return false;
    for (wchar_t c : progId) {
        if (IsControl(c)) return false;
    }
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // Separators may appear inside a ProgID but not at either end: "A\B" passes, "\A" and "A/"
    // fail.
    return !separator(progId.front()) && !separator(progId.back());
}

bool SameExtension(std::wstring_view a, std::wstring_view b) {
    // Unequal lengths fail at once. Otherwise each position is compared after FoldExtensionChar,
    // so the fold must map one character to one.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldExtensionChar(a[i]) != FoldExtensionChar(b[i])) return false;
    }
    return true;
}

// A linear scan that uses the same folded comparison, so a list holding ".JPG" matches an ".jpg"
// query whenever the fold equates them.
bool ContainsExtension(const std::vector<std::wstring>& list, std::wstring_view extension) {
    for (const auto& entry : list) {
        if (SameExtension(entry, extension)) return true;
    }
    return false;
}

// Only spaces are trimmed, not tabs, and the result is not validated. For example, " jpg " becomes
// ".jpg", while all-space input stays empty.
std::wstring NormalizeExtension(std::wstring_view text) {
    while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
    std::wstring extension(text);
    if (!extension.empty() && extension[0] != L'.') extension.insert(extension.begin(), L'.');
    return extension;
}

}  // namespace peekora::conf
