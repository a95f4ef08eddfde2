// Benchmarks of the Flash route, in process: the Flash control stand-in registered in a private
// root, then FlashRenderer's Render over a file stream, as ReelThumb does it for each request.
//  - FfmpegMovie: 60 s of 1280x720 written by `ffmpeg -f swf` (Sorenson video, a key picture every
//    12), with grain so that the first picture passes the gate; the goal is 150 ms.
//  - VectorMovie: 100 frames of 2304 solid and gradient tiles; the goal is 30 ms.
//  - EffectsMovie: 100 frames of 64 static texts in embedded glyphs and edit text fields (one in a
//    system font), half the stage under a mask, and tiles with a drop shadow and a blur.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CharacterWriter.h"
#include "FlashRenderer.h"
#include "TextWriter.h"
#include "engine/MediaSource.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/SwfBuilder.h"
#include "platform/fileapi.h"
#include "platform/sysinfo.h"

namespace {

const std::string& Root() {
    static const std::string root = [] {
        std::string path = (std::filesystem::temp_directory_path() / "peekora-bench-XXXXXX").string();
        if (!mkdtemp(path.data())) return std::string();
        setenv("PEEKORA_ROOT", path.c_str(), 1);
        // The control is found by its ProgID, as a host finds it.
        // Kept loaded for the whole run.
        const HMODULE library = LoadLibraryW(peekora::FromUtf8(SWFCONTROL_LIBRARY).c_str());
        auto registerServer =
            library ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllRegisterServer")) : nullptr;
        if (!registerServer || FAILED(registerServer())) return std::string();
        return path;
    }();
    return root;
}

const std::string& FfmpegMovie() {
    static const std::string path = [] {
        const std::string movie = Root() + "/grain720.swf";
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
            "-i testsrc2=size=1280x720:rate=25:duration=60,noise=alls=24:allf=t -b:v 2M -f swf '" +
            movie + "'";
        return !Root().empty() && std::system(command.c_str()) == 0 ? movie : std::string();
    }();
    return path;
}

const std::string& VectorMovie() {
    static const std::string path = [] {
        if (Root().empty()) return std::string();
        peekora_test::SwfBuilder movie(19200, 10800, 0);
        movie.Background({30, 30, 40});
        // A 64 x 36 grid of tiles in scattered colours, every fourth a gradient: detailed enough
        // for the quality gate to take the first picture.
        uint32_t seed = 12345;
        auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
        uint16_t id = 0;
        for (int32_t y = 0; y < 10800; y += 300) {
            for (int32_t x = 0; x < 19200; x += 300) {
                ++id;
                if (id % 4 == 0) {
                    movie.GradientRectangle(id, x, y, x + 290, y + 290, {next(), next(), next()},
                                            {next(), next(), next()});
                } else {
                    movie.SolidRectangle(id, x, y, x + 290, y + 290, {next(), next(), next()});
                }
                movie.Place(id, id);
            }
        }
        for (int frame = 0; frame < 100; ++frame) movie.ShowFrame();
        const std::string file = Root() + "/vector.swf";
        peekora_test::WriteFileBytes(file, movie.Cws());
        return file;
    }();
    return path;
}

const std::string& EffectsMovie() {
    static const std::string path = [] {
        using namespace peekora_test;
        if (Root().empty()) return std::string();
        SwfBuilder movie(19200, 10800, 0);
        movie.Background({240, 240, 230});
        movie.Tag(48, FontData(48, 1));
        movie.Tag(48, FontData(48, 2, "_sans", true));
        // Gradient tiles in scattered colours over the stage, behind everything.
        uint32_t seed = 54321;
        auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
        uint16_t depth = 0;
        for (int32_t y = 0; y < 10800; y += 900) {
            for (int32_t x = 0; x < 19200; x += 1200) {
                const uint16_t id = static_cast<uint16_t>(1000 + depth);
                movie.GradientRectangle(id, x, y, x + 1150, y + 850, {next(), next(), next()},
                                        {next(), next(), next()});
                movie.Place(id, static_cast<uint16_t>(1 + depth));
                ++depth;
            }
        }
        // A mask over the left half of the stage holding rows of static text in embedded glyphs.
        movie.SolidRectangle(10, 0, 0, 9600, 10800, {0, 0, 0});
        PlaceMask(movie, 10, 1000, 1100);
        for (uint16_t row = 0; row < 64; ++row) {
            std::vector<Glyph> glyphs;
            for (int i = 0; i < 24; ++i)
                glyphs.push_back({static_cast<uint8_t>(i % 2), static_cast<int16_t>(i % 2 ? 200 : 700)});
            const uint16_t id = static_cast<uint16_t>(300 + row);
            movie.Tag(11, TextData(11, id, 1, {static_cast<uint8_t>(row * 4), 0, 0}, 160, 200,
                                   static_cast<int16_t>(300 + row * 160), glyphs));
            movie.Place(id, static_cast<uint16_t>(1001 + row));
        }
        // Edit text in a system font and in glyphs, with a border, and tiles with filters.
        movie.Tag(37, Field{.x0 = 10000,
                            .y0 = 400,
                            .x1 = 19000,
                            .y1 = 3000,
                            .fontId = 2,
                            .height = 600,
                            .border = true,
                            .text = "Peekora draws a movie's first frame"}
                          .Data(20));
        movie.Tag(37, Field{.x0 = 10000,
                            .y0 = 3200,
                            .x1 = 19000,
                            .y1 = 5000,
                            .fontId = 1,
                            .height = 600,
                            .outlines = true,
                            .text = "ABBA BAAB ABAB"}
                          .Data(21));
        movie.Place(20, 1200);
        movie.Place(21, 1201);
        movie.SolidRectangle(22, 10000, 5400, 14000, 10000, {30, 140, 60});
        movie.SolidRectangle(23, 14600, 5400, 18600, 10000, {140, 30, 60});
        PlaceBlended(movie, 22, 1202, 0, ShadowFilter({0, 0, 0, 160}, 8, 6));
        PlaceBlended(movie, 23, 1203, 3, BlurFilter(6, 2));
        for (int frame = 0; frame < 100; ++frame) movie.ShowFrame();
        const std::string file = Root() + "/effects.swf";
        peekora_test::WriteFileBytes(file, movie.Cws());
        return file;
    }();
    return path;
}

void ColdFlashThumbnail(benchmark::State& state, const std::string& (*movie)()) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    const std::wstring name = peekora::FromUtf8(movie());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EngineSettings settings;
    int32_t rejected = 0;
    for (auto _ : state) {
        MediaSource source(ComPtr<IStream>::Adopt(CreateFile2ShellStream(name)));
        FlashRenderer renderer(settings, 256, L"video.swf", &source);
        HBITMAP bitmap = nullptr;
        if (FAILED(renderer.Render(&bitmap))) return state.SkipWithError("no picture");
        DeleteObject(bitmap);
        rejected = renderer.RejectCount();
    }
    state.counters["pictures"] = rejected + 1;
    CoUninitialize();
}
BENCHMARK_CAPTURE(ColdFlashThumbnail, FfmpegMovie720p60s, FfmpegMovie)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdFlashThumbnail, VectorMovie, VectorMovie)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdFlashThumbnail, EffectsMovie, EffectsMovie)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
