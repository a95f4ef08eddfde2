// The WM/Picture attributes of an ASF header (Windows Media audio): a bounded reader for files
// whose cover FFmpeg's ASF reader does not give (a picture above 64 KiB in the metadata library,
// a MIME type it does not know, a file it cannot open past its header).
#pragma once

#include "EmbeddedPicture.h"

// A header object larger than this is not read.
inline constexpr size_t kMaxAsfHeaderBytes = kMaxEmbeddedPictureBytes + 1024 * 1024;
// Objects looked at in the header, and in its header extension.
inline constexpr uint32_t kMaxAsfHeaderObjects = 1024;
// Attributes looked at in one content-description or metadata object.
inline constexpr uint32_t kMaxAsfAttributes = 4096;

// Finds the cover in a whole header object held in memory (its GUID first): WM/Picture byte
// arrays of the extended content-description object and of the metadata and metadata-library
// objects of the header extension, in header order; the first front cover (picture type 3), else
// the first picture. A length that runs past its object ends the walk of that object. False
// without a picture.
bool FindAsfPicture(const uint8_t* header, size_t size, EmbeddedPicture* picture);

// Reads the header object at the stream's start and finds its cover. False without one; the
// stream's position is left anywhere.
bool ReadAsfPicture(IStream* stream, EmbeddedPicture* picture);
