// Runs a fuzz target. Under libFuzzer (PEEKORA_LIBFUZZER) it only fills an empty corpus folder
// with the target's seeds. As a plain program it runs every file named on the command line
// (folders are walked: a crash corpus), or, without arguments, the seeds and then a fixed,
// deterministic series of mutations of them (flipped, replaced and interesting bytes, cuts,
// repeated runs, inserted noise, saturated words), so that CTest drives the parser with damaged
// input on every build. PEEKORA_FUZZ_ROUNDS sets the number of mutations (default 3000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "FuzzTarget.h"

namespace {

using Bytes = std::vector<uint8_t>;

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

#ifdef PEEKORA_LIBFUZZER

// libFuzzer saves the input that aborts.
[[noreturn]] void FuzzFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// libFuzzer calls this before it reads its corpus: the first folder argument, when empty,
// receives the seeds, so that a run starts from valid inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* argument = (*argv)[i];
        if (argument[0] == '-') continue;
        std::error_code error;
        if (!std::filesystem::is_directory(argument, error) || !std::filesystem::is_empty(argument, error)) break;
        const std::vector<Bytes> seeds = FuzzSeeds();
        for (size_t n = 0; n < seeds.size(); ++n)
            WriteFile(std::filesystem::path(argument) / ("seed-" + std::to_string(n)), seeds[n].data(),
                      seeds[n].size());
        break;
    }
    return 0;
}

#else

namespace {

// The input being run, so that a broken invariant can be saved for replay.
bool running = false;
const uint8_t* currentData = nullptr;
size_t currentSize = 0;

void RunOne(const uint8_t* data, size_t size) {
    running = true;
    currentData = data;
    currentSize = size;
    LLVMFuzzerTestOneInput(data, size);
    running = false;
}

void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RunOne(bytes.data(), bytes.size());
    std::printf("%s: ok\n", path.c_str());
}

void Mutate(Bytes& bytes, std::mt19937& random) {
    static constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
        const size_t at = bytes.empty() ? 0 : random() % bytes.size();
        const auto where = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        switch (random() % 7) {
            case 0:
                if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                if (!bytes.empty()) bytes[at] = kInteresting[random() % sizeof(kInteresting)];
                break;
            case 2:
                if (!bytes.empty()) bytes[at] = static_cast<uint8_t>(random());
                break;
            case 3:
                bytes.resize(at);
                break;
            case 4: {
                const size_t length = std::min<size_t>(bytes.size() - at, 1 + random() % 64);
                const Bytes run(where, where + static_cast<std::ptrdiff_t>(length));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
                break;
            }
            case 5: {
                Bytes noise(1 + random() % 32);
                for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
                bytes.insert(where, noise.begin(), noise.end());
                break;
            }
            default:
                if (bytes.size() >= 4) {
                    const size_t word = random() % (bytes.size() - 3);
                    for (size_t k = 0; k < 4; ++k) bytes[word + k] = random() % 2 ? 0xFF : 0x00;
                }
                break;
        }
    }
}

}  // namespace

[[noreturn]] void FuzzFail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    if (running) {
        WriteFile("fuzz-failure.bin", currentData, currentSize);
        std::fprintf(stderr, "the input (%zu bytes) is saved as fuzz-failure.bin\n", currentSize);
    }
    std::fflush(stderr);
    std::abort();
}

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
    if (seeds.empty()) {
        std::fprintf(stderr, "the target gave no seeds\n");
        return 1;
    }
    const char* roundsText = std::getenv("PEEKORA_FUZZ_ROUNDS");
    const long rounds = roundsText ? std::strtol(roundsText, nullptr, 10) : 3000;
    std::mt19937 random(20261212);
    for (const Bytes& seed : seeds) RunOne(seed.data(), seed.size());
    for (long round = 0; round < rounds; ++round) {
        Bytes bytes = seeds[static_cast<size_t>(round) % seeds.size()];
        Mutate(bytes, random);
        RunOne(bytes.data(), bytes.size());
    }
    std::printf("%zu seeds and %ld mutations run\n", seeds.size(), rounds);
    return 0;
}

#endif
