// The default extension's handler key of a handler library, with a backup of the handler it
// replaces; which key depends on the system version.
#include "Registration.h"

#include <string>

#include "engine/ComServer.h"
#include "handlerkeys/HandlerBackups.h"
#include "handlerkeys/RegistryHelpers.h"
#include "engine/Identifiers.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"

namespace {

using peekora::keys::HandlerSlot;

// The default extension's handler slot: which key depends on the system version.
HandlerSlot DefaultExtensionSlot() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    const bool vistaOrLater = GetVersionExW(&version) && version.dwMajorVersion >= 6;
    return vistaOrLater ? peekora::keys::kThumbnailProviderSlot : peekora::keys::kExtractImageSlot;
}

}  // namespace

HRESULT RegisterDefaultExtension() {
    const ServerDescription& server = ThisServer();
    const HandlerSlot slot = DefaultExtensionSlot();
    // Another program's handler is kept, once, before ours takes its place.
    if (HRESULT hr = peekora::keys::SaveHandlerBackups(server.defaultExtension, {slot}, server.classId); FAILED(hr)) {
        return hr;
    }
    const HRESULT hr = peekora::keys::WriteString(HKEY_CLASSES_ROOT, peekora::keys::HandlerKeyPath(server.defaultExtension, slot),
                                                  nullptr, peekora::GuidToString(server.classId));
    if (FAILED(hr)) return hr;

    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

HRESULT UnregisterDefaultExtension() {
    const ServerDescription& server = ThisServer();
    const HandlerSlot slot = DefaultExtensionSlot();
    const std::wstring handlerKey = peekora::keys::HandlerKeyPath(server.defaultExtension, slot);
    {
        peekora::UniqueHKey key;
        const LONG error = RegOpenKeyExW(HKEY_CLASSES_ROOT, handlerKey.c_str(), 0, KEY_READ, key.Put());
        if (error == ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // The key belongs to another program now: leave it alone.
    std::wstring current;
    if (FAILED(peekora::keys::ReadString(HKEY_CLASSES_ROOT, handlerKey, nullptr, &current)) ||
        !peekora::keys::NamesClass(current, server.classId)) {
        return S_OK;
    }
    return peekora::keys::RestoreHandlerBackups(server.defaultExtension, {slot}, server.classId);
}
