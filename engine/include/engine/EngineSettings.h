// The engine's registry settings, read by every handler object when it is initialised.
#pragma once

#include "engine/Identifiers.h"
#include "platform/registry.h"

struct EngineSettings {
    bool Luminance = peekora::setting::Luminance.defaultValue != 0;
    bool Entropy = peekora::setting::Entropy.defaultValue != 0;
    bool CoverArt = peekora::setting::CoverArt.defaultValue != 0;
    bool ForceUpdateL2Cache = peekora::setting::ForceUpdateL2Cache.defaultValue != 0;
    int32_t MaxRetryCount = static_cast<int32_t>(peekora::setting::MaxRetryCount.defaultValue);
    double LuminanceLowerLimit = peekora::setting::LuminanceLowerLimit.defaultValue / 100.0;
    double LuminanceUpperLimit = peekora::setting::LuminanceUpperLimit.defaultValue / 100.0;
    double EntropyLowerLimit = peekora::setting::EntropyLowerLimit.defaultValue / 100.0;
    double PositionSeek = peekora::setting::PositionSeek.defaultValue / 100.0;
    int32_t ScalingMethod = static_cast<int32_t>(peekora::setting::ScalingMethod.defaultValue);
};

// Reads the engine key in the given registry view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
// Absent values keep their defaults. Returns the Debug switch.
bool ReadEngineSettings(REGSAM view, EngineSettings* settings);
