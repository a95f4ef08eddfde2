// The engine's registry settings, read by every handler object when it is initialised.
#pragma once

#include "platform/registry.h"

struct EngineSettings {
    bool Luminance = true;
    bool Entropy = true;
    bool CoverArt = true;
    bool ForceUpdateL2Cache = false;
    int32_t MaxRetryCount = 50;
    double LuminanceLowerLimit = 0.4;
    double LuminanceUpperLimit = 0.8;
    double EntropyLowerLimit = 0.2;
    double PositionSeek = 0.33;
    int32_t ScalingMethod = 2;
};

// "Software\Orvane\Peekora" below HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kEngineSettingsKey = L"Software\\Orvane\\Peekora";

// Reads the engine key in the given registry view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
// Absent values keep their defaults. Returns the Debug switch.
bool ReadEngineSettings(REGSAM view, EngineSettings* settings);
