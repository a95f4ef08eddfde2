// Thumbnail PNG files: writing a bitmap or a picture as an 8-bit RGBA PNG with text chunks, and
// reading one back with its text, within a pixel limit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/picture.h"

enum class PngWrite {
    kWritten,
    kRefused,  // the target is a symbolic link, a folder or another file that is not a regular file
    kFailed,   // not a 32-bit bitmap, or the file system said no
};

// A tEXt chunk: a Latin-1 keyword of 1 to 79 characters and its text.
struct PngText {
    std::string key;
    std::string value;
};

struct PngWriteOptions {
    mode_t mode = 0644;  // of the new file, less the umask
    // Write an empty placeholder of this user in place (see WriteBitmapPng) rather than beside it.
    bool fillPlaceholder = true;
    std::vector<PngText> text;
};

// Receives each piece of a PNG encoding in order; false stops the encoding as failed.
using PngSink = bool (*)(void* context, const uint8_t* bytes, size_t size);

// Encodes rows of 4-byte BGRA pixels (`rows` top to bottom) as an 8-bit RGBA PNG into `sink`. False
// when the sink refused a piece or libpng failed; libpng prints nothing either way.
bool EncodeBgraPng(uint32_t width, uint32_t height, const uint8_t* const* rows, PngSink sink, void* context);

// Writes the 32-bit DIB section as an 8-bit RGBA PNG, top row first in either row order
// (peekora::PictureFromBitmap). The picture goes to a new temporary file in the target's folder
// (mode 0644 less the umask) that is then renamed over the target, so a reader sees the old file
// or the whole new one. A regular file at the target is replaced; anything else there is
// left alone and refused. No temporary file remains after a failure. An empty regular file of
// this user with no other name is the caller's own placeholder and is written in place, since a
// caller may read it through a descriptor it holds. `error` gets the reason.
PngWrite WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error);

// Writes a straight-alpha BGRA picture as an 8-bit RGBA PNG with the options' text chunks and
// file mode, by the same temporary-file-and-rename rules as WriteBitmapPng.
PngWrite WritePicturePng(const peekora::Picture& picture, const std::string& path, const PngWriteOptions& options,
                         std::string* error);

enum class PngRead {
    kRead,
    kMissing,   // no file of that name
    kRefused,   // a symbolic link or anything else that is not a regular file
    kTooLarge,  // more pixels than allowed, or a file too long to be a thumbnail
    kDamaged,   // not a PNG, or one that libpng cannot decode
};

struct PngContents {
    peekora::Picture picture;   // straight-alpha BGRA, top row first
    std::vector<PngText> text;  // tEXt, zTXt and iTXt pairs, in file order
};

// Reads a PNG file of any colour type and depth into 8-bit BGRA with its text pairs. A picture
// of more than `maxPixels` pixels is refused from its header, before any pixel is decoded; a
// symbolic link at `path` is not followed.
PngRead ReadPngFile(const std::string& path, uint64_t maxPixels, PngContents* out);
