// Building and reading the identifier lists of file-system paths.
#include "shell/ItemIdList.h"

#include <cstring>
#include <limits>

#include "platform/fileapi.h"
#include "shell/ShellItem.h"

namespace peekora::shell {
namespace {

// Builds a shell identifier list for a path as a chain of items, each a USHORT byte count
// (counting itself) followed by UTF-8 text, ended by a zero count. MakeItemIdList splits the path
// into folder and name and writes one or two items, and NextItem and ItemText walk that chain. The
// buffer comes from CoTaskMemAlloc. kMaxItemText keeps every count within USHORT.
constexpr size_t kCountBytes = sizeof(USHORT);
constexpr size_t kMaxItemText = std::numeric_limits<USHORT>::max() - kCountBytes;
constexpr LONG kFileNameExceedsRange = 206;  // ERROR_FILENAME_EXCED_RANGE

USHORT CountOf(const BYTE* item) {
    USHORT count = 0;
    // memcpy reads the count even when the item is unaligned.
    std::memcpy(&count, item, kCountBytes);
    return count;
}

BYTE* PutItem(BYTE* out, const std::string& text) {
    // Text "abc" gives count 5.
    const auto count = static_cast<USHORT>(kCountBytes + text.size());
    std::memcpy(out, &count, kCountBytes);
    std::memcpy(out + kCountBytes, text.data(), text.size());
    return out + count;
}

}  // namespace

HRESULT MakeItemIdList(const std::wstring& path, PIDLIST_ABSOLUTE* pidl) {
    *pidl = nullptr;
    std::wstring trimmed = path;
    while (trimmed.size() > 1 && IsSeparator(trimmed.back())) trimmed.pop_back();
    const size_t nameStart = NameStart(trimmed);
    const std::string folder = ToUtf8(trimmed.substr(0, nameStart));
    const std::string name = ToUtf8(trimmed.substr(nameStart));
    if (folder.size() > kMaxItemText || name.size() > kMaxItemText) {
        return HRESULT_FROM_WIN32(kFileNameExceedsRange);
    }
    // With no folder part or no name part, the list holds a single item with whichever part is
    // present.
    const bool root = folder.empty() || name.empty();
    const std::string& rootText = folder.empty() ? name : folder;
    // Folder "/a/" and name "b" need 2+3 + 2+1 + 2 = 10 bytes, the last 2 being the terminator.
    const size_t size = root ? 2 * kCountBytes + rootText.size() : 3 * kCountBytes + folder.size() + name.size();
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!bytes) return E_OUTOFMEMORY;
    BYTE* end = root ? PutItem(bytes, rootText) : PutItem(PutItem(bytes, folder), name);
    std::memset(end, 0, kCountBytes);
    *pidl = reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
    return S_OK;
}

const BYTE* NextItem(const BYTE* item) {
    const USHORT count = CountOf(item);
    // A zero count is the terminator.
    if (count == 0) return nullptr;
    return item + count;
}

std::wstring ItemText(const BYTE* item) {
    const USHORT count = CountOf(item);
    // A count of 2 or less means the item holds no text.
    if (count <= kCountBytes) return {};
    const auto* text = reinterpret_cast<const char*>(item + kCountBytes);
    return FromUtf8(std::string(text, count - kCountBytes));
}

}  // namespace peekora::shell
