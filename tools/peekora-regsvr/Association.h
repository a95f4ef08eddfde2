// Associating file extensions with a handler: the shell's handler keys of each extension.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace peekora::regsvr {

// Names `handler` under HKCR\<extension>\ShellEx for both system generations (the thumbnail
// provider key and the extract-image key). The first association of an extension keeps the
// handlers it replaces in the extension's "IThumbnailProvider.bak" and "IExtractImage.bak"
// values, so that they can be restored. ERROR_SUCCESS or the first registry error.
LONG AssociateExtension(const std::wstring& extension, REFCLSID handler);

// Associates every extension of `family` (see FileTypes.h); the extensions that failed are
// added to `failed`.
void AssociateFamily(const std::wstring& family, REFCLSID handler, std::vector<std::wstring>* failed);

}  // namespace peekora::regsvr
