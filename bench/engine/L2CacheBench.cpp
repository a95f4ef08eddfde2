// Second-level cache hit at edge 256: the cache alone (open, lookup, bitmap, close), and a whole
// request through COM (create, initialise from a named stream, GetThumbnail, release).
// Run: engine_bench [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "L2Cache.h"
#include "platform/platform.h"
#include "platform/unique.h"

#ifdef ENGINE_TEST_HANDLER
#include "TestHandlerIds.h"
#include "peekora_test/ByteStream.h"
#endif

namespace {

// Both the stored bitmap's size and the edge passed to Lookup come from this constant, so a stored
// entry and its lookup always use the same edge.
constexpr uint32_t kEdge = 256;
// The key name is shared by StoreThumbnail and both benchmarks, so each lookup asks for the entry
// stored here.
const std::wstring kName = L"C:\\media\\clip.mkv";

// A private machine root for the whole run.
class BenchRoot {
public:
    // Makes a unique folder from the XXXXXX pattern with mkdtemp, points PEEKORA_ROOT at it so the
    // cache works inside it, and clears PEEKORA_DEBUG_OUTPUT.
    BenchRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "peekora-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        setenv("PEEKORA_ROOT", path.c_str(), 1);
        unsetenv("PEEKORA_DEBUG_OUTPUT");
    }
    // The error_code overload keeps a failed removal from throwing during program exit.
    ~BenchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// The static is built on the first call, so each benchmark calls Root() before it touches the
// cache, and the folder is removed at exit.
BenchRoot& Root() {
    static BenchRoot root;
    return root;
}

// Stores one 256 x 256 thumbnail under the key the benchmarks look up.
void StoreThumbnail(uint64_t size, int64_t creation, int64_t modification) {
    BITMAPINFO info = {};
    // The positive height gives a bottom-up DIB of 256 by 256 pixels at 32 bits.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kEdge, kEdge, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    // Every pixel gets its top byte set, and its low bytes come from the index, so pixels differ
    // from one another; for i = 0 the pixel is 0xFF000000.
    for (uint32_t i = 0; i < kEdge * kEdge; ++i) pixels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    L2Cache::CreateFolder();
    L2Cache cache;
    // Nothing is stored if Open fails, and the benchmark then reports a cache miss.
    if (cache.Open()) cache.Store(bitmap, kName, kEdge, size, creation, modification);
    DeleteObject(bitmap);
}

// Each iteration times constructing the cache, Open, Lookup and freeing the returned bitmap.
void BM_L2CacheHit(benchmark::State& state) {
    Root();
    StoreThumbnail(1000, 1, 2);
    for (auto _ : state) {
        L2Cache cache;
        // The size and times match those given to StoreThumbnail; a failed Open also counts as a
        // miss.
        HBITMAP bitmap = cache.Open() ? cache.Lookup(kName, kEdge, 1000, 1, 2) : nullptr;
        if (bitmap == nullptr) {
            state.SkipWithError("cache miss");
            break;
        }
        DeleteObject(bitmap);
    }
}
BENCHMARK(BM_L2CacheHit)->Unit(benchmark::kMicrosecond);

#ifdef ENGINE_TEST_HANDLER
void BM_ComRequestCacheHit(benchmark::State& state) {
    Root();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const peekora::UniqueHModule library(LoadLibraryW(peekora::FromUtf8(ENGINE_TEST_HANDLER).c_str()));
    auto registerServer =
        library ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(library.Get(), "DllRegisterServer")) : nullptr;
    if (registerServer == nullptr || FAILED(registerServer())) {
        state.SkipWithError("cannot register the test handler");
        return;
    }
    // The stream's length of 1000 and its times 1 and 2 match the entry stored next.
    const std::vector<uint8_t> bytes(1000, 0x5A);
    StoreThumbnail(bytes.size(), 1, 2);
    for (auto _ : state) {
        ComPtr<IInitializeWithStream> init;
        CoCreateInstance(CLSID_EngineTestThumb, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                         init.ReleaseAndGetVoidAddress());
        ComPtr<IStream> stream = ComPtr<IStream>::Adopt(peekora_test::ByteStream::Make(bytes, kName, 1, 2).Detach());
        ComPtr<IThumbnailProvider> provider;
        if (!init || FAILED(init->Initialize(stream.Get(), 0)) || FAILED(init.As(IID_IThumbnailProvider, &provider))) {
            state.SkipWithError("cannot initialise the handler");
            break;
        }
        // The test handler would make a half-height picture: a full-size one proves the hit.
        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha;
        BITMAP facts = {};
        // Only a bitmap exactly 256 high counts as served from the cache.
        if (FAILED(provider->GetThumbnail(kEdge, &bitmap, &alpha)) || GetObjectW(bitmap, sizeof(facts), &facts) == 0 ||
            facts.bmHeight != static_cast<LONG>(kEdge)) {
            state.SkipWithError("not served from the cache");
            if (bitmap) DeleteObject(bitmap);
            break;
        }
        DeleteObject(bitmap);
    }
}
BENCHMARK(BM_ComRequestCacheHit)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
