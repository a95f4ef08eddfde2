// Writing engine settings into the registry of the current machine root, as the configuration
// tool stores them, so that a test can steer a handler.
#pragma once

#include <gtest/gtest.h>

#include "engine/Identifiers.h"
#include "platform/registry.h"

namespace peekora_test {

// Stores `size` bytes of `type` as value `name` of the engine settings key in the registry view
// `view` (KEY_WOW64_32KEY or KEY_WOW64_64KEY), creating the key when missing.
inline void SetEngineValue(REGSAM view, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, nullptr, 0, KEY_WRITE | view, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Stores one setting as the REG_DWORD it is: SetEngineSetting(KEY_WOW64_32KEY, setting::Debug.name, 1).
inline void SetEngineSetting(REGSAM view, const wchar_t* name, DWORD value) {
    SetEngineValue(view, name, REG_DWORD, &value, sizeof value);
}

}  // namespace peekora_test
