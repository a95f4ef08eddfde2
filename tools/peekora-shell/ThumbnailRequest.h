// One thumbnail request to a handler object, in one of the shell's protocols.
#pragma once

#include <string>

#include "platform/gdi.h"

enum class Protocol {
    Stream,    // IInitializeWithStream with a stream that reports the file's name
    Nameless,  // the same stream without a name, so the handler has to sniff
    Item,      // IInitializeWithItem with a shell item
    Extract,   // IPersistFile::Load, then IExtractImage::GetLocation and Extract
};

bool ParseProtocol(const std::string& text, Protocol* protocol);

// Creates the handler by CoCreateInstance and asks it for a thumbnail of `size` pixels of the
// file at `path` (native, absolute). On success the bitmap belongs to the caller. `stage`
// names the step that failed.
HRESULT RequestThumbnail(REFCLSID clsid, const std::string& path, UINT size, Protocol protocol, HBITMAP* bitmap,
                         std::string* stage);
