// Self-registration of a handler library: its class and its one default extension.
#pragma once

#include "platform/handles.h"
#include "platform/wintypes.h"

// Writes the class keys and the default extension's handler key. A handler of another program
// found in that key is kept as the extension's "IThumbnailProvider.bak" / "IExtractImage.bak".
HRESULT RegisterServer(HMODULE module);
// Removes the class keys, and the default extension's handler key when it names this class
// (restoring the handler it replaced, when one was kept).
HRESULT UnregisterServer(HMODULE module);
