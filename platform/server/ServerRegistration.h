// Self-registration of a server library's class: the keys every in-process server has.
#pragma once

#include "platform/handles.h"
#include "platform/wintypes.h"

namespace peekora {

// Writes CLSID\{...} (the description), its InprocServer32 (the library's path) and the
// ThreadingModel "Apartment".
HRESULT RegisterServerClass(HMODULE module);
// Removes CLSID\{...} with everything below it.
HRESULT UnregisterServerClass();

}  // namespace peekora
