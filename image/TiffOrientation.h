// The Orientation entry of a TIFF file's first image directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/objidl.h"

// True for the extensions that name a TIFF file ("tif", "tiff"), given in lower case.
bool IsTiffExtension(const std::wstring& extension);

// Reads from the stream's current position, which must be the start of the file. In a classic
// TIFF of either byte order, looks up the Orientation entry (0x0112) of the first image
// directory; when it holds a SHORT or LONG value from 1 to 8 that value is stored and true is
// returned. Anything else (another image's entry, BigTIFF, a damaged or cut directory, a value
// outside 1-8) leaves `orientation` alone and gives false. The stream position is left wherever
// the read stopped.
bool ReadTiffOrientation(IStream* stream, uint16_t* orientation);
