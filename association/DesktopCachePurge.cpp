// Removing the desktop's saved thumbnails of some types.
#include "DesktopCachePurge.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/FileTypes.h"
#include "platform/fileapi.h"

namespace peekora::conf {
namespace {

// Keys are read from the chunks before the picture data, within this many bytes of the start
// (thumbnail services write their few keys first).
constexpr size_t kMaxHeadBytes = 8 * 1024;
// A cache folder holds at most this many entries worth looking at.
constexpr size_t kMaxEntriesPerFolder = 1 << 20;

uint32_t BigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct ThumbnailKeys {
    std::string uri;
    std::string software;
    bool hasSoftware = false;
};

// The tEXt keys of a PNG's head: everything before its first IDAT, within kMaxHeadBytes.
ThumbnailKeys ReadKeys(const std::string& path) {
    ThumbnailKeys keys;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return keys;
    std::vector<uint8_t> head(kMaxHeadBytes);
    size_t size = 0;
    while (size < head.size()) {
        const ssize_t got = read(fd, head.data() + size, head.size() - size);
        if (got <= 0) break;
        size += static_cast<size_t>(got);
    }
    close(fd);
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || std::memcmp(head.data(), kSignature, 8) != 0) return keys;
    for (size_t at = 8; at + 8 <= size;) {
        const uint32_t length = BigEndian(&head[at]);
        const char* type = reinterpret_cast<const char*>(&head[at + 4]);
        if (std::memcmp(type, "IDAT", 4) == 0 || length > size - at - 8) break;
        if (std::memcmp(type, "tEXt", 4) == 0) {
            const char* data = reinterpret_cast<const char*>(&head[at + 8]);
            const size_t keyLength = strnlen(data, length);
            if (keyLength < length) {
                const std::string key(data, keyLength), value(data + keyLength + 1, length - keyLength - 1);
                if (key == "Thumb::URI") keys.uri = value;
                if (key == "Software") {
                    keys.software = value;
                    keys.hasSoftware = true;
                }
            }
        }
        at += 12 + size_t{length};
    }
    return keys;
}

// Saved by a thumbnail service from a thumbnailer's picture: GNOME's factory names itself, tumbler
// writes no Software, Peekora's own cache names Peekora.
bool MadeByAThumbnailService(const ThumbnailKeys& keys) {
    return !keys.hasSoftware || keys.software == "GNOME::ThumbnailFactory" || keys.software == "Peekora";
}

// The lower-case extension (with its dot) of a file URI's last segment; empty when none.
std::string UriExtension(const std::string& uri) {
    if (uri.rfind("file://", 0) != 0) return {};
    const size_t slash = uri.rfind('/');
    const size_t dot = uri.rfind('.');
    if (dot == std::string::npos || dot < slash) return {};
    std::string extension = uri.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::vector<std::string> FoldersOf(const std::string& cacheFolder) {
    std::vector<std::string> folders;
    for (const char* size : {"normal", "large", "x-large", "xx-large"}) folders.push_back(cacheFolder + "/" + size);
    if (DIR* fail = opendir((cacheFolder + "/fail").c_str())) {
        while (const dirent* entry = readdir(fail)) {
            if (entry->d_name[0] != '.' && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
                folders.push_back(cacheFolder + "/fail/" + entry->d_name);
            }
        }
        closedir(fail);
    }
    return folders;
}

}  // namespace

std::string ThumbnailSourceUri(const std::string& path) {
    return ReadKeys(path).uri;
}

int PurgeDesktopThumbnails(const std::string& cacheFolder, const std::set<std::string>& mimeTypes) {
    std::set<std::string> extensions;
    for (const FileType& type : kFileTypes) {
        if (type.mimeType && mimeTypes.count(type.mimeType)) extensions.insert(ToUtf8(type.extension));
    }
    if (extensions.empty()) return 0;
    int removed = 0;
    for (const std::string& folder : FoldersOf(cacheFolder)) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) continue;
        size_t seen = 0;
        while (const dirent* entry = readdir(dir)) {
            if (++seen > kMaxEntriesPerFolder) break;
            const std::string name = entry->d_name;
            if (name.size() != 36 || name.compare(32, 4, ".png") != 0) continue;
            const std::string path = folder + "/" + name;
            const ThumbnailKeys keys = ReadKeys(path);
            if (!MadeByAThumbnailService(keys) || !extensions.count(UriExtension(keys.uri))) continue;
            if (unlink(path.c_str()) == 0) ++removed;
        }
        closedir(dir);
    }
    return removed;
}

}  // namespace peekora::conf
