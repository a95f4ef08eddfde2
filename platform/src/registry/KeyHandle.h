// What a registry handle refers to: a stored key found by its path from a root.
#pragma once

#include <cstdint>

#include "platform/registry.h"
#include "registry/KeyPath.h"

namespace peekora::registry {

struct KeyRef {
    int64_t rootId = kMachineRootId;
    KeyPath path;     // names below the root, after the 32-bit view mapping
    int64_t id = -1;  // row of the key, valid within `generation` of the store
    uint64_t generation = 0;
    bool view32 = false;  // opened with KEY_WOW64_32KEY; inherited by keys opened below it
    bool pseudo = false;  // one of the predefined roots: never deleted, never closed
    bool system = false;  // found in the installation's machine-wide store, which is never written
    bool classes = false;  // reached through HKEY_CLASSES_ROOT: the user's classes are read first
};

}  // namespace peekora::registry

// An open key: a heap object known to the handle table until RegCloseKey.
struct HKEY__ {
    static constexpr uint32_t kMagic = 0x4B455931;  // "KEY1"
    uint32_t magic = kMagic;
    peekora::registry::KeyRef ref;
};
