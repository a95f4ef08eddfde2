// Classes the platform itself provides, without a registration of their own: the runtime's
// stand-in servers, installed beside the runtime library.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace peekora::com {

// The native path of the stand-in server library that serves `clsid`, or nothing when the
// platform provides no such class. A registration in HKCR\CLSID takes precedence over this.
std::optional<std::string> SystemClassLibrary(REFCLSID clsid);

}  // namespace peekora::com
