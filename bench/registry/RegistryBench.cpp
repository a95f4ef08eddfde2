// Opening the engine's settings key and reading eleven REG_DWORD values, with a warm connection.
// Runs in a temporary machine root of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace {

// Populate writes under this key in HKEY_LOCAL_MACHINE, and the benchmark reads from it.
constexpr const wchar_t* kKey = L"Software\\Orvane\\Peekora";
constexpr const wchar_t* kNames[] = {
    L"Debug",        L"LuminanceLowerLimit", L"LuminanceUpperLimit", L"EntropyLowerLimit", L"EntropyUpperLimit",
    L"UseLuminance", L"UseEntropy",          L"ScalingMethod",       L"SeekPosition",      L"RetryCount",
    L"UseCoverArt"};

void Populate() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        std::abort();
    }
    DWORD value = 1;
    // The eleven names get the values 1 through 11 in order, each stored as REG_DWORD.
    for (const wchar_t* name : kNames) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        ++value;
    }
    RegCloseKey(key);
}

// Each iteration opens the key, reads all eleven values and closes the key; the sum goes to
// DoNotOptimize.
void OpenAndReadElevenDwords(benchmark::State& state) {
    for (auto _ : state) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            state.SkipWithError("open failed");
            break;
        }
        DWORD sum = 0;
        for (const wchar_t* name : kNames) {
            DWORD value = 0;
            DWORD size = sizeof value;
            DWORD type = 0;
            // The result is not checked, so a failed read adds 0 to the sum.
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
            sum += value;
        }
        RegCloseKey(key);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(OpenAndReadElevenDwords)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "peekora-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    // PEEKORA_ROOT is set before Populate, so the values are written inside the temporary root.
    setenv("PEEKORA_ROOT", root.c_str(), 1);
    Populate();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
