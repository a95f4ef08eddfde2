// Reading the engine's registry settings.
#include "engine/EngineSettings.h"

#include <cstring>
#include <optional>

#include "platform/unique.h"

namespace {

// A 4-byte value as an unsigned number; absent when missing, larger than 4 bytes or shorter.
std::optional<uint32_t> ReadDword(HKEY key, const wchar_t* name) {
    // A value longer than 4 bytes does not fit the buffer, so the query fails; a shorter one
    // succeeds with a smaller size. Both are refused. The value's registry type is not asked for,
    // so any 4-byte value is read.
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS || size != sizeof(data)) {
        return std::nullopt;
    }
    // The bytes are copied rather than cast, so the buffer's alignment does not matter.
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

// The ten algorithm flags the scaler accepts on their own.
bool IsScalingAlgorithm(int32_t flags) {
    // Only single power-of-two flags pass; a combination such as 3 (1 | 2) is refused.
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

// Returns whether the Debug value is set and nonzero; false also when the key cannot be opened.
// Either way the settings hold at least the defaults. `view` is added to the access mask to pick
// the registry view.
bool ReadEngineSettings(REGSAM view, EngineSettings* settings) {
    namespace setting = peekora::setting;
    *settings = EngineSettings{};
    // The settings are reset above before the open, so a missing key leaves every field at its
    // default, and so does a missing value.
    peekora::UniqueHKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, KEY_READ | view, key.Put()) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Stored in hundredths: 25 becomes 0.25.
    auto percent = [](uint32_t value) { return value / 100.0; };
    const HKEY k = key.Get();
    if (auto v = ReadDword(k, setting::Luminance.name)) settings->Luminance = *v != 0;
    if (auto v = ReadDword(k, setting::Entropy.name)) settings->Entropy = *v != 0;
    if (auto v = ReadDword(k, setting::CoverArt.name)) settings->CoverArt = *v != 0;
    if (auto v = ReadDword(k, setting::ForceUpdateL2Cache.name)) settings->ForceUpdateL2Cache = *v != 0;
    if (auto v = ReadDword(k, setting::MaxRetryCount.name)) settings->MaxRetryCount = static_cast<int32_t>(*v);
    if (auto v = ReadDword(k, setting::LuminanceLowerLimit.name)) settings->LuminanceLowerLimit = percent(*v);
    if (auto v = ReadDword(k, setting::LuminanceUpperLimit.name)) settings->LuminanceUpperLimit = percent(*v);
    if (auto v = ReadDword(k, setting::EntropyLowerLimit.name)) settings->EntropyLowerLimit = percent(*v);
    if (auto v = ReadDword(k, setting::PositionSeek.name)) settings->PositionSeek = percent(*v);
    if (auto v = ReadDword(k, setting::ScalingMethod.name)) {
        const auto method = static_cast<int32_t>(*v);
        // A method the scaler would not accept gets the default, not the stored number: 3 gives
        // EngineSettings{}.ScalingMethod.
        settings->ScalingMethod = IsScalingAlgorithm(method) ? method : EngineSettings{}.ScalingMethod;
    }
    // Debug is not kept in the settings; it only decides the return value.
    const auto debug = ReadDword(k, setting::Debug.name);
    return debug && *debug != 0;
}
