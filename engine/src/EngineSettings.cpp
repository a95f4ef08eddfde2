// Reading the engine's registry settings, and loading them into a handler object.
#include "engine/EngineSettings.h"

#include <cstring>
#include <optional>

#include "RegistryKey.h"
#include "engine/ComServer.h"
#include "engine/Log.h"
#include "engine/ThumbnailProvider.h"

namespace {

// A 4-byte value as an unsigned number; absent when missing, larger than 4 bytes or shorter.
std::optional<uint32_t> ReadDword(HKEY key, const wchar_t* name) {
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS || size != sizeof(data)) {
        return std::nullopt;
    }
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

// The ten algorithm flags the scaler accepts on their own.
bool IsScalingAlgorithm(int32_t flags) {
    switch (flags) {
        case 1:
        case 2:
        case 4:
        case 16:
        case 32:
        case 64:
        case 128:
        case 256:
        case 512:
        case 1024:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool ReadEngineSettings(REGSAM view, EngineSettings* settings) {
    *settings = EngineSettings{};
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEngineSettingsKey, 0, KEY_READ | view, key.Slot()) != ERROR_SUCCESS) {
        return false;
    }
    auto percent = [](uint32_t value) { return value / 100.0; };
    const HKEY k = key.Get();
    if (auto v = ReadDword(k, L"Luminance")) settings->Luminance = *v != 0;
    if (auto v = ReadDword(k, L"Entropy")) settings->Entropy = *v != 0;
    if (auto v = ReadDword(k, L"CoverArt")) settings->CoverArt = *v != 0;
    if (auto v = ReadDword(k, L"ForceUpdateL2Cache")) settings->ForceUpdateL2Cache = *v != 0;
    if (auto v = ReadDword(k, L"MaxRetryCount")) settings->MaxRetryCount = static_cast<int32_t>(*v);
    if (auto v = ReadDword(k, L"LuminanceLowerLimit")) settings->LuminanceLowerLimit = percent(*v);
    if (auto v = ReadDword(k, L"LuminanceUpperLimit")) settings->LuminanceUpperLimit = percent(*v);
    if (auto v = ReadDword(k, L"EntropyLowerLimit")) settings->EntropyLowerLimit = percent(*v);
    if (auto v = ReadDword(k, L"PositionSeek")) settings->PositionSeek = percent(*v);
    if (auto v = ReadDword(k, L"ScalingMethod")) {
        const auto method = static_cast<int32_t>(*v);
        settings->ScalingMethod = IsScalingAlgorithm(method) ? method : EngineSettings{}.ScalingMethod;
    }
    const auto debug = ReadDword(k, L"Debug");
    return debug && *debug != 0;
}

void ThumbnailProvider::LoadSettings() {
    // FFmpeg of this generation registers its formats and codecs by itself.
    const bool debug = ReadEngineSettings(ThisServer().registryView, &settings);
    ApplyDebugSetting(debug);
}
