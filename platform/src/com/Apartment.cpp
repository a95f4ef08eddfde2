// Per-thread COM initialisation count. Linux has no apartments: the model asked for is accepted
// and only the count is kept, so balanced Initialize/Uninitialize pairs behave as on the platform.
#include "platform/com.h"

namespace {
thread_local int tInitCount = 0;
}

extern "C" {

HRESULT CoInitializeEx(void*, DWORD) {
    return tInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (tInitCount > 0) --tInitCount;
}

}  // extern "C"
