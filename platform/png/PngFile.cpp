// Thumbnail PNG files on disk: where the bytes go (a temporary file renamed over the target, or
// the caller's placeholder) and what a reader accepts.
#include "pngfile/PngFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "PngCodec.h"
#include "platform/descriptor.h"

namespace {

// What stands at the target name, seen without following a link.
enum class Target { kAbsent, kRegularFile, kRefused, kUnknown };

Target InspectTarget(int folder, const std::string& name, const std::string& path, std::string* error) {
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Target::kAbsent;
        *error = "cannot inspect " + path + ": " + std::strerror(errno);
        return Target::kUnknown;
    }
    if (S_ISREG(st.st_mode)) return Target::kRegularFile;
    const char* kind = S_ISLNK(st.st_mode)    ? "a symbolic link"
                       : S_ISDIR(st.st_mode)  ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a pipe"
                                              : "not a regular file";
    *error = "not written: " + path + " is " + kind;
    return Target::kRefused;
}

// Creates a new file in `folder` named after the target, with a random part, and never opens an
// existing name. Returns the descriptor, or -1 with errno set.
int CreateTemporary(int folder, const std::string& name, mode_t mode, std::string* temporary) {
    // Keeps the temporary name within the 255-byte limit of a name however long the target's is.
    const std::string stem = "." + name.substr(0, 200) + ".";
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        *temporary = stem;
        for (unsigned char byte : random) *temporary += kLetters[byte % (sizeof kLetters - 1)];
        *temporary += ".tmp";
        const int fd = openat(folder, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Moves the written temporary file to the target name. A name that is absent is taken only while
// it is still absent; a regular file is replaced. rename() never follows a link at the target,
// so even a link put there between the look and the rename only loses its own entry, never the
// file it points to.
PngWrite MoveIntoPlace(int folder, const std::string& temporary, const std::string& name, const std::string& path,
                       std::string* error) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Target target = InspectTarget(folder, name, path, error);
        if (target == Target::kRefused) return PngWrite::kRefused;
        if (target == Target::kUnknown) return PngWrite::kFailed;
        if (target == Target::kAbsent) {
            if (renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
                return PngWrite::kWritten;
            }
            if (errno == EEXIST) continue;  // something appeared: look at it again
            // File systems without RENAME_NOREPLACE answer EINVAL; they get the plain rename.
            if (errno != EINVAL && errno != ENOSYS) break;
        }
        if (renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return PngWrite::kWritten;
        break;
    }
    *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EEXIST);
    return PngWrite::kFailed;
}

// Writes the PNG to `fd` and closes it; false with the reason in `reason` when that failed.
bool EncodeInto(int fd, png_uint_32 width, png_uint_32 height, png_bytep* rows, const std::vector<png_text>& text,
                int* reason) {
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *reason = errno;
        close(fd);
        return false;
    }
    errno = 0;
    const auto toFile = [](void* context, const uint8_t* bytes, size_t size) {
        return std::fwrite(bytes, 1, size, static_cast<FILE*>(context)) == size;
    };
    bool ok = pngfile::EncodePng(toFile, file, width, height, rows, text.data(), static_cast<int>(text.size()));
    if (!ok) *reason = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        *reason = errno;
    }
    return ok;
}

// A caller that made the output file itself, empty, and reads it through the descriptor it keeps
// (as tumbler does) must find the picture in that very file: a rename would leave it reading the
// empty one. Such a placeholder is written in place when it is a regular file of this user, empty,
// and with no other name (so no other file can be reached through it); the descriptor, or -1 when
// the target is anything else.
int OpenPlaceholder(int folder, const std::string& name) {
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() && st.st_size == 0) {
        return fd;
    }
    close(fd);
    return -1;
}

