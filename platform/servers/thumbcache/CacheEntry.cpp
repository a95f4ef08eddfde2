// Validity and storage of the cache's PNG files.
#include "CacheEntry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace thumbcache {
namespace {

std::optional<std::string> TextValue(const PngContents& contents, const char* key) {
    for (const PngText& text : contents.text)
        if (text.key == key) return text.value;
    return std::nullopt;
}

// A whole decimal number and nothing else.
bool ParsesTo(const std::string& text, long long expected) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value == expected;
}

// Creates each missing folder of the absolute `folder` with mode 0700; folders that exist are left
// as they are.
bool MakePrivateFolders(const std::string& folder, std::string* error) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// Writes the picture with the source's keys to `entryPath` inside `folder`, creating the folder.
PngWrite WriteKeyedPng(const std::string& folder, const std::string& entryPath, const SourceFile& source,
                       const peekora::Picture& picture, std::string* error) {
    if (!MakePrivateFolders(folder, error)) return PngWrite::kFailed;
    PngWriteOptions options;
    options.mode = 0600;
    options.fillPlaceholder = false;
    options.text = {{"Thumb::URI", source.uri},
                    {"Thumb::MTime", std::to_string(source.mtime)},
                    {"Thumb::Size", std::to_string(source.size)},
                    {"Software", "Peekora"}};
    return WritePicturePng(picture, entryPath, options, error);
}

}  // namespace

bool DescribeSource(const std::string& path, SourceFile* source) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    source->path = path;
    source->uri = FileUri(path);
    source->mtime = st.st_mtim.tv_sec;
    source->size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::string EntryPath(const std::string& root, const SizeFolder& folder, const std::string& uri) {
    return root + "/" + folder.name + "/" + EntryFileName(Md5Of(uri));
}

bool IsEntryOf(const PngContents& contents, const SourceFile& source) {
    const std::optional<std::string> uri = TextValue(contents, "Thumb::URI");
    const std::optional<std::string> mtime = TextValue(contents, "Thumb::MTime");
    const std::optional<std::string> size = TextValue(contents, "Thumb::Size");
    if (!uri || *uri != source.uri || !mtime || !ParsesTo(*mtime, source.mtime)) return false;
    return !size || ParsesTo(*size, static_cast<long long>(source.size));
}

bool ReadEntry(const std::string& entryPath, const SourceFile& source, peekora::Picture* picture) {
    PngContents contents;
    if (ReadPngFile(entryPath, kMaxEntryPixels, &contents) != PngRead::kRead || !IsEntryOf(contents, source)) {
        return false;
    }
    *picture = std::move(contents.picture);
    return true;
}

PngWrite WriteEntry(const std::string& root, const SizeFolder& folder, const SourceFile& source,
                    const peekora::Picture& picture, std::string* error) {
    return WriteKeyedPng(root + "/" + folder.name, EntryPath(root, folder, source.uri), source, picture, error);
}

std::string FailEntryPath(const std::string& root, const std::string& uri) {
    return root + "/fail/peekora/" + EntryFileName(Md5Of(uri));
}

PngWrite WriteFailEntry(const std::string& root, const SourceFile& source, std::string* error) {
    peekora::Picture transparent;
    transparent.width = 1;
    transparent.height = 1;
    transparent.bgra.assign(4, 0);
    return WriteKeyedPng(root + "/fail/peekora", FailEntryPath(root, source.uri), source, transparent, error);
}

}  // namespace thumbcache
