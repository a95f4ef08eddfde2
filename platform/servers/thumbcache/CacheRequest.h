// One thumbnail request to the cache, without the COM surface: the lookup in the size folder of
// the request, the extraction through the file's thumbnail handler, and the store.
#pragma once

#include <string>

#include "CacheLocation.h"
#include "platform/picture.h"
#include "platform/thumbcache.h"

namespace thumbcache {

struct CacheAnswer {
    peekora::Picture picture;  // as stored or extracted, at most the folder's edge
    bool cached = false;       // read from the cache rather than extracted
};

// The thumbnail of the file at `itemPath` (a platform or native path) for a request of `size`
// pixels (1 to 1024) with `flags`:
// - without WTS_FORCEEXTRACTION a valid entry of the size folder answers (ReadEntry);
// - WTS_INCACHEONLY without such an entry is WTS_E_FAILEDEXTRACTION;
// - otherwise the file's handler (found by extension in the registry) is asked for the folder's
//   edge as the shell asks it, and its picture, reduced to the edge when larger, is stored unless
//   WTS_EXTRACTDONOTCACHE says not to or the file lies inside the cache folder; no handler or a
//   failed request is WTS_E_FAILEDEXTRACTION. A handler's failure is recorded in the program's
//   fail folder (FailEntryPath) under the same conditions, and a later success removes it; the
//   record never stops a later request from asking the handler.
// A file that cannot be inspected is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (or access denied).
// `id` gets the MD5 of the file's URI, the entry's name.
HRESULT AnswerRequest(const std::wstring& itemPath, UINT size, WTS_FLAGS flags, CacheAnswer* answer, Md5* id);

// The cached thumbnail named by `id` in the size folder of `size`, when it is still valid for the
// file its Thumb::URI names; else WTS_E_FAILEDEXTRACTION.
HRESULT AnswerById(const Md5& id, UINT size, CacheAnswer* answer);

}  // namespace thumbcache
