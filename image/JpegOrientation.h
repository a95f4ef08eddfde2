// The Exif orientation of a JPEG, found by walking its application segments.
#pragma once

#include <cstdint>
#include <string>

#include "platform/objidl.h"

// True for the extensions that name a JPEG file ("jpg", "jpe", "jpeg", "jif", "jfi", "jfif"),
// given in lower case.
bool IsJpegExtension(const std::wstring& extension);

// Reads from the stream's current position, which must be the start of the file. Walks the
// APP segments after the start-of-image marker; the first APP1 decides: when it is an Exif
// block whose first image directory has an Orientation entry (0x0112), its value is stored
// unchecked and true is returned. Anything else leaves `orientation` alone and gives false.
// The stream position is left wherever the walk stopped.
bool ReadJpegOrientation(IStream* stream, uint16_t* orientation);
