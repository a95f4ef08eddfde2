// Key paths: splitting, case folding and the 32-bit view of HKLM\Software.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peekora::registry {

using KeyPath = std::vector<std::wstring>;

// Row ids of the two stored roots; HKEY_CLASSES_ROOT lives below HKLM.
constexpr int64_t kMachineRootId = 1;
constexpr int64_t kUserRootId = 2;

// Splits "A\B\C" into its names; empty names (doubled or trailing separators) are skipped.
KeyPath SplitKeyPath(const wchar_t* subKey);
// The form names are compared in: lower case, per code point.
std::wstring FoldCase(const std::wstring& name);
bool SameName(const std::wstring& a, const std::wstring& b);
// Where a path of HKLM lives: with the 32-bit view, Software\X is Software\Wow6432Node\X;
// Software\Classes is shared by both views (also when reached as Software\Wow6432Node\Classes).
KeyPath MapView(int64_t rootId, KeyPath path, bool view32);
// Text form for messages: names joined by backslashes.
std::wstring JoinKeyPath(const KeyPath& path);

}  // namespace peekora::registry
