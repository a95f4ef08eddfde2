// The handlers' nicknames, from the table of the three handlers.
#include "HandlerNames.h"

#include "engine/Identifiers.h"
#include "platform/com.h"

namespace peekora {

// Nicknames come from each HandlerIdentity's family and match exactly; any other text must parse
// with CLSIDFromString.
std::optional<CLSID> ParseHandlerName(const std::wstring& text) {
    for (const HandlerIdentity& handler : kHandlers)
        if (text == handler.family) return handler.classId;
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromString(text.c_str(), &clsid))) return clsid;
    return {};
}

// A class outside kHandlers is printed in registry form through GuidToString.
std::wstring HandlerDisplayName(REFCLSID clsid) {
    for (const HandlerIdentity& handler : kHandlers)
        if (handler.classId == clsid) return handler.family;
    return GuidToString(clsid);
}

}  // namespace peekora
