// Identifier lists of file-system paths: the folder's path with its separator, then the name in
// it, each as a UTF-8 item. A root (no name) is one item.
#pragma once

#include <string>

#include "platform/shell.h"

namespace peekora::shell {

// A new list (CoTaskMemAlloc) for `path`, trailing separators dropped;
// HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) when a part does not fit an item.
HRESULT MakeItemIdList(const std::wstring& path, PIDLIST_ABSOLUTE* pidl);

// Items lie at any byte address (an item's length need not be even), so they are read as bytes,
// never through the structure's members.
// The item after the one at `item`, or null when `item` is the list's end.
const BYTE* NextItem(const BYTE* item);
// The text the item at `item` holds (empty for the end marker).
std::wstring ItemText(const BYTE* item);

}  // namespace peekora::shell
