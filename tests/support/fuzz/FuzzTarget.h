// What a fuzz target supplies and may use. A target defines LLVMFuzzerTestOneInput and
// FuzzSeeds; FuzzReplayMain.cpp runs it, either under libFuzzer or as a plain program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Small valid inputs: the plain program mutates them, and libFuzzer starts from them when it is
// given an empty corpus folder.
std::vector<std::vector<uint8_t>> FuzzSeeds();

// Reports a broken invariant of the input being run (saved by the plain program as
// "fuzz-failure.bin" in the working folder) and aborts.
[[noreturn]] void FuzzFail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition)                                       \
    do {                                                            \
        if (!(condition)) FuzzFail(#condition, __FILE__, __LINE__); \
    } while (false)
