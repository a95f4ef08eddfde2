// Classes the platform itself provides, without a registration of their own: the runtime's
// stand-in servers, installed beside the runtime library.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

namespace peekora::com {

// The system's media extractor, which file types name to keep the system's own thumbnails, and
// which the shell's folders use for files no extractor is registered for.
inline constexpr CLSID kSystemMediaExtractor = {
    0x9DBD2C50, 0x62AD, 0x11D0, {0xB8, 0x06, 0x00, 0xC0, 0x4F, 0xD7, 0x06, 0xEC}};

// The native path of the stand-in server library that serves `clsid`, or nothing when the
// platform provides no such class. A registration in HKCR\CLSID takes precedence over this.
std::optional<std::string> SystemClassLibrary(REFCLSID clsid);

}  // namespace peekora::com
