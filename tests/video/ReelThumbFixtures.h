// Video files of each test process, copied from the shared clips the build makes, some patched
// byte by byte afterwards (track and movie matrices, a damaged cover, an unknown codec).
#pragma once

#include <cstdint>
#include <string>

namespace peekora_test {

// The folder of this test process's fixtures (removed at exit).
const std::string& FixtureFolder();
// The path of one fixture below, made on first use.
std::string Fixture(const std::string& name);

// 320x240 test pattern, 4 s at 25 pictures a second, a key frame every second (H.264, MP4
// with its index at the end).
inline const char* kClip = "clip.mp4";
// The same size, all black.
inline const char* kBlack = "black.mp4";
// Four coloured quadrants 320x180 (red, green / blue, white) whose track matrix turns the
// picture clockwise; the same bytes under three more names.
inline const char* kPortrait = "portrait.mp4";
inline const char* kPortraitMixedCase = "Portrait.Mp4";
inline const char* kPortraitUpperCase = "PORTRAIT.MP4";
inline const char* kPortraitAsMatroska = "portrait-bytes.mkv";
// The same bytes under other names of the ISO media family.
inline const char* kPortrait3gp = "portrait.3gp";
inline const char* kPortraitQt = "Portrait.QT";
// The same quadrants turned clockwise by the movie header's matrix alone, turned clockwise by
// both matrices (upside down in all), and mirrored left to right by the track's matrix, then
// turned clockwise by the movie's (transverse in all).
inline const char* kMovieTurned = "movie-turned.mp4";
inline const char* kBothTurned = "both-turned.mp4";
inline const char* kMirrorThenTurned = "mirror-then-turned.mp4";
// Blue 320x180 video with a red 100x100 cover picture; the same with a cover whose PNG data is
// damaged.
inline const char* kCover = "cover.mp4";
inline const char* kBrokenCover = "broken-cover.mp4";
// H.264 in an MPEG transport stream with one key frame at the start: a seek into the middle
// finds no picture the decoder can show. Test pattern, and all black.
inline const char* kOneKeyFrameTs = "one-key-frame.ts";
inline const char* kOneKeyFrameBlackTs = "one-key-frame-black.ts";
// Matroska whose codec identifier no decoder knows.
inline const char* kUnknownCodec = "unknown-codec.mkv";
// An uncompressed Flash movie header.
inline const char* kFlash = "movie.swf";

}  // namespace peekora_test
