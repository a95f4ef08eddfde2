// Finding the thumbnail handler of a file the way the desktop shell does, and the names by which
// users know the three handlers.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace peekora {

// The ShellEx key the shell asks on this system version: the IThumbnailProvider key from
// version 6 on, the IExtractImage key before.
const wchar_t* ThumbnailHandlerKeyName();

// The class named by HKCR\.ext\ShellEx\{key}, else by HKCR\<ProgID>\ShellEx\{key} where the
// ProgID is the default value of HKCR\.ext. `extension` includes its dot.
std::optional<CLSID> FindThumbnailHandler(const std::wstring& extension);

// "video", "audio", "image" or a class identifier in braces.
std::optional<CLSID> ParseHandlerName(const std::wstring& text);
// "video", "audio", "image" for the three handlers, else the registry form of the class.
std::wstring HandlerDisplayName(REFCLSID clsid);

}  // namespace peekora
