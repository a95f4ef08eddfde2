// The calling thread's last error code, kept per thread as the platform keeps it.
#include "platform/wintypes.h"

namespace {
thread_local DWORD tLastError = 0;
}

extern "C" {

DWORD GetLastError() {
    return tLastError;
}

void SetLastError(DWORD error) {
    tLastError = error;
}

}  // extern "C"
