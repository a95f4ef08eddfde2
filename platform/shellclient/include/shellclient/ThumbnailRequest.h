// One thumbnail request to a handler object, in one of the desktop shell's protocols.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi.h"

namespace peekora {

enum class RequestProtocol {
    NamedStream,     // IInitializeWithStream with a stream over the file that reports its name, size and times
    NamelessStream,  // the same stream without a name, so the handler has to sniff
    Item,            // IInitializeWithItem with SHCreateItemFromParsingName
    Path,            // IPersistFile::Load, then IExtractImage::GetLocation (size x size) and Extract
};

inline constexpr RequestProtocol kAllProtocols[] = {RequestProtocol::NamedStream, RequestProtocol::NamelessStream,
                                                    RequestProtocol::Item, RequestProtocol::Path};

// "NamedStream", "NamelessStream", "Item", "Path".
const char* ProtocolName(RequestProtocol protocol);
// The command-line words: "stream", "nameless", "item", "extract".
std::optional<RequestProtocol> ParseProtocolWord(std::string_view word);
// What the shell of the current system version uses: Path before version 6, else NamedStream.
RequestProtocol DefaultProtocol();

// Creates the handler by class identifier through CoCreateInstance (the class must be registered),
// initialises it from the file at `path` (a platform path or a POSIX path) as `protocol` says and
// asks for a thumbnail of edge `size`. On success the bitmap belongs to the caller (DeleteObject).
// A success without a bitmap or with another alpha type than WTSAT_ARGB is E_FAIL / E_UNEXPECTED;
// a failure that still hands out a bitmap is E_UNEXPECTED (the bitmap is freed). `stage`, when
// given, names the step that answered.
HRESULT RequestThumbnail(REFCLSID clsid, RequestProtocol protocol, const std::wstring& path, UINT size, HBITMAP* bitmap,
                         std::string* stage = nullptr);

// Asks the handler as the shell of the current system version does. Before version 6 that is the
// path protocol. From version 6 on it is a named stream when the handler takes one, else a shell
// item, else the path: the next protocol is tried only when the handler object offers no
// interface for the one before (E_NOINTERFACE on creation), never after a failed request.
// `used`, when given, gets the protocol that answered. Results as RequestThumbnail's.
HRESULT RequestThumbnailAsShell(REFCLSID clsid, const std::wstring& path, UINT size, HBITMAP* bitmap,
                                RequestProtocol* used = nullptr, std::string* stage = nullptr);

}  // namespace peekora
