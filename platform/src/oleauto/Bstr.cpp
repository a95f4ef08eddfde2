// BSTR: the characters follow a 4-byte length in bytes and end with a zero, so the pointer the
// caller holds is the text itself.
#include <cstdlib>
#include <cstring>

#include "platform/oleauto.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// A length the 4-byte prefix can still state.
constexpr UINT kMaxChars = (UINT32_MAX - kPrefix) / sizeof(OLECHAR) - 1;

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, UINT chars) {
    if (chars > kMaxChars) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(kPrefix + (size_t{chars} + 1) * sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const uint32_t bytes = chars * sizeof(OLECHAR);
    std::memcpy(block, &bytes, kPrefix);
    auto* string = reinterpret_cast<BSTR>(block + kPrefix);
    if (text != nullptr && chars > 0) std::memcpy(string, text, size_t{chars} * sizeof(OLECHAR));
    if (text == nullptr && chars > 0) std::memset(string, 0, size_t{chars} * sizeof(OLECHAR));
    string[chars] = L'\0';
    return string;
}

BSTR SysAllocString(const OLECHAR* text) {
    return SysAllocStringLen(text, text != nullptr ? static_cast<UINT>(std::wcslen(text)) : 0);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(reinterpret_cast<uint8_t*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - kPrefix, kPrefix);
    return bytes / sizeof(OLECHAR);
}

}  // extern "C"
