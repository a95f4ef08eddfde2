// File URIs, MD5 names and size folders of the freedesktop thumbnail cache.
#include "CacheLocation.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

namespace thumbcache {
namespace {

bool KeptInUriPath(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the string's terminator when `c` is 0, so NUL is excluded here explicitly
    // or it would pass unescaped.
    return std::strchr("-._~!$&'()*+,=:@/", c) != nullptr && c != '\0';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The smallest folder whose edge is at least `size` is chosen: 200 gives "large" (256), 128 gives
// "normal"; 0 and anything above 1024 give null. The pointer is into a static table and stays
// valid.
const SizeFolder* FolderForSize(UINT size) {
    static constexpr SizeFolder kFolders[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    if (size == 0) return nullptr;
    for (const SizeFolder& folder : kFolders)
        if (size <= folder.edge) return &folder;
    return nullptr;
}

std::string EscapePathForUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const unsigned char c : path) {
        if (KeptInUriPath(c)) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            // Each other byte becomes '%' and two uppercase hex digits, one per byte: a space
            // gives "%20", and a UTF-8 character is escaped byte by byte.
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

bool UnescapeUriPath(const std::string& escaped, std::string* path) {
    path->clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            *path += escaped[i];
            continue;
        }
        // Two characters must follow '%': in "a%2" (size 3) at i = 1, 3 >= 3 refuses it, while
        // "%20" at i = 0 passes.
        if (i + 2 >= escaped.size()) return false;
        const int high = HexValue(escaped[i + 1]);
        const int low = HexValue(escaped[i + 2]);
        if (high < 0 || low < 0) return false;
        *path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string AbsolutePath(const std::string& path) {
    std::string full = path;
    // A relative path is prefixed with the current folder; when getcwd fails, including when that
    // folder is longer than the 4096-byte buffer, the result is empty.
    if (full.empty() || full[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size()) == nullptr) return std::string();
        full = std::string(cwd.data()) + "/" + full;
    }
    // Resolve the parts as text: "." drops out, ".." removes the part before it (not above /).
    std::vector<std::string> parts;
    size_t start = 0;
    // `<=` lets the part after the last slash be read: "/a/./b/../c" leaves the parts a and c,
    // giving "/a/c"; links are not resolved.
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

std::string FileUri(const std::string& absolutePath) {
    return "file://" + EscapePathForUri(absolutePath);
}

Md5 Md5Of(const std::string& text) {
    Md5 digest{};
    av_md5_sum(digest.data(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return digest;
}

// Each byte gives two lowercase hex digits, so the name is 32 digits followed by ".png".
std::string EntryFileName(const Md5& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (const uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name + ".png";
}

std::string ThumbnailRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME counts only when absolute, otherwise HOME/.cache is used; the result is empty
    // when neither is absolute.
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/thumbnails";
    return std::string();
}

}  // namespace thumbcache
