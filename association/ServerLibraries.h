// The COM server libraries a family's associations rely on, and registering a server library
// through its own exports. The configuration tool's command line and peekora-regsvr both register
// through here, so that a family always comes with the same servers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace peekora::conf {

// A server library, by its file name in the folder of the handler libraries, and the class it
// registers.
struct ServerLibrary {
    const char* libraryFile;
    CLSID classId;
};

// The family's handler library first, then the stand-ins for platform components the handler
// creates through COM (the Flash control for video). Empty for an unknown family.
std::vector<ServerLibrary> ServerLibrariesOf(std::wstring_view family);

// True when `classId` has an in-process server registered.
bool ServerRegistered(const CLSID& classId);
// True when the Flash control, which the video handler draws `.swf` files with, is registered.
bool FlashControlRegistered();

// Loads `library` and calls its DllRegisterServer (or, with `unregister`, DllUnregisterServer)
// inside a COM apartment. The library is loaded by its absolute path, which is the path it
// registers. `outcome` gets one line that says what happened, for success and failure alike.
HRESULT CallServerRegistration(const std::string& library, bool unregister, std::string* outcome);

}  // namespace peekora::conf
