// Calling a server library's own registration exports, as the platform's regsvr does.
#pragma once

#include <string>

namespace peekora::regsvr {

// Loads `library` and calls its DllRegisterServer (or, with `unregister`, DllUnregisterServer),
// printing the outcome in one line. True when the call succeeded.
bool CallServerFunction(const std::string& library, bool unregister);

}  // namespace peekora::regsvr
