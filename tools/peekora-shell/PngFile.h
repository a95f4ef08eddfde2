// Writing a thumbnail bitmap to a PNG file.
#pragma once

#include <string>

#include "platform/gdi.h"

enum class PngWrite {
    kWritten,
    kRefused,  // the target is a symbolic link, a folder or another file that is not a regular file
    kFailed,   // not a 32-bit bitmap, or the file system said no
};

// Writes the 32-bit bitmap as an 8-bit RGBA PNG, top row first (a bitmap with a positive
// height stores its rows bottom-up). The picture goes to a new temporary file in the target's
// folder (mode 0644 less the umask) that is then renamed over the target, so a reader sees the
// old file or the whole new one. A regular file at the target is replaced; anything else there is
// left alone and refused. No temporary file remains after a failure. An empty regular file of
// this user with no other name is the caller's own placeholder and is written in place, since a
// caller may read it through a descriptor it holds. `error` gets the reason.
PngWrite WriteBitmapPng(HBITMAP bitmap, const std::string& path, std::string* error);
