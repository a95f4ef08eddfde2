// Conversion of registry value data to and from the command line's text forms.
#include "ValueText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/registry.h"

namespace peekora::reg {
namespace {

struct TypeEntry {
    const wchar_t* name;
    DWORD type;
};
// One table serves both directions: TypeFromName looks up by name and TypeName by number.
constexpr TypeEntry kTypes[] = {
    {L"REG_NONE", REG_NONE},     {L"REG_SZ", REG_SZ},       {L"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {L"REG_BINARY", REG_BINARY}, {L"REG_DWORD", REG_DWORD}, {L"REG_MULTI_SZ", REG_MULTI_SZ},
    {L"REG_QWORD", REG_QWORD},
};

// Appends the value's in-memory bytes, so integers are stored in the host's byte order.
template <typename T>
void AppendBytes(std::vector<BYTE>* out, const T& value) {
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    out->insert(out->end(), p, p + sizeof value);
}

// Accepts decimal, or hex after "0x" or "0X", up to limit; a leading sign is refused because
// wcstoull would accept a minus and wrap the result.
bool ParseNumber(const std::wstring& text, unsigned long long limit, unsigned long long* value) {
    if (text.empty() || text[0] == L'-' || text[0] == L'+') return false;
    // Hex needs at least one digit after the prefix: "0x1F" gives 31, while "0x" is read as
    // decimal, stops at the x and is rejected.
    const int base = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X') ? 16 : 10;
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long long v = std::wcstoull(text.c_str(), &end, base);
    // Rejects overflow (errno set), trailing characters and values above limit, e.g. "4294967296"
    // for a REG_DWORD.
    if (errno != 0 || !end || *end != L'\0' || v > limit) return false;
    *value = v;
    return true;
}

}  // namespace

// Exact, case-sensitive match; the command line upper-cases /t values before they get here.
bool TypeFromName(const std::wstring& name, DWORD* type) {
    for (const auto& t : kTypes) {
        if (name == t.name) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

std::wstring TypeName(DWORD type) {
    for (const auto& t : kTypes) {
        if (t.type == type) return t.name;
    }
    // Unlisted types show their decimal number, e.g. REG_UNKNOWN(9).
    return L"REG_UNKNOWN(" + std::to_wstring(type) + L")";
}

std::wstring FormatData(DWORD type, const std::vector<BYTE>& data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // The bytes are copied into whole wchar_t units; a trailing partial unit is dropped.
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        // Trailing terminators are trimmed first; single strings are then cut at the first
        // embedded NUL.
        if (type != REG_MULTI_SZ) return text.substr(0, text.find(L'\0'));
        std::wstring joined;
        // List items are joined with the two characters \0, e.g. stored a, NUL, b, NUL, NUL
        // displays as "a\0b".
        for (wchar_t c : text) joined += c == L'\0' ? std::wstring(L"\\0") : std::wstring(1, c);
        return joined;
    }
    wchar_t number[32];
    // DWORD and QWORD print as lower-case 0x hex only at their exact size; any other size falls
    // through to the byte dump.
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        std::swprintf(number, 32, L"0x%x", v);
        return number;
    }
    if (type == REG_QWORD && data.size() == 8) {
        uint64_t v = 0;
        std::memcpy(&v, data.data(), 8);
        std::swprintf(number, 32, L"0x%llx", static_cast<unsigned long long>(v));
        return number;
    }
    std::wstring hex;
    // Everything else, binary and unknown types included, prints as upper-case hex pairs with no
    // separators, e.g. bytes 0x0A, 0xFF as "0AFF".
    for (BYTE b : data) {
        std::swprintf(number, 32, L"%02X", b);
        hex += number;
    }
    return hex;
}

bool ParseData(DWORD type, const std::wstring& text, const std::wstring& separator, std::vector<BYTE>* data,
               std::string* error) {
    // data is cleared first, so after a failure it holds only the bytes parsed before the bad
    // digit.
    data->clear();
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            // Stored with its terminator, as the platform's tool stores text.
            const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
            // E.g. "ab" is stored as three wchar_t units, the last one the terminator.
            data->assign(p, p + (text.size() + 1) * sizeof(wchar_t));
            return true;
        }
        case REG_MULTI_SZ: {
            std::wstring list;
            size_t start = 0;
            // The separator is matched literally and defaults to the two characters \0; with it,
            // "a\0b" gives items a and b, stored as a, NUL, b, NUL, NUL. An empty separator keeps
            // the whole text as one item.
            while (!text.empty()) {
                const size_t at = separator.empty() ? std::wstring::npos : text.find(separator, start);
                list += text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start);
                list += L'\0';
                if (at == std::wstring::npos) break;
                start = at + separator.size();
            }
            // This NUL ends the list; empty text yields just that one NUL.
            list += L'\0';
            const auto* p = reinterpret_cast<const BYTE*>(list.data());
            data->assign(p, p + list.size() * sizeof(wchar_t));
            return true;
        }
        case REG_DWORD: {
            unsigned long long v = 0;
            // Empty text stores 0.
            if (!text.empty() && !ParseNumber(text, 0xFFFFFFFFull, &v)) {
                *error = "REG_DWORD data must be a number from 0 to 4294967295 (decimal or 0x hex)";
                return false;
            }
            AppendBytes(data, static_cast<DWORD>(v));
            return true;
        }
        case REG_QWORD: {
            unsigned long long v = 0;
            if (!text.empty() && !ParseNumber(text, ~0ull, &v)) {
                *error = "REG_QWORD data must be a number (decimal or 0x hex)";
                return false;
            }
            AppendBytes(data, static_cast<uint64_t>(v));
            return true;
        }
        default: {
            // REG_BINARY, REG_NONE and any other type take the text as pairs of hex digits, so
            // empty text stores no bytes.
            if (text.size() % 2 != 0) {
                *error = "binary data must be an even number of hex digits";
                return false;
            }
            for (size_t i = 0; i < text.size(); i += 2) {
                int value = 0;
                for (size_t j = i; j < i + 2; ++j) {
                    const wchar_t c = text[j];
                    const int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                                      : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                                      : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                                                 : -1;
                    if (digit < 0) {
                        *error = "binary data must be hex digits";
                        return false;
                    }
                    value = value * 16 + digit;
                }
                data->push_back(static_cast<BYTE>(value));
            }
            return true;
        }
    }
}

}  // namespace peekora::reg
