// The servers of each family and the call of a server library's registration export.
#include "ServerLibraries.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Identifiers.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"
#include "swfcontrol/ShockwaveFlash.h"

namespace peekora::conf {
namespace {

// Stand-ins for platform components that a family's handler creates through COM.
struct StandInServer {
    // Matched against the family name passed to ServerLibrariesOf.
    const wchar_t* family;
    ServerLibrary library;
};
constexpr StandInServer kStandInServers[] = {{L"video", {"SwfControl.so", CLSID_ShockwaveFlash}}};

using ServerFunction = HRESULT (*)();

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Only '/' counts as a separator: "/opt/x/SwfControl.so" gives "SwfControl.so", and a path
    // without '/' is returned whole.
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string Hex(HRESULT hr) {
    char text[16];
    // Padded to eight hex digits, so an HRESULT of 5 prints as "0x00000005". The sixteen bytes
    // hold "0x", eight digits and the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

std::vector<ServerLibrary> ServerLibrariesOf(std::wstring_view family) {
    std::vector<ServerLibrary> libraries;
    for (const HandlerIdentity& handler : kHandlers) {
        if (handler.family == family) libraries.push_back({handler.libraryFile, handler.classId});
    }
    if (libraries.empty()) return libraries;
    for (const StandInServer& server : kStandInServers) {
        if (family == server.family) libraries.push_back(server.library);
    }
    return libraries;
}

bool ServerRegistered(const CLSID& classId) {
    // Looks for the default value of CLSID\{class}\InprocServer32 under the classes root.
    return ReadRegistryString(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidToString(classId) + L"\\InprocServer32", nullptr)
        .has_value();
}

bool FlashControlRegistered() {
    return ServerRegistered(CLSID_ShockwaveFlash);
}

HRESULT CallServerRegistration(const std::string& library, bool unregister, std::string* outcome) {
    // The absolute path: the loader would search its own paths for a bare name, and the library
    // registers the path it was loaded from.
    char* resolved = realpath(library.c_str(), nullptr);
    // A missing file fails here, and errno gives the reason.
    if (resolved == nullptr) {
        *outcome = "LoadLibrary(\"" + library + "\") failed: " + std::strerror(errno);
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    const std::string path = resolved;
    std::free(resolved);
    // The module stays loaded until `module` goes out of scope, after the export has returned.
    const UniqueHModule module(LoadLibraryW(FromUtf8(path).c_str()));
    if (!module) {
        *outcome = "LoadLibrary(\"" + library + "\") failed: " + LastLoadLibraryError();
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto function = reinterpret_cast<ServerFunction>(GetProcAddress(module.Get(), entry));
    if (function == nullptr) {
        *outcome = std::string(entry) + " was not found in " + BaseName(library) + ".";
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    // The export runs between CoInitializeEx and CoUninitialize on the calling thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT hr = function();
    CoUninitialize();
    *outcome = std::string(entry) + " in " + BaseName(library) +
               (SUCCEEDED(hr) ? " succeeded." : " failed with error code " + Hex(hr) + ".");
    return hr;
}

}  // namespace peekora::conf
