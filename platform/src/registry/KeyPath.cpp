// Key path handling shared by the registry calls and the store.
#include "registry/KeyPath.h"

#include <locale.h>
#include <wctype.h>

namespace peekora::registry {
namespace {

// Built once, on first use, by thread-safe static initialisation. It can be null if both locales
// are missing, and FoldCase then folds ASCII only.
locale_t FoldingLocale() {
    // Folding must not depend on the program's locale: use a fixed Unicode-aware one when the
    // system has it, else the C locale (ASCII folding only).
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        return l;
    }();
    return locale;
}

}  // namespace

// Splits on backslashes and drops empty names, so "A\\\\B\\" gives {A, B}. A null subKey gives an
// empty path.
KeyPath SplitKeyPath(const wchar_t* subKey) {
    KeyPath path;
    if (!subKey) return path;
    std::wstring current;
    for (const wchar_t* p = subKey; *p; ++p) {
        if (*p == L'\\') {
            if (!current.empty()) path.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty()) path.push_back(std::move(current));
    return path;
}

// ASCII is folded directly, so it never depends on the locale. Characters from 0x80 up fold only
// through the locale.
std::wstring FoldCase(const std::wstring& name) {
    std::wstring folded(name);
    const locale_t locale = FoldingLocale();
    for (auto& c : folded) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        } else if (c >= 0x80 && locale) {
            c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale));
        }
    }
    return folded;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    // The size test short-cuts the common case, since folding keeps one wchar_t per character.
    return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

// Only machine-root Software paths change. In the 32-bit view, Software\Foo becomes
// Software\Wow6432Node\Foo while Software\Classes stays shared. An explicit
// Software\Wow6432Node\Classes\X becomes Software\Classes\X.
KeyPath MapView(int64_t rootId, KeyPath path, bool view32) {
    if (rootId != kMachineRootId || path.empty() || !SameName(path[0], L"Software")) return path;
    const bool redirected = path.size() >= 2 && SameName(path[1], L"Wow6432Node");
    if (redirected) {
        if (path.size() >= 3 && SameName(path[2], L"Classes")) path.erase(path.begin() + 1);
        return path;
    }
    if (!view32) return path;
    if (path.size() == 1 || !SameName(path[1], L"Classes")) path.insert(path.begin() + 1, L"Wow6432Node");
    return path;
}

// Joins the names with single backslashes, undoing SplitKeyPath for paths without empty names.
std::wstring JoinKeyPath(const KeyPath& path) {
    std::wstring text;
    for (const auto& name : path) {
        if (!text.empty()) text += L'\\';
        text += name;
    }
    return text;
}

}  // namespace peekora::registry
