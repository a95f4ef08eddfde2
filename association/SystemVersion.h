// The system's version as the tool sees it, and the classes of systems the tool tells apart.
#pragma once

#include "platform/wintypes.h"

namespace peekora::conf {

struct SystemVersion {
    DWORD major = 6;
    DWORD minor = 1;

    // Read from the system's version query (on Linux, $PEEKORA_WINDOWS_VERSION).
    static SystemVersion Read();
    // Read once, when first asked, and shared by the whole tool.
    static const SystemVersion& Current();

    // Before Windows Vista: the extract-image key is the shell's handler key.
    bool PreVista() const { return major < 6; }
    bool Vista() const { return major == 6 && minor == 0; }
    // Windows 7 and 8 (6.1 and 6.2).
    bool SevenOrEight() const { return major == 6 && (minor == 1 || minor == 2); }
    // Windows 8 (6.2) and every later version.
    bool EightOrLater() const { return major > 6 || (major == 6 && minor >= 2); }
    // 6.3 and later, or a major version above 6: the system's defaults are not known.
    bool Unknown() const { return major > 6 || (major == 6 && minor >= 3); }
};

}  // namespace peekora::conf
