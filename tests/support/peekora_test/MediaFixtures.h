// Media fixtures made at test time with the ffmpeg tool, and plain file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace peekora_test {

// Runs `ffmpeg -y -loglevel error <ffmpegArgs> <folder>/<name>` and returns the file's path, or
// an empty string (with a test failure) when ffmpeg failed. Example:
//   MakeMediaFixture(dir, "clip.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v mpeg4")
inline std::string MakeMediaFixture(const std::string& folder, const std::string& name, const std::string& ffmpegArgs) {
    const std::string path = folder + "/" + name;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArgs + " '" + path + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << command;
        return std::string();
    }
    return path;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace peekora_test
