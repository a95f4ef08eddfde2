// Writing ReelThumb's engine settings (the 32-bit registry view) in a test's private root.
#pragma once

#include <gtest/gtest.h>

#include "engine/EngineSettings.h"
#include "platform/registry.h"

inline void SetSetting(const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}
