// Fuzz target for the TIFF orientation reader: whatever the directory says, the reader ends,
// takes only a value from 1 to 8 out of a file that starts like a classic TIFF, and leaves the
// value alone when it takes nothing.
#include <cstdint>

#include "../ImageBytes.h"
#include "FuzzTarget.h"
#include "TiffOrientation.h"
#include "platform/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    IStream* stream = SHCreateMemStream(size ? data : nullptr, static_cast<UINT>(size));
    if (!stream) return 0;
    constexpr uint16_t kUntouched = 0xBEEF;
    uint16_t orientation = kUntouched;
    if (ReadTiffOrientation(stream, &orientation)) {
        FUZZ_CHECK(orientation >= 1 && orientation <= 8);
        FUZZ_CHECK(size >= 8 + 2 + 12);
        const bool intel = data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0;
        const bool motorola = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42;
        FUZZ_CHECK(intel || motorola);
    } else {
        FUZZ_CHECK(orientation == kUntouched);
    }
    stream->Release();
    return 0;
}

// Small TIFF files in both byte orders, with SHORT and LONG values, without the entry, and with
// the directory placed behind the pixels.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using namespace peekora_test;
    const Bytes pixels(3 * 2 * 2, 0x40);
    Bytes late{'I', 'I', 42, 0, 20, 0, 0, 0};
    late.resize(20, 0x11);
    Append(late, {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
    return {TiffFile(2, 2, pixels, 6, true), TiffFile(2, 2, pixels, 3, false), TiffFile(2, 2, pixels, 8, true, 4),
            TiffFile(2, 2, pixels, 0, false), late};
}
