// The class of the engine's test handler library.
#pragma once

#include "platform/wintypes.h"

// {5E0C7A31-2B9D-4F6E-9C1A-7D3B8E4F2A10}
inline constexpr CLSID CLSID_EngineTestThumb = {
    0x5E0C7A31, 0x2B9D, 0x4F6E, {0x9C, 0x1A, 0x7D, 0x3B, 0x8E, 0x4F, 0x2A, 0x10}};
inline constexpr const wchar_t* kEngineTestThumbClassId = L"{5E0C7A31-2B9D-4F6E-9C1A-7D3B8E4F2A10}";
