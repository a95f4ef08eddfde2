// Validity and storage of the cache's PNG files.
#include "CacheEntry.h"

#include <sys/stat.h>
#include <unistd.h>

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
    // An empty string is refused here because strtoll would read it as 0 with `end` at the
    // terminator, so "" would match an expected 0.
    if (text.empty()) return false;
    // strtoll only sets errno, to ERANGE, on overflow and never clears it, so it is reset first:
    // "99999999999999999999" gives LLONG_MAX with ERANGE and is refused rather than matching
    // LLONG_MAX.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Requiring `end` to reach the terminator refuses trailing text such as "12abc".
    return errno == 0 && *end == '\0' && value == expected;
}

// Creates each missing folder of the absolute `folder` with mode 0700; folders that exist are left
// as they are.
bool MakePrivateFolders(const std::string& folder, std::string* error) {
    // The search starts at 1 so the leading '/' gives no empty part; "/home/u/.cache" tries
    // "/home", then "/home/u", then the whole string, which substr gives once `slash` is npos.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST is accepted so folders already present keep their own modes.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// `path` must be a folder of this user and no link; with `create` a missing one is made (0700).
bool CheckOwnFolder(const std::string& path, bool create, std::string* error) {
    struct stat st {};
    // A missing folder is only made when the first lstat says ENOENT; any other lstat error falls
    // through to the second lstat, which reports it.
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT && create) {
        // EEXIST is tolerated for something appearing between lstat and mkdir; the second lstat
        // then checks whatever now stands there.
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (lstat(path.c_str(), &st) != 0) {
        *error = "cannot use " + path + ": " + std::strerror(errno);
        return false;
    }
    // lstat does not follow links, so a link is refused even when it points at a folder of this
    // user.
    if (S_ISLNK(st.st_mode)) {
        *error = "refused: " + path + " is a symbolic link";
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        *error = "refused: " + path + (S_ISDIR(st.st_mode) ? " belongs to another user" : " is not a folder");
        return false;
    }
    return true;
}

// Writes the picture with the source's keys as `fileName` in `folder`.
PngWrite WriteKeyedPng(const std::string& folder, const std::string& fileName, const SourceFile& source,
                       const peekora::Picture& picture, std::string* error) {
    PngWriteOptions options;
    options.mode = 0600;
    options.fillPlaceholder = false;
    // MTime and Size go in as decimal text, which IsEntryOf later compares through ParsesTo.
    options.text = {{"Thumb::URI", source.uri},
                    {"Thumb::MTime", std::to_string(source.mtime)},
                    {"Thumb::Size", std::to_string(source.size)},
                    {"Software", "Peekora"}};
    return WritePicturePng(picture, folder + "/" + fileName, options, error);
}

}  // namespace

