// Registry operations by key path over the runtime's registry calls.
#include "handlerkeys/RegistryHelpers.h"

#include <cstring>
#include <vector>

#include "platform/unique.h"

namespace peekora::keys {
namespace {

HRESULT FromError(LONG error) {
    // ERROR_SUCCESS becomes S_OK; ERROR_FILE_NOT_FOUND (2) becomes 0x80070002.
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

LONG Open(HKEY root, const std::wstring& key, REGSAM access, UniqueHKey* opened) {
    return RegOpenKeyExW(root, key.c_str(), 0, access, opened->Put());
}

LONG Create(HKEY root, const std::wstring& key, REGSAM view, UniqueHKey* created) {
    // Opens the key when it exists, or creates it and any missing parents, always with full access
    // in the given view.
    return RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view, nullptr,
                           created->Put(), nullptr);
}

}  // namespace

HRESULT ReadString(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* text, REGSAM view) {
    // Cleared first, so every failure leaves an empty string.
    text->clear();
    UniqueHKey opened;
    if (LONG rc = Open(root, key, KEY_QUERY_VALUE | view, &opened); rc != ERROR_SUCCESS) return FromError(rc);
    DWORD type = 0, size = 0;
    // This first query passes no buffer and only learns the type and the size in bytes.
    if (LONG rc = RegQueryValueExW(opened.Get(), name, nullptr, &type, nullptr, &size); rc != ERROR_SUCCESS) {
        return FromError(rc);
    }
    // Any other type is refused; REG_EXPAND_SZ text is returned unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    // One extra zeroed character gives a terminator even when the stored data has none: a 10-byte
    // value gets 6 characters, the last always zero.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (LONG rc = RegQueryValueExW(opened.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        rc != ERROR_SUCCESS) {
        return FromError(rc);
    }
    // `size` now holds the bytes the second query actually wrote, which can differ from the first
    // answer.
    const size_t stored = size / sizeof(wchar_t);
    size_t length = 0;
    while (length < stored && buffer[length] != L'\0') ++length;
    text->assign(buffer.data(), length);
    return S_OK;
}

HRESULT WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text, REGSAM view) {
    UniqueHKey created;
    if (LONG rc = Create(root, key, view, &created); rc != ERROR_SUCCESS) return FromError(rc);
    return FromError(RegSetValueExW(created.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>(text.size() * sizeof(wchar_t))));
}

HRESULT ReadDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* value, REGSAM view) {
    UniqueHKey opened;
    if (LONG rc = Open(root, key, KEY_QUERY_VALUE | view, &opened); rc != ERROR_SUCCESS) return FromError(rc);
    DWORD type = 0, size = sizeof(DWORD), read = 0;
    if (LONG rc = RegQueryValueExW(opened.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
        rc != ERROR_SUCCESS) {
        return FromError(rc);
    }
    // Another type, or fewer than four bytes, is refused; a longer value already failed the query
    // with ERROR_MORE_DATA. *value changes only on success.
    if (type != REG_DWORD || size != sizeof(DWORD)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *value = read;
    return S_OK;
}

HRESULT WriteDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value, REGSAM view) {
    UniqueHKey created;
    if (LONG rc = Create(root, key, view, &created); rc != ERROR_SUCCESS) return FromError(rc);
    return FromError(
        RegSetValueExW(created.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
}

HRESULT DeleteTree(HKEY root, const std::wstring& key) {
    return FromError(RegDeleteTreeW(root, key.c_str()));
}

HRESULT DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name) {
    UniqueHKey opened;
    if (LONG rc = Open(root, key, KEY_SET_VALUE, &opened); rc != ERROR_SUCCESS) return FromError(rc);
    return FromError(RegDeleteValueW(opened.Get(), name));
}

HRESULT DeleteEmptyKey(HKEY root, const std::wstring& key) {
    {
        UniqueHKey opened;
        if (LONG rc = Open(root, key, KEY_READ, &opened); rc != ERROR_SUCCESS) return FromError(rc);
        wchar_t name[256];
        DWORD chars = 256;
        DWORD valueChars = 256;
        // Index 0 of subkeys and of values is enough: any answer other than ERROR_NO_MORE_ITEMS,
        // an error or a name longer than 256 characters included, keeps the key.
        if (RegEnumKeyExW(opened.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS ||
            RegEnumValueW(opened.Get(), 0, name, &valueChars, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_NO_MORE_ITEMS) {
            return S_FALSE;
        }
    }
    return FromError(RegDeleteKeyW(root, key.c_str()));
}

}  // namespace peekora::keys
