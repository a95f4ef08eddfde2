// Runs the fuzz target without a fuzzing engine: on each file named on the command line (a
// crash corpus), or, with no arguments, on seeded mutations of well-formed picture heads.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "ImageBytes.h"

// The entry point is declared here and defined by the fuzz target linked with this runner, so the
// same target serves the fuzzing engine and this replay.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The seeds are a JPEG with a JFIF segment and an Exif APP1 holding orientation 6 behind two other
// entries, a GIF head with screen bytes, a TGA head with its footer, a 128-byte PCX header, a TIFF
// magic cut to three bytes, and an empty input.
std::vector<Bytes> Seeds() {
    Bytes jpeg{0xFF, 0xD8};
    Append(jpeg, JfifApp0());
    ExifLayout layout;
    layout.tagsBeforeOrientation = 2;
    Append(jpeg, ExifApp1(6, layout));
    Bytes gif = Text("GIF89a");
    Append(gif, {0x40, 0x01, 0xF0, 0x00, 0xF7, 0x00, 0x00});
    Bytes tga{0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    Append(tga, TgaFooter());
    Bytes pcx{0x0A, 0x05, 0x01, 0x08};
    pcx.resize(128, 0);
    return {jpeg, gif, tga, pcx, Text("II*"), {}};
}

int RunMutations() {
    // A fixed seed replays the same mutations on every run. With six seeds at 4000 mutations each,
    // 24000 inputs are parsed.
    std::mt19937 random(20240601);
    int runs = 0;
    for (const Bytes& seed : Seeds()) {
        for (int i = 0; i < 4000; ++i) {
            Bytes bytes = seed;
            const int edits = 1 + static_cast<int>(random() % 6);
            // The loop stops once the bytes are empty, because random() % bytes.size() would
            // divide by zero. The empty seed is therefore passed through unmutated all 4000 times.
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                const size_t at = random() % bytes.size();
                switch (random() % 4) {
                    case 0:
                        bytes[at] = static_cast<uint8_t>(random());
                        break;
                    case 1:
                        // Truncating at a random point is the edit that produces short reads in
                        // every parser.
                        bytes.resize(at);
                        break;
                    case 2:
                        bytes.insert(bytes.begin() + at, static_cast<uint8_t>(random()));
                        break;
                    default:
                        bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                        break;
                }
            }
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++runs;
        }
    }
    std::printf("%d mutated inputs parsed\n", runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no files named, the runner falls back to the mutation sweep, whose printed count shows
    // the target returned every time.
    if (argc < 2) return RunMutations();
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        // A file that cannot be opened reads as empty input and is still run. "ok" only means the
        // target returned without crashing or aborting.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        std::printf("%s: ok\n", argv[i]);
    }
    return 0;
}
