// The cost of one cover thumbnail at 256 px through COM, as the shell asks for it with a
// nameless stream (no second-level cache: every request finds and scales the cover anew).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Identifiers.h"
#include "peekora_test/HandlerRegistration.h"
#include "platform/platform.h"

namespace {

// Set by main before any benchmark runs: the folder under the private root where the sample files
// are written.
std::string samples;

// Reads the whole file into memory. A file that cannot be opened gives an empty vector.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The file is read once, outside the timed loop. Each iteration then runs the shell's whole
// sequence: create the handler, give it a fresh memory stream over the same bytes, and ask for a
// 256 px thumbnail.
void CoverThumbnail(benchmark::State& state, const char* name) {
    const std::vector<BYTE> bytes = ReadFile(samples + "/" + name);
    for (auto _ : state) {
        ComPtr<IUnknown> object;
        if (FAILED(CoCreateInstance(peekora::CLSID_HarkThumb, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                    object.ReleaseAndGetVoidAddress()))) {
            state.SkipWithError("HarkThumb is not registered");
            return;
        }
        ComPtr<IInitializeWithStream> init;
        ComPtr<IThumbnailProvider> provider;
        object.As(IID_IInitializeWithStream, &init);
        object.As(IID_IThumbnailProvider, &provider);
        ComPtr<IStream> stream =
            ComPtr<IStream>::Adopt(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
        init->Initialize(stream.Get(), STGM_READ);
        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha;
        // A failed call and a null bitmap both count as no thumbnail and end this benchmark with
        // an error.
        if (FAILED(provider->GetThumbnail(256, &bitmap, &alpha)) || !bitmap) {
            state.SkipWithError("no thumbnail");
            return;
        }
        // Deleting the bitmap each time keeps GDI handles from piling up over many iterations.
        DeleteObject(bitmap);
    }
}

// Each capture names one tag layout and the sample file that holds it. Times are reported in
// milliseconds.
BENCHMARK_CAPTURE(CoverThumbnail, mp3_id3v23_apic, "cover-id3v23.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverThumbnail, flac_picture_block, "cover-block.flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverThumbnail, opus_picture_comment, "cover-comment.opus")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverThumbnail, m4a_covr, "cover-covr.m4a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverThumbnail, wavpack_behind_stub, "cover-stub.wv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoverThumbnail, optimfrog_apetag, "cover-apetag.ofr")->Unit(benchmark::kMillisecond);
// A cover of the size music stores ship: a detailed 1200 x 1200 JPEG of about 300 KB.
BENCHMARK_CAPTURE(CoverThumbnail, mp3_large_jpeg_cover, "large-cover.mp3")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A private machine root with HarkThumb registered, and the demo's samples.
    std::string root = (std::filesystem::temp_directory_path() / "peekora-audio-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why the string's own buffer is passed.
    if (!mkdtemp(root.data())) return 1;
    setenv("PEEKORA_ROOT", root.c_str(), 1);
    samples = root + "/samples";
    const std::string command = std::string("bash '") + AUDIO_SAMPLES_SCRIPT + "' '" + samples + "'";
    // A 1200 x 1200 test pattern is saved as a JPEG at quality 2. It is then put into a 2 s sine
    // MP3 as its cover, copied unchanged, in an ID3v2.3 tag.
    const std::string large =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1200x1200 -frames:v 1 -q:v 2 '" + samples +
        "/large.jpg' && ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=2 -i '" + samples +
        "/large.jpg' -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 '" + samples + "/large-cover.mp3'";
    // Thanks to &&, the large-cover command runs only when the sample script succeeded.
    int status = std::system(command.c_str()) == 0 && std::system(large.c_str()) == 0 ? 0 : 1;
    if (status == 0 && FAILED(peekora_test::RegisterHandlerLibrary(HARKTHUMB_LIBRARY))) status = 1;
    if (status == 0) {
        // COM is set up in a single-threaded apartment before any benchmark calls
        // CoCreateInstance.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        CoUninitialize();
    } else {
        std::fprintf(stderr, "audio_bench: could not prepare the samples or register HarkThumb\n");
    }
    // The error_code overload lets a failed cleanup pass without throwing and without changing the
    // exit status.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
