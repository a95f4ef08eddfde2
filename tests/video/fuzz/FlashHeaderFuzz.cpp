// Fuzz target: the Flash route's own reading of a movie's first bytes (File2FlashStream's header
// parse of plain, zlib and LZMA movies) and the picture size fitted to it. Invariants: the parse
// reads only the bytes it is given (the bytes live in a buffer of exactly their size), it gives
// the same size twice, and the fitted picture is never smaller than 1 nor larger than the edge.
#include <memory>
#include <vector>

#include "File2FlashStream.h"
#include "FlashRenderer.h"
#include "FuzzTarget.h"
#include "peekora_test/SwfBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::copy(data, data + size, exact.get());
    const std::span<const uint8_t> bytes(exact.get(), size);
    auto first = File2FlashStream::Create(nullptr, 0);
    auto second = File2FlashStream::Create(nullptr, 0);
    if (!first || !second) return 0;
    first->ParseHeader(bytes);
    second->ParseHeader(bytes);
    FUZZ_CHECK(first->MovieWidth() == second->MovieWidth());
    FUZZ_CHECK(first->MovieHeight() == second->MovieHeight());
    for (int32_t edge : {1, 32, 256}) {
        int32_t width = edge, height = edge;
        FitMovieSize(*first.Get(), &width, &height);
        FUZZ_CHECK(width >= 1 && width <= edge);
        FUZZ_CHECK(height >= 1 && height <= edge);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    peekora_test::SwfBuilder movie(11000, 8000, 1);
    movie.Background({10, 20, 30});
    movie.ShowFrame();
    return {movie.Fws(), movie.Cws(), movie.Zws()};
}
