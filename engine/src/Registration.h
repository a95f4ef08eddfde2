// Self-registration of what a handler library adds to its class keys: its one default extension.
#pragma once

#include "platform/wintypes.h"

// Writes the default extension's handler key. A handler of another program found in that key is
// kept as the extension's "IThumbnailProvider.bak" / "IExtractImage.bak". Tells the shell that
// associations changed.
HRESULT RegisterDefaultExtension();
// Removes the default extension's handler key when it names this class (restoring the handler it
// replaced, when one was kept).
HRESULT UnregisterDefaultExtension();
