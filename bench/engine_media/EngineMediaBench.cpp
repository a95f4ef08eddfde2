// Benchmarks of the engine's media side on a generated 1080p H.264 clip:
//  - ColdThumbnail: file stream, demuxer, decoder, seek to a third, reading loop with the gate;
//  - PictureStages: scaling + rendering + quality gate of one decoded 1080p picture, the share
//    of a cold thumbnail that the engine's own per-picture work costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Scaler.h"
#include "ThumbnailSize.h"
#include "engine/ComServer.h"
#include "engine/FrameImage.h"
#include "engine/MediaInput.h"
#include "engine/MediaSource.h"
#include "engine/QualityGate.h"
#include "engine/ThumbnailDib.h"
#include "engine/ThumbnailProvider.h"
#include "platform/ffmpeg_owners.h"
#include "platform/fileapi.h"

namespace {

const CLSID kBenchClassId = {0x7a3c9e21, 0x41d2, 0x4f0b, {0x8e, 0x61, 0x0c, 0x5b, 0x92, 0xd4, 0x17, 0x3a}};

class BenchProvider final : public ThumbnailProvider {
public:
    BenchProvider() : ThumbnailProvider(kBenchClassId) {}
    void GuessLocation(IStream*, std::wstring& location) override { location = L"video.mp4"; }
    ProcessingResult MakeThumbnail(HBITMAP*) override { return ProcessingResult::FromHResult(E_NOTIMPL); }
    using ThumbnailProvider::frameMode;
};

struct Release {
    void operator()(BenchProvider* provider) const { provider->Release(); }
};

// A private root for the run's clips.
const std::string& Root() {
    static const std::string root = [] {
        std::string path = (std::filesystem::temp_directory_path() / "peekora-bench-XXXXXX").string();
        if (!mkdtemp(path.data())) return std::string();
        setenv("PEEKORA_ROOT", path.c_str(), 1);
        return path;
    }();
    return root;
}

std::string MakeClip(const std::string& name, const std::string& filters) {
    const std::string clip = Root() + "/" + name;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=6" +
        filters + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 '" + clip + "'";
    return std::system(command.c_str()) == 0 ? clip : std::string();
}

// Film-like grain gives the pattern the detail of a real picture: the first one passes the gate.
const std::string& Clip() {
    static const std::string path = MakeClip("grain1080.mp4", ",noise=alls=24:allf=t");
    return path;
}

// The plain pattern compresses too well to pass the entropy limit: every picture is judged and
// rejected until the retry bound is spent (51 pictures), the most the reading loop ever does.
const std::string& FlatClip() {
    static const std::string path = MakeClip("flat1080.mp4", "");
    return path;
}

void ColdThumbnail(benchmark::State& state, const std::string& (*clip)()) {
    if (clip().empty()) return state.SkipWithError("ffmpeg could not make the clip");
    const std::wstring name = peekora::FromUtf8(clip());
    std::unique_ptr<BenchProvider, Release> provider(new BenchProvider());
    provider->frameMode = true;
    for (auto _ : state) {
        MediaSource source(ComPtr<IStream>::Adopt(CreateFile2ShellStream(name)));
        ResetInput(source);
        MediaInput input(source, name, kMediaVideo);
        bool frameMode = false;
        if (input.Open(true, frameMode) < 0) return state.SkipWithError("open failed");
        int64_t timestamp = 0;
        input.SeekToFraction(0.33, &timestamp);
        HBITMAP bitmap = nullptr;
        if (input.ReadThumbnail(*provider, 256, &bitmap, nullptr, true) < 0) return state.SkipWithError("no picture");
        DeleteObject(bitmap);
    }
    // Pictures scaled, rendered and judged per thumbnail: the rejected ones and the taken one.
    state.counters["pictures"] = provider->RejectCount() + 1;
}
BENCHMARK_CAPTURE(ColdThumbnail, FirstPicturePasses, Clip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdThumbnail, EveryPictureRejected, FlatClip)->Unit(benchmark::kMillisecond);

void PictureStages(benchmark::State& state) {
    if (Clip().empty()) return state.SkipWithError("ffmpeg could not make the clip");
    const std::wstring name = peekora::FromUtf8(Clip());
    // One decoded 1080p picture to work on.
    MediaSource source(ComPtr<IStream>::Adopt(CreateFile2ShellStream(name)));
    ResetInput(source);
    MediaInput input(source, name, kMediaVideo);
    bool frameMode = false;
    if (input.Open(true, frameMode) < 0) return state.SkipWithError("open failed");
    peekora::PacketPtr packet(av_packet_alloc());
    bool decoded = false;
    while (!decoded && av_read_frame(input.FormatContext(), packet.get()) >= 0) {
        if (packet->stream_index == input.StreamIndex() &&
            avcodec_send_packet(input.CodecContext(), packet.get()) >= 0) {
            decoded = avcodec_receive_frame(input.CodecContext(), input.DecodedFrame()) == 0;
        }
        av_packet_unref(packet.get());
    }
    if (!decoded) return state.SkipWithError("no picture decoded");

    ThumbnailSize size;
    ComputeThumbnailSize(input.SelectedStream(), 256, &size);
    peekora::FramePtr destination(av_frame_alloc());
    destination->format = AV_PIX_FMT_BGRA;
    destination->width = size.width;
    destination->height = size.height;
    av_frame_get_buffer(destination.get(), 32);
    EngineSettings settings;
    settings.LuminanceLowerLimit = 0.0;  // judge with both measures every time
    peekora::ScalerPtr scaler;
    for (auto _ : state) {
        GetScaler(scaler, input.DecodedFrame(), size.width, size.height, settings.ScalingMethod);
        ScaleFrame(scaler.get(), input.DecodedFrame(), destination.get());
        FrameImage image(destination->data[0], size.width, size.height, destination->linesize[0], settings);
        RenderOriented(1, image);
        benchmark::DoNotOptimize(PassesQualityGate(image));
    }
}
BENCHMARK(PictureStages)->Unit(benchmark::kMillisecond);

}  // namespace

PEEKORA_COM_SERVER(ServerDescription{kBenchClassId, L"Engine media benchmark", L".mp4", KEY_WOW64_64KEY,
                                     []() -> IUnknown* { return nullptr; }});

BENCHMARK_MAIN();
