// Media fixtures: the shared clips the build makes once, clips made at test time with the ffmpeg
// tool, and plain file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace peekora_test {

// The shared clips are known to the programs that link peekora_test_support, which names their
// folder; a benchmark that only includes this header makes its own with MakeMediaFixture.
#ifdef PEEKORA_SHARED_MEDIA_DIR
// The path of a clip of tests/support/shared_media.list, which the build (the target
// peekora_shared_media) makes once into <build>/fixtures/clips, or an empty string (with a test
// failure) when it is missing. Every test process reads the same file: a test that changes a clip
// (renames, truncates or damages it) or needs it under a path or name of its own copies it first,
// with CopySharedMedia. A clip whose making is the test's own subject, or whose parameters only
// one test uses, is made at test time with MakeMediaFixture instead.
inline std::string SharedMedia(const std::string& name) {
    const std::string path = std::string(PEEKORA_SHARED_MEDIA_DIR) + "/clips/" + name;
    if (!std::filesystem::is_regular_file(path)) {
        ADD_FAILURE() << "no shared test media " << path << " (the build's peekora_shared_media target makes it)";
        return std::string();
    }
    return path;
}

// Copies the shared clip `name` to <folder>/<as> (replacing a file there) and returns that path,
// or an empty string (with a test failure).
inline std::string CopySharedMedia(const std::string& name, const std::string& folder, const std::string& as) {
    const std::string from = SharedMedia(name);
    if (from.empty()) return std::string();
    const std::string path = folder + "/" + as;
    std::error_code error;
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        ADD_FAILURE() << "cannot copy " << from << " to " << path << ": " << error.message();
        return std::string();
    }
    return path;
}
#endif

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
