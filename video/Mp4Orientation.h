// Orientation of an MPEG-4 (ISO base media) video track from its track header matrix.
#pragma once

#include <cstdint>

#include "platform/objidl.h"

// Walks moov -> trak -> tkhd through `stream` and maps the matrix of the track whose id is
// `trackId` to an orientation code (1 upright, 6 turned clockwise, 8 anticlockwise, 3 upside
// down). Returns `orientation` unchanged when the track is not found, its matrix is none of
// those, or the boxes cannot be read; an invalid box size (0, 2-7, or a 64-bit size below 16)
// gives 1. The walk only moves forward, keeps every child inside its parent, visits a bounded
// number of boxes, and leaves the stream where it found it.
uint16_t DetermineMp4Orientation(IStream* stream, int32_t trackId, uint16_t orientation);
