// Reads the logical screen size that follows a GIF's six-byte signature and version.
#include "GifScreen.h"

#include "StreamReader.h"

bool ReadGifScreenSize(IStream* stream, GifScreenSize* size) {
    StreamReader reader(stream);
    GifScreenSize read;
    if (!reader.Skip(6) || !reader.ReadU16(false, &read.width) || !reader.ReadU16(false, &read.height)) return false;
    *size = read;
    return true;
}