bool DescribeSource(const std::string& path, SourceFile* source) {
    struct stat st {};
    // On failure nothing in `source` has been written; the modification time keeps whole seconds
    // only, dropping the nanoseconds of st_mtim.
    if (stat(path.c_str(), &st) != 0) return false;
    source->path = path;
    source->uri = FileUri(path);
    source->mtime = st.st_mtim.tv_sec;
    source->size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::string EntryPath(const std::string& root, const SizeFolder& folder, const std::string& uri) {
    // Names the same file WriteEntry writes, but the folders of this path are not checked as
    // CacheFolder checks them.
    return root + "/" + folder.name + "/" + EntryFileName(Md5Of(uri));
}

bool IsEntryOf(const PngContents& contents, const SourceFile& source) {
    const std::optional<std::string> uri = TextValue(contents, "Thumb::URI");
    const std::optional<std::string> mtime = TextValue(contents, "Thumb::MTime");
    const std::optional<std::string> size = TextValue(contents, "Thumb::Size");
    // URI and MTime must both be present and match; a missing Size is accepted, a present one must
    // match.
    if (!uri || *uri != source.uri || !mtime || !ParsesTo(*mtime, source.mtime)) return false;
    return !size || ParsesTo(*size, static_cast<long long>(source.size));
}

bool ReadEntry(const std::string& entryPath, const SourceFile& source, peekora::Picture* picture) {
    PngContents contents;
    // On a miss `*picture` is left untouched; it is only replaced after every check passed.
    if (ReadPngFile(entryPath, kMaxEntryPixels, &contents) != PngRead::kRead || !IsEntryOf(contents, source)) {
        return false;
    }
    *picture = std::move(contents.picture);
    return true;
}

std::string CacheFolder(const std::string& root, const std::string& relative, bool create, std::string* error) {
    const size_t slash = root.rfind('/');
    // `root` must be absolute and not end in '/': "/home/u/.cache/thumbnails" gives the container
    // "/home/u/.cache" and the cache folder "thumbnails", "/thumbnails" gives the container "/",
    // and "/x/" is refused.
    if (root.empty() || root[0] != '/' || slash == std::string::npos || slash + 1 == root.size()) {
        *error = "no cache folder";
        return std::string();
    }
    const std::string container = slash == 0 ? "/" : root.substr(0, slash);
    if (create && !MakePrivateFolders(container, error)) return std::string();
    // realpath resolves links only in the container, so links are allowed above the cache folder
    // but not from it down.
    char* real = realpath(container.c_str(), nullptr);
    if (real == nullptr) {
        *error = "cannot use " + container + ": " + std::strerror(errno);
        return std::string();
    }
    std::string path = real;
    std::free(real);
    // Cleared so that appending "/thumbnails" to the root container gives "/thumbnails", not
    // "//thumbnails".
    if (path == "/") path.clear();
    // The cache folder, then each folder of `relative`.
    std::string parts = root.substr(slash + 1) + "/" + relative;
    // Parts are checked top down, skipping the empty ones that doubled slashes leave:
    // "fail/peekora" checks .../thumbnails, then .../thumbnails/fail, then
    // .../thumbnails/fail/peekora, stopping at the first refusal.
    for (size_t start = 0; start < parts.size();) {
        size_t end = parts.find('/', start);
        if (end == std::string::npos) end = parts.size();
        if (end > start) {
            path += "/" + parts.substr(start, end - start);
            if (!CheckOwnFolder(path, create, error)) return std::string();
        }
        start = end + 1;
    }
    return path;
}

PngWrite WriteEntry(const std::string& root, const SizeFolder& folder, const SourceFile& source,
                    const peekora::Picture& picture, std::string* error) {
    const std::string where = CacheFolder(root, folder.name, true, error);
    // An empty folder path is the failure signal; `error` is already set by CacheFolder.
    if (where.empty()) return PngWrite::kRefused;
    return WriteKeyedPng(where, EntryFileName(Md5Of(source.uri)), source, picture, error);
}

std::string FailEntryPath(const std::string& root, const std::string& uri) {
    return root + "/" + kFailFolder + "/" + EntryFileName(Md5Of(uri));
}

PngWrite WriteFailEntry(const std::string& root, const SourceFile& source, std::string* error) {
    peekora::Picture transparent;
    transparent.width = 1;
    transparent.height = 1;
    // Four zero bytes make the one pixel fully transparent.
    transparent.bgra.assign(4, 0);
    const std::string where = CacheFolder(root, kFailFolder, true, error);
    if (where.empty()) return PngWrite::kRefused;
    return WriteKeyedPng(where, EntryFileName(Md5Of(source.uri)), source, transparent, error);
}

void RemoveFailEntry(const std::string& root, const SourceFile& source) {
    std::string ignored;
    // With `create` false no folder is made; errors are dropped, and so is unlink's result, so a
    // missing record is no failure.
    const std::string where = CacheFolder(root, kFailFolder, false, &ignored);
    if (!where.empty()) unlink((where + "/" + EntryFileName(Md5Of(source.uri))).c_str());
}

}  // namespace thumbcache
