// An open registry key, closed when it goes out of scope.
#pragma once

#include <optional>
#include <string>

#include "platform/registry.h"

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // For RegOpenKeyExW / RegCreateKeyExW: closes what is held and returns the slot.
    HKEY* Slot() {
        Close();
        return &key_;
    }
    HKEY Get() const { return key_; }
    void Close() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// A string value read by its stored length (a trailing terminator, when stored, is dropped).
// Absent when the value is missing, is not a string, or is implausibly large.
std::optional<std::wstring> ReadRegistryString(HKEY key, const wchar_t* valueName);
