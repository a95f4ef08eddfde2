// The names the handlers, the tools and the tests share: the three handlers' class identifiers
// and library names, the shell's handler-key identifiers, the registry keys the system reads and
// writes, and every engine setting with its stored default. Header only.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace peekora {

// ReelThumb, the video handler: {3C582D4E-327E-41FF-9AA9-0133B1CA0AFA}
inline constexpr CLSID CLSID_ReelThumb = {0x3C582D4E, 0x327E, 0x41FF, {0x9A, 0xA9, 0x01, 0x33, 0xB1, 0xCA, 0x0A, 0xFA}};
// HarkThumb, the audio handler: {401B1C1D-C7EB-4534-882B-06CFAD467783}
inline constexpr CLSID CLSID_HarkThumb = {0x401B1C1D, 0xC7EB, 0x4534, {0x88, 0x2B, 0x06, 0xCF, 0xAD, 0x46, 0x77, 0x83}};
// PictThumb, the image handler: {6014F354-B251-4926-8FE9-4634E24789AC}
inline constexpr CLSID CLSID_PictThumb = {0x6014F354, 0xB251, 0x4926, {0x8F, 0xE9, 0x46, 0x34, 0xE2, 0x47, 0x89, 0xAC}};

// The three handlers as users name them ("video", "audio", "image"), with their libraries.
struct HandlerIdentity {
    const wchar_t* family;
    const wchar_t* name;     // "ReelThumb"
    const char* libraryFile;  // file name of the shared library beside the programs
    CLSID classId;
};
inline constexpr HandlerIdentity kHandlers[] = {
    {L"video", L"ReelThumb", "ReelThumb.so", CLSID_ReelThumb},
    {L"audio", L"HarkThumb", "HarkThumb.so", CLSID_HarkThumb},
    {L"image", L"PictThumb", "PictThumb.so", CLSID_PictThumb},
};

// The ShellEx subkey names under which an extension or ProgID names its thumbnail handler:
// IThumbnailProvider's identifier from system version 6 on, IExtractImage's before.
inline constexpr const wchar_t* kThumbnailProviderKey = L"{E357FCCD-A995-4576-B01F-234630154E96}";
inline constexpr const wchar_t* kExtractImageKey = L"{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}";
// The value beside a handler key that keeps the handler it replaced.
inline constexpr const wchar_t* kThumbnailProviderBackupValue = L"IThumbnailProvider.bak";
inline constexpr const wchar_t* kExtractImageBackupValue = L"IExtractImage.bak";

// Below HKEY_LOCAL_MACHINE: the engine's settings and the configuration tool's own values.
inline constexpr const wchar_t* kEngineSettingsKey = L"Software\\Orvane\\Peekora";
inline constexpr const wchar_t* kConfigurationKey = L"Software\\Orvane\\Peekora Configuration";
// The second-level cache database, on the platform's C: drive.
inline constexpr const wchar_t* kCacheFolder = L"C:\\Peekora";
inline constexpr const wchar_t* kCachePath = L"C:\\Peekora\\Peekora.cache";

// One engine setting: its value name and its default as stored (a REG_DWORD; percent values
// are hundredths).
struct EngineSetting {
    const wchar_t* name;
    uint32_t defaultValue;
};

namespace setting {
inline constexpr EngineSetting Luminance{L"Luminance", 1};
inline constexpr EngineSetting Entropy{L"Entropy", 1};
inline constexpr EngineSetting CoverArt{L"CoverArt", 1};
inline constexpr EngineSetting ForceUpdateL2Cache{L"ForceUpdateL2Cache", 0};
inline constexpr EngineSetting MaxRetryCount{L"MaxRetryCount", 50};
inline constexpr EngineSetting LuminanceLowerLimit{L"LuminanceLowerLimit", 40};
inline constexpr EngineSetting LuminanceUpperLimit{L"LuminanceUpperLimit", 80};
inline constexpr EngineSetting EntropyLowerLimit{L"EntropyLowerLimit", 20};
inline constexpr EngineSetting PositionSeek{L"PositionSeek", 33};
inline constexpr EngineSetting ScalingMethod{L"ScalingMethod", 2};  // SWS_BILINEAR
inline constexpr EngineSetting Debug{L"Debug", 0};

inline constexpr EngineSetting kAll[] = {Luminance,           Entropy,           CoverArt,     ForceUpdateL2Cache,
                                         MaxRetryCount,       LuminanceLowerLimit, LuminanceUpperLimit,
                                         EntropyLowerLimit,   PositionSeek,      ScalingMethod, Debug};
}  // namespace setting

}  // namespace peekora
