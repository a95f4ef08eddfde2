// Finding the thumbnail handler of a file the way the desktop shell does.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace peekora {

// The ShellEx key the shell asks on this system version: the IThumbnailProvider key from
// version 6 on, the IExtractImage key before.
const wchar_t* ThumbnailHandlerKeyName();

// What a handler lookup found. Without a handler, `registryError` tells "nothing is associated"
// (ERROR_SUCCESS) from "the registry could not be read" (the registry call's error code).
struct HandlerLookup {
    std::optional<CLSID> handler;
    LONG registryError = ERROR_SUCCESS;
};

// The class named by HKCR\.ext\ShellEx\{key}, else by HKCR\<ProgID>\ShellEx\{key} where the
// ProgID is the default value of HKCR\.ext. `extension` includes its dot. A missing key or value,
// a value that is no string and a string that is no class identifier all mean "not associated".
HandlerLookup FindThumbnailHandler(const std::wstring& extension);

// ERROR_SUCCESS when the registry can be read (an empty or missing registry can), else the error
// code a read gives. Tells why a class could not be created when activation only says "not
// registered".
LONG CheckRegistryReadable();

// The reason behind a registry error code, in a few words: "the registry database is damaged".
std::string RegistryErrorText(LONG code);

}  // namespace peekora
