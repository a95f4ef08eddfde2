// Self-registration of a server library's classes: the keys every in-process server has.
#pragma once

#include "platform/handles.h"
#include "platform/wintypes.h"

namespace peekora {

// Writes CLSID\{...} (the description), its InprocServer32 (the library's path) and the
// ThreadingModel "Apartment", for each class the library serves.
HRESULT RegisterServerClass(HMODULE module);
// Removes each served class's CLSID\{...} with everything below it (all are tried; the first
// failure is the result).
HRESULT UnregisterServerClass();

}  // namespace peekora