// Writes the rows (4-byte BGRA pixels, top to bottom) to `path` as the options say.
PngWrite WriteRows(png_uint_32 width, png_uint_32 height, png_bytep* rows, const std::string& path,
                   const PngWriteOptions& options, std::string* error) {
    std::vector<png_text> text(options.text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        text[i].compression = PNG_TEXT_COMPRESSION_NONE;
        text[i].key = const_cast<char*>(options.text[i].key.c_str());
        text[i].text = const_cast<char*>(options.text[i].value.c_str());
        text[i].text_length = options.text[i].value.size();
    }
    const std::filesystem::path targetPath(path);
    const std::string name = targetPath.filename().string();
    if (name.empty()) {
        *error = "not written: " + path + " names no file";
        return PngWrite::kFailed;
    }
    const std::string folderPath = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
    const peekora::Descriptor folderDescriptor(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int folder = folderDescriptor.Get();
    if (folder < 0) {
        *error = "cannot open the folder of " + path + ": " + std::strerror(errno);
        return PngWrite::kFailed;
    }
    // Refused before any work, and again at the rename.
    PngWrite result = PngWrite::kFailed;
    const int placeholder = options.fillPlaceholder ? OpenPlaceholder(folder, name) : -1;
    if (placeholder >= 0) {
        int reason = 0;
        if (EncodeInto(placeholder, width, height, rows, text, &reason)) {
            result = PngWrite::kWritten;
        } else {
            *error = "cannot write " + path + (reason ? std::string(": ") + std::strerror(reason) : "");
        }
    } else if (Target target = InspectTarget(folder, name, path, error); target == Target::kRefused) {
        result = PngWrite::kRefused;
    } else if (target != Target::kUnknown) {
        std::string temporary;
        const int fd = CreateTemporary(folder, name, options.mode, &temporary);
        if (fd < 0) {
            *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        } else {
            // No fsync: a thumbnail can be made again, and the rename alone gives readers the old file
            // or the whole new one.
            int reason = 0;
            const bool ok = EncodeInto(fd, width, height, rows, text, &reason);
            if (!ok) {
                *error = "cannot write " + path + (reason ? std::string(": ") + std::strerror(reason) : "");
            } else {
                result = MoveIntoPlace(folder, temporary, name, path, error);
            }
            if (result != PngWrite::kWritten) unlinkat(folder, temporary.c_str(), 0);
        }
    }
    return result;
}

}  // namespace

PngWrite WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error) {
    peekora::Picture picture;
    if (!peekora::PictureFromBitmap(bitmap, &picture)) {
        *error = "not a 32-bit bitmap";
        return PngWrite::kFailed;
    }
    return WritePicturePng(picture, path, PngWriteOptions{}, error);
}

PngWrite WritePicturePng(const peekora::Picture& picture, const std::string& path, const PngWriteOptions& options,
                         std::string* error) {
    if (picture.width == 0 || picture.height == 0 || picture.width > 0x7FFFFFFF || picture.height > 0x7FFFFFFF ||
        picture.bgra.size() != size_t{picture.width} * picture.height * 4) {
        *error = "not a picture";
        return PngWrite::kFailed;
    }
    std::vector<png_bytep> rows(picture.height);
    // libpng reads the rows only; its interface has no const.
    auto* bits = const_cast<png_bytep>(picture.bgra.data());
    for (UINT y = 0; y < picture.height; ++y) rows[y] = bits + size_t{picture.width} * 4 * y;
    return WriteRows(picture.width, picture.height, rows.data(), path, options, error);
}

PngRead ReadPngFile(const std::string& path, uint64_t maxPixels, PngContents* out) {
    // Thumbnails are small; a longer file is not read at all.
    constexpr off_t kMaxFileBytes = 16 << 20;
    const peekora::Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno == ENOENT ? PngRead::kMissing : errno == ELOOP ? PngRead::kRefused : PngRead::kDamaged;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return PngRead::kRefused;
    if (st.st_size > kMaxFileBytes) return PngRead::kTooLarge;
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(fd.Get(), bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // shorter than it was: decoded as far as it goes
            done += static_cast<size_t>(got);
        }
        return pngfile::DecodePng(bytes.data(), done, maxPixels, out);
    } catch (const std::bad_alloc&) {
        return PngRead::kTooLarge;
    }
}
