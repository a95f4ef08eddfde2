// Runs a fuzz target without libFuzzer: every file named on the command line (folders are
// walked), or, without arguments, a deterministic series of mutations of the target's seeds
// (flipped and replaced bytes, cuts, repeated and inserted runs), so that CTest exercises the
// parser with damaged input on every build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// The target under test. Every file, seed and mutated buffer is handed to it once, and its return
// value is never looked at.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// The valid inputs the mutations start from, supplied by each target.
std::vector<std::vector<uint8_t>> FuzzSeeds();

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes and passes the buffer to the target in one call. The buffer is
// a fresh one for each file.
void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// Applies between one and eight edits, each at a position drawn from the shared generator. The
// inputs a run produces therefore depend only on the seeds and the generator's starting state.
void Mutate(Bytes& bytes, std::mt19937& random) {
    static constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
        // With an empty buffer the position is 0. The cases that change an existing byte then do
        // nothing, and the inserting cases add at the front.
        const size_t at = bytes.empty() ? 0 : random() % bytes.size();
        switch (random() % 6) {
            case 0:
                if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                if (!bytes.empty()) bytes[at] = kInteresting[random() % sizeof(kInteresting)];
                break;
            case 2:
                // Cuts everything from `at` on. At position 0 this empties the buffer, after which
                // later edits in the same call can only insert.
                bytes.resize(at);
                break;
            case 3: {
                // The run is clamped to what remains. For example, at = 8 in a 10-byte buffer with
                // a draw of 30 gives length 2, and the buffer grows to 12 bytes. An empty buffer
                // gives length 0 and stays unchanged.
                const size_t length = std::min<size_t>(bytes.size() - at, 1 + random() % 64);
                // The run is copied out first because inserting a range of the same vector into
                // itself would read through invalidated iterators.
                const Bytes run(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
                bytes.insert(bytes.begin() + static_cast<long>(at), run.begin(), run.end());
                break;
            }
            case 4: {
                Bytes noise(1 + random() % 32);
                for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
                bytes.insert(bytes.begin() + static_cast<long>(at), noise.begin(), noise.end());
                break;
            }
            default:
                if (bytes.size() >= 4) {
                    // The start is chosen so that all four bytes fit. A 10-byte buffer gives
                    // starts 0 to 6.
                    const size_t word = random() % (bytes.size() - 3);
                    for (int k = 0; k < 4; ++k) bytes[word + k] = static_cast<uint8_t>(random() % 2 ? 0xFF : 0x00);
                }
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            const std::filesystem::path path = argv[i];
            if (std::filesystem::is_directory(path)) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                    if (entry.is_regular_file()) RunFile(entry.path());
            } else {
                RunFile(path);
            }
        }
        return 0;
    }
    const std::vector<Bytes> seeds = FuzzSeeds();
    // Without seeds the round loop below would take a remainder by zero, so this case stops here
    // with an error instead.
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds\n");
        return 1;
    }
    const char* roundsText = std::getenv("PEEKORA_FUZZ_ROUNDS");
    // The value is parsed as decimal. Text that is not a number gives 0 rounds, so only the
    // unmutated seeds are run.
    const long rounds = roundsText ? std::strtol(roundsText, nullptr, 10) : 3000;
    // A fixed starting state makes every run replay the same inputs, so an input that fails once
    // fails again.
    std::mt19937 random(20261212);
    for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (long round = 0; round < rounds; ++round) {
        // The seeds are taken in turn: with 7 seeds, round 9 uses seeds[2]. Each round starts from
        // a fresh copy, so mutations never pile up across rounds.
        Bytes bytes = seeds[static_cast<size_t>(round) % seeds.size()];
        Mutate(bytes, random);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%ld mutated inputs survived\n", rounds);
    return 0;
}
