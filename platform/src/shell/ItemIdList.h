// Identifier lists of file-system paths: the folder's path with its separator, then the name in
// it, each as a UTF-8 item. A root (no name) is one item.
#pragma once

#include <string>

#include "platform/shell.h"

namespace peekora::shell {

// A new list (CoTaskMemAlloc) for `path`, trailing separators dropped;
// HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) when a part does not fit an item.
HRESULT MakeItemIdList(const std::wstring& path, PIDLIST_ABSOLUTE* pidl);

// The item after `item`, or null at the list's end.
const SHITEMID* NextItem(const SHITEMID* item);
// The text an item holds (empty for the end marker).
std::wstring ItemText(const SHITEMID* item);

}  // namespace peekora::shell
