// Orientation of an MPEG-4 (ISO base media) video track from its track and movie header matrices.
#pragma once

#include <cstdint>

#include "platform/objidl.h"

// Walks moov -> trak -> tkhd through `stream` for the matrix of the track whose id is `trackId`,
// and moov -> mvhd for the movie's matrix. The track's transformation followed by the movie's
// (an absent movie header counts as the identity) is mapped to the orientation code whose turn
// or mirror it is, whatever it scales along each axis (1 upright, 2 mirrored left to right,
// 3 upside down, 4 mirrored top to bottom, 5 transposed, 6 turned clockwise, 7 transverse,
// 8 anticlockwise). Returns `orientation` unchanged when the track is not found, the composed
// matrix is none of those (sheared, turned by another angle, flattening an axis), or the boxes
// cannot be read; an invalid box size (0, 2-7, or a 64-bit size below 16) met before the track
// gives 1. The walk only moves forward, keeps every child inside its parent, visits a bounded
// number of boxes, and leaves the stream where it found it.
uint16_t DetermineMp4Orientation(IStream* stream, int32_t trackId, uint16_t orientation);
