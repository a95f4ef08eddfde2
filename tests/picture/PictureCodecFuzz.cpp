// Fuzz target for the picture codec: decode, then scale and make a bitmap of what decoded. A
// decoded picture has a size within the pixel limit and exactly four bytes a pixel; so has the
// scaled one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/platform.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (size > (1u << 22)) return 0;
    peekora::Picture picture;
    if (FAILED(peekora::DecodePicture(data, size, &picture))) return 0;
    FUZZ_CHECK(picture.width > 0 && picture.height > 0);
    FUZZ_CHECK(uint64_t{picture.width} * picture.height <= peekora::kMaxPicturePixels);
    FUZZ_CHECK(picture.bgra.size() == size_t{picture.width} * picture.height * 4);
    peekora::Picture scaled;
    if (SUCCEEDED(peekora::ScalePicture(picture, 16, 9, &scaled))) {
        FUZZ_CHECK(scaled.width == 16 && scaled.height == 9 && scaled.bgra.size() == 16 * 9 * 4);
        HBITMAP bitmap = peekora::CreateBitmapFromPicture(scaled, 0x00FFFFFF);
        FUZZ_CHECK(bitmap != nullptr);
        DeleteObject(bitmap);
    }
    return 0;
}

// Small pictures of every format with a signature, made by the ffmpeg tool.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::string folder = (std::filesystem::temp_directory_path() / "peekora-picture-seeds-XXXXXX").string();
    if (!mkdtemp(folder.data())) return {};
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* extension : {"png", "jpg", "gif", "bmp", "tiff", "webp", "ppm"}) {
        const std::string path = folder + "/seed." + extension;
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=24x16 -frames:v 1 '" +
                                    path + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) continue;
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return seeds;
}
