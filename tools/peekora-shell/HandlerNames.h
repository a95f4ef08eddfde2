// The names by which users know the three handlers on peekora-shell's command line and in its
// output.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace peekora {

// "video", "audio", "image" or a class identifier in braces.
std::optional<CLSID> ParseHandlerName(const std::wstring& text);
// "video", "audio", "image" for the three handlers, else the registry form of the class.
std::wstring HandlerDisplayName(REFCLSID clsid);

}  // namespace peekora
