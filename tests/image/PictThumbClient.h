// Drives PictThumb the way the shell does: registration in the test's root, activation by
// class identifier, and thumbnail requests from memory streams and file items.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageBytes.h"
#include "platform/shell.h"

// {6014F354-B251-4926-8FE9-4634E24789AC}
inline constexpr CLSID kPictThumbClassId = {
    0x6014F354, 0xB251, 0x4926, {0x8F, 0xE9, 0x46, 0x34, 0xE2, 0x47, 0x89, 0xAC}};

// A thumbnail copied out of its bitmap, rows top first, pixels 0xAARRGGBB.
struct Thumbnail {
    HRESULT result = E_FAIL;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Loads the library, calls its DllRegisterServer. Returns its result.
HRESULT RegisterPictThumb();

// One request on a new handler object. The returned bitmap is read and deleted.
Thumbnail ThumbnailFromStream(const Bytes& bytes, UINT edge);
Thumbnail ThumbnailFromFile(const std::filesystem::path& path, UINT edge);

// Runs the ffmpeg tool quietly with the given arguments and output file; false on failure.
bool RunFfmpeg(const std::string& arguments, const std::filesystem::path& output);
Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// True when the colour is within `tolerance` of the expected one in each channel (alpha ignored).
bool NearColour(uint32_t pixel, uint32_t expectedRgb, int tolerance);
