// The ID3v2 tags at the start of a file (versions 2.2 to 2.4): a bounded reader that finds the
// cover picture in their picture frames, for files whose tag FFmpeg does not read (a FLAC
// stream behind the tag, a file that is only a tag, compressed frames, audio FFmpeg cannot open).
#pragma once

#include <functional>

#include "EmbeddedPicture.h"

// A tag (header, body and footer) larger than this is not read.
inline constexpr size_t kMaxId3v2TagBytes = kMaxEmbeddedPictureBytes + 1024 * 1024;
// Tags read one after another at the start of the file.
inline constexpr int kMaxId3v2Tags = 8;
// Frames looked at in one tag.
inline constexpr int kMaxId3v2Frames = 4096;
// Bytes inflated from compressed frames, in all the tags of a file: room for two covers of the
// largest size, so that a tag of many small frames that each claim a large picture is not
// inflated frame after frame.
inline constexpr size_t kMaxId3v2InflatedBytes = 2 * kMaxEmbeddedPictureBytes;
// Bytes inflated at a time, between looks at the time.
inline constexpr size_t kId3v2InflateStep = 1024 * 1024;

// What reading the tags may still spend: the bytes to inflate, and the time, which the walk and
// the inflating look at between frames and between steps. Shared by all the tags of one file.
struct Id3v2Budget {
    size_t inflateBytes = kMaxId3v2InflatedBytes;
    std::function<bool()> outOfTime;  // true once the request's time is spent; empty: never
    bool TimeIsUp() const { return outOfTime && outOfTime(); }
};

// Finds the cover picture in one whole tag held in memory (the 10-byte header first): the first
// picture frame of type 3 (front cover), else the first picture frame, whose data must begin
// like a picture the codec reads. Frames are undone as the tag declares them: unsynchronisation
// (of the whole tag or of a frame), data-length indicators, zlib compression (inflated to at most
// the declared size and never past kMaxEmbeddedPictureBytes). Encrypted frames and links are
// skipped; a frame whose length runs past the tag ends the walk, and so does a spent `budget`
// (null: a budget of its own with no time limit). False without a picture.
bool FindId3v2Picture(const uint8_t* tag, size_t size, EmbeddedPicture* picture, Id3v2Budget* budget = nullptr);

// Reads the tags that start the stream, one after another, and keeps the first front cover
// among them, else the first picture, within `budget` (null: one with no time limit). False
// without a picture; the stream's position is left anywhere.
bool ReadId3v2Picture(IStream* stream, EmbeddedPicture* picture, Id3v2Budget* budget = nullptr);
