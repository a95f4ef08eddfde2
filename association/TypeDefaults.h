// What a system's setup leaves in the registry for the file types the handlers read, where
// nothing else set it: each extension's perceived type, and plain thumbnails for the three
// perceived types.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace peekora::conf {

// Gives each extension of the family's file types its family as "PerceivedType" where the
// extension has none. With `plainThumbnails`, the family's perceived type also gets an empty
// "TypeOverlay" (no type icon) where it has none: thumbnails as installed carry no adornment. The
// first failure is returned; the other writes are still made.
HRESULT WriteTypeDefaults(const std::wstring& family, bool plainThumbnails);

}  // namespace peekora::conf
