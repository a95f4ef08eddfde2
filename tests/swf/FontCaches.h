// Cairo and fontconfig keep the fonts text was drawn with in process-wide caches until the
// process ends. A test program holds one FontCacheRelease for its whole run, so that the caches
// are emptied at exit and the leak checker sees only what the code under test leaves.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace peekora_test {

struct FontCacheRelease {
    FontCacheRelease() = default;
    FontCacheRelease(const FontCacheRelease&) = delete;
    FontCacheRelease& operator=(const FontCacheRelease&) = delete;
    ~FontCacheRelease() {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

}  // namespace peekora_test
